#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "SessionTestScene.h"
#include "tests/support/NamedCase.h"

namespace session_test {
namespace {

// A short track, so a boss room arrives and passes within a few seconds.
constexpr float kShortSegment = 100;
// The longest time one wait for a level may take when a boss room can lie in between; waits that
// cannot meet a room use 1 second.
constexpr float kBossPassSeconds = 20;

TEST(EnermyManagerLevels, EveryFifthLevelIsABossLevelAndTheOthersAreWavesOfThreeOrFour) {
    BackgroundScene s(3, kShortSegment);
    EnermyManager* m = s.AddEnemyManager();
    // Sixteen levels take in the boss levels 5, 10 and 15 and also 6, 11 and 16, which show that
    // waves return after each boss.
    for (int32_t level = 1; level <= 16; ++level) {
        ASSERT_TRUE(s.StepUntilLevelBuilt(kBossPassSeconds)) << "level " << level;
        ASSERT_EQ(m->GetLevel(), level);
        if (level % 5 == 0) {
            ASSERT_EQ(m->enermies.size(), 1u) << "level " << level;
            EXPECT_EQ(m->enermies[0]->name(), "00");
            EXPECT_TRUE(m->GetIsInBoss());
            EXPECT_FALSE(s.back->isReset);
        } else {
            const size_t n = m->enermies.size();
            EXPECT_TRUE(n == 3 || n == 4) << "level " << level << " has " << n;
            for (size_t i = 0; i < n; ++i) EXPECT_EQ(m->enermies[i]->name(), std::to_string(i));
        }
        s.KillAll();
    }
}

TEST(EnermyManagerLevels, OrdinaryEnemiesArePlacedInABoxAheadOfTheFighter) {
    BackgroundScene s(3, kShortSegment);
    EnermyManager* m = s.AddEnemyManager();
    for (int32_t level = 1; level <= 4; ++level) {
        ASSERT_TRUE(s.StepUntilLevelBuilt(1));
        float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
        for (auto& e : m->enermies) {
            engine::Vector3 p = e->transform()->position();
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minZ = std::min(minZ, p.z);
            maxZ = std::max(maxZ, p.z);
            EXPECT_LE(std::abs(p.y), 10.0f);
            // Sideways and depth offsets from the level's base are whole numbers.
            engine::Vector3 first = m->enermies[0]->transform()->position();
            // The base is not visible here, so offsets are taken from the first enemy: the
            // difference of two whole offsets is whole too, and 1e-3 absorbs float rounding.
            EXPECT_NEAR(p.x - first.x, std::round(p.x - first.x), 1e-3f);
            EXPECT_NEAR(p.z - first.z, std::round(p.z - first.z), 1e-3f);
        }
        // One base per level: the wave spans at most 9 sideways and 19 in depth.
        EXPECT_LE(maxX - minX, 9.0f);
        EXPECT_LE(maxZ - minZ, 19.0f);
        // Depth runs from 35 to a farthest base of 70 plus the largest offset of 19, so 89.
        EXPECT_GE(minZ, 35.0f);
        EXPECT_LE(maxZ, 70.0f + 19.0f);
        EXPECT_GE(minX, -25.0f);
        EXPECT_LE(maxX, 24.0f);
        s.KillAll();
    }
}

// Clears levels 1 to 4 and steps until level 5, the first boss level, is built.
bool ReachTheFirstBoss(BackgroundScene& s) {
    for (int32_t level = 1; level <= 5; ++level) {
        if (!s.StepUntilLevelBuilt(kBossPassSeconds)) return false;
        // Level 5 is left alone, so the caller gets the boss alive and still in the list.
        if (level < 5) s.KillAll();
    }
    return s.enemies->GetLevel() == 5;
}

TEST(EnermyManagerLevels, NoLevelIsBuiltUntilTheBossRoomHasPassed) {
    BackgroundScene s(3, kShortSegment);
    EnermyManager* m = s.AddEnemyManager();
    ASSERT_TRUE(ReachTheFirstBoss(s));
    ASSERT_TRUE(m->GetIsInBoss());
    s.tw.StepSeconds(5);  // the room arrives and the world stands still
    EXPECT_TRUE(s.back->GetIsPause());
    EXPECT_LE(s.room->position().z, 200.0f);
    s.KillAll();  // the boss is beaten

    // Beating the boss sets the background moving again but builds nothing yet.
    s.tw.Step(3);
    EXPECT_TRUE(m->enermies.empty()) << "the race past the room comes first";
    EXPECT_FALSE(s.back->isReset);
    EXPECT_FALSE(s.back->GetIsPause());
    EXPECT_EQ(s.back->GetCurV(), 100.0f) << "still at boss speed";

    ASSERT_TRUE(s.StepUntilLevelBuilt(kBossPassSeconds));
    EXPECT_EQ(m->GetLevel(), 6);
    // At speed 100 and 60 frames a second the room covers about 1.67 units a frame, so the limit
    // of -200 is loosened by one frame's travel, to about -198.33.
    EXPECT_LE(s.room->position().z, -200.0f + 100.0f / 60.0f + 1e-3f);
    EXPECT_FALSE(s.room->gameObject()->activeSelf()) << "the passed room is hidden";
    EXPECT_TRUE(s.back->isReset);
    EXPECT_EQ(s.back->GetCurV(), s.back->moveV);
    EXPECT_FALSE(m->GetIsInBoss());
}

// A retry during a boss level: while the boss fights in its room, or in the race past the room
// once the boss is beaten.
struct BossRetryCase : voltwing::testing::NamedCase {
    bool bossBeaten;
};

class EnermyManagerBossRetry : public ::testing::TestWithParam<BossRetryCase> {};

TEST_P(EnermyManagerBossRetry, DropsTheBossRoomAtOnceAndBuildsLevelOneOnTheNextFrame) {
    BackgroundScene s(3, kShortSegment);
    EnermyManager* m = s.AddEnemyManager();
    ASSERT_TRUE(ReachTheFirstBoss(s));
    s.tw.StepSeconds(5);  // the room has arrived
    if (GetParam().bossBeaten) {
        s.KillAll();
        s.tw.Step(3);
        ASSERT_FALSE(s.back->GetIsPause()) << "racing past the room";
    }
    ASSERT_FALSE(s.back->isReset);

    m->ResetLevel();
    EXPECT_TRUE(m->enermies.empty());
    EXPECT_EQ(m->GetLevel(), 0);
    EXPECT_FALSE(m->GetIsInBoss());
    EXPECT_FALSE(s.room->gameObject()->activeSelf());
    EXPECT_TRUE(s.back->isReset);
    EXPECT_FALSE(s.back->GetIsPause());
    EXPECT_EQ(s.back->GetCurV(), s.back->moveV);
    // The track lies ahead as the race would have left it, the nearest segment first.
    for (size_t i = 0; i < s.segments.size(); ++i) {
        EXPECT_NEAR(s.segments[i]->position().z, 20 + kShortSegment * static_cast<float>(i), 1e-3f)
            << "segment " << i;
    }

    s.tw.Step();
    EXPECT_EQ(m->GetLevel(), 1);
    ASSERT_FALSE(m->enermies.empty());
    EXPECT_NE(m->enermies[0]->name(), "00");
}

INSTANTIATE_TEST_SUITE_P(Phases, EnermyManagerBossRetry,
                         ::testing::Values(BossRetryCase{"InTheRoom", false},
                                           BossRetryCase{"InTheRaceAfterTheBoss", true}),
                         voltwing::testing::CaseName());

TEST(EnermyManagerLevels, ARetryOutsideABossLevelBuildsLevelOneOnTheNextFrame) {
    BackgroundScene s(3, kShortSegment);
    EnermyManager* m = s.AddEnemyManager();
    ASSERT_TRUE(s.StepUntilLevelBuilt(1));
    s.KillAll();
    ASSERT_TRUE(s.StepUntilLevelBuilt(1));
    // Reaching level 2 first makes sure that the 1 seen after the reset is a new build and not the
    // old level.
    ASSERT_EQ(m->GetLevel(), 2);
    m->ResetLevel();
    EXPECT_TRUE(m->enermies.empty());
    s.tw.Step();
    EXPECT_EQ(m->GetLevel(), 1);
    EXPECT_FALSE(m->enermies.empty());
}

}  // namespace
}  // namespace session_test
