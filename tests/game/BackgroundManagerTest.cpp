/*
 * Checks how the background tilts with the value given to SetErule, scrolls along z and reuses its
 * segments as a ring. Each test builds its own BackgroundScene and steps its world, then reads the
 * resulting transforms. The tilt cases form a table, and the ring test counts moves by time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SessionTestScene.h"
#include "tests/support/NamedCase.h"

namespace session_test {
namespace {

using engine::Vector3;

// Turns the 0 to 360 reading into a signed angle, so a tilt of -10 that reads as 350 compares as
// -10.
float Roll(const BackgroundManager& back) {
    float z = back.transform()->localEulerAngles().z;
    return z > 180 ? z - 360 : z;
}

// One input for SetErule and the signed roll it should give.
struct RollCase : voltwing::testing::NamedCase {
    float a;
    float degrees;
};

class BackgroundRoll : public ::testing::TestWithParam<RollCase> {};

TEST_P(BackgroundRoll, FollowsTheFighterUpToTheLargestAngle) {
    BackgroundScene s;
    s.tw.Step();
    s.back->SetErule(GetParam().a);
    EXPECT_NEAR(Roll(*s.back), GetParam().degrees, 1e-3f);
}

// Ten degrees per unit, with the input held to -1 to 1: -0.5 gives -5, while 2 and -3 stop at 10
// and -10.
INSTANTIATE_TEST_SUITE_P(Cases, BackgroundRoll,
                         ::testing::Values(RollCase{"RightEdge", 1, 10}, RollCase{"Beyond", 2, 10},
                                           RollCase{"HalfLeft", -0.5f, -5},
                                           RollCase{"FarLeft", -3, -10}),
                         voltwing::testing::CaseName());

TEST(BackgroundManagerTest, RollStaysLevelDuringABossApproach) {
    BackgroundScene s;
    s.tw.Step();
    s.back->SetErule(0.5f);
    s.BossScene(true);
    EXPECT_NEAR(Roll(*s.back), 0, 1e-3f) << "the approach cancels the roll";
    // A new value during the approach must not bring the roll back either.
    s.back->SetErule(1);
    EXPECT_NEAR(Roll(*s.back), 0, 1e-3f);
}

TEST(BackgroundManagerTest, ScrollsTowardsTheCameraAtItsSpeed) {
    BackgroundScene s;
    s.tw.Step(60);
    EXPECT_NEAR(s.back->transform()->position().z, -10, 1e-2f);
}

TEST(BackgroundManagerTest, RearmostSegmentJumpsToTheFrontAndTheRingWraps) {
    BackgroundScene s(3, 10);  // one move a second at the default speed
    // The extra 0.05 seconds puts the check safely past the move at one second.
    s.tw.StepSeconds(1.05f);
    EXPECT_EQ(s.back->curIndex, 1);
    EXPECT_NEAR(s.segments[0]->localPosition().z, 30, 1e-3f) << "in front of segment 2";
    // At 3.05 seconds each segment has moved once. With a length of 10, the first goes to 30 and
    // the last to 50, each ahead of the one before.
    s.tw.StepSeconds(2.0f);
    EXPECT_EQ(s.back->curIndex, 0) << "three moves bring the ring back to the start";
    EXPECT_NEAR(s.segments[2]->localPosition().z, 50, 1e-3f);
}

}  // namespace
}  // namespace session_test
