/*
 * Steps the main scene in a test world, samples the fight after stepping and reads the collected
 * figures back as JSON. One test lets the countdown run out, the other stops while the fight is
 * still going. The figures come from what Sample has seen, so it is called before ended() or AddTo
 * is asked.
 */
#include <gtest/gtest.h>

#include "app/FightFigures.h"
#include "content/scenes/MainScene.h"
#include "engine/core/Scene.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/GamesManager.h"

namespace {

// The countdown, not the enemies, ends this fight: the fighter cannot fall.
TEST(FightFigures, ACountdownThatRunsOutEndsTheFightWithTimeout) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(engine::SceneManager::LoadScene(voltwing::content::kMainScene));
    voltwing::app::FightFigures figures;
    tw.Step();
    figures.Sample();
    ASSERT_TRUE(GamesManager::Instance()->GetIsGameStart());
    GamesManager::Instance()->GetPlayer()->curHp = 1000000;
    MainUI::Instance()->curTime = 1;

    int32_t frames = 0;
    // The limit of 600 frames makes a fight that never ends fail the next assertion instead of
    // looping forever.
    while (!figures.ended() && frames < 600) {
        tw.Step();
        figures.Sample();
        ++frames;
    }
    ASSERT_TRUE(figures.ended());
    // One second of countdown is 60 steps of a sixtieth of a second, with one frame of slack for
    // rounding.
    EXPECT_NEAR(frames, 60, 1);
    nlohmann::ordered_json result;
    figures.AddTo(result);
    EXPECT_EQ(result["ended"], true);
    EXPECT_EQ(result["end_reason"], "timeout");
    EXPECT_EQ(result["level"], 1);
    EXPECT_GT(result["player_hp"].get<int64_t>(), 0);
}

TEST(FightFigures, AFightThatStillRunsHasNoEndReason) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(engine::SceneManager::LoadScene(voltwing::content::kMainScene));
    voltwing::app::FightFigures figures;
    tw.Step(30);
    figures.Sample();
    nlohmann::ordered_json result;
    figures.AddTo(result);
    EXPECT_EQ(result["ended"], false);
    EXPECT_TRUE(result["end_reason"].is_null());
    EXPECT_EQ(result["kills"], 0);
}

}  // namespace
