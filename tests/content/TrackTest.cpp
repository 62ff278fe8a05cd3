// The track under the boss room: segments the room covers, or that lie beyond its back wall,
// are hidden while it is up; the one it is arriving over, and all of them once it is gone, show.
#include <gtest/gtest.h>

#include <array>

#include "content/fight/SceneTrack.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/NamedCase.h"

namespace voltwing::content {
namespace {

using namespace engine;

struct RoomCase : voltwing::testing::NamedCase {
    bool roomUp;
    float roomZ;  // the room's centre; segments start at 0, 400 and 800 and are 400 long
    std::array<bool, 3> shown;
};

class TrackUnderRoomTest : public ::testing::TestWithParam<RoomCase> {};

TEST_P(TrackUnderRoomTest, HidesOnlyTheSegmentsTheRoomCovers) {
    const RoomCase& c = GetParam();
    engine::testing::TestWorld tw;
    BackgroundManager* back = BuildTrack();
    back->SetEnabled(false);  // hold everything where the case puts it
    back->bossRoom->SetPosition({0, back->bossRoom->position().y, c.roomZ});
    back->bossRoom->gameObject()->SetActive(c.roomUp);
    tw.Step();
    for (size_t i = 0; i < c.shown.size(); ++i)
        EXPECT_EQ(back->backList[i]->gameObject()->activeSelf(), c.shown[i]) << "segment " << i;

    back->bossRoom->gameObject()->SetActive(false);
    tw.Step();
    for (const auto& segment : back->backList)
        EXPECT_TRUE(segment->gameObject()->activeSelf()) << "all show once the room has gone";
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, TrackUnderRoomTest,
    ::testing::Values(RoomCase{{"RoomHidden"}, false, 600, {true, true, true}},
                      RoomCase{{"ArrivingOverTheSecond"}, true, 600, {true, false, false}},
                      RoomCase{{"OverTheFirst"}, true, 200, {false, false, false}},
                      RoomCase{{"FarAhead"}, true, 1300, {true, true, true}}),
    voltwing::testing::CaseName());

}  // namespace
}  // namespace voltwing::content
