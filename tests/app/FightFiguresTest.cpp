/*
 * Checks the figures reported about a fight: FightFigures is sampled after the world steps, and
 * AddTo writes what it has gathered into the JSON result. Each test loads the main scene into its
 * own TestWorld and steps it before reaching for the game's singletons, then forces the situation
 * it needs by setting fields or calling the game directly.
 */
#include <gtest/gtest.h>

#include "app/FightFigures.h"
#include "content/scenes/MainScene.h"
#include "engine/core/Scene.h"
#include "engine/platform/Analytics.h"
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
    // The limit is ten times the expected length, so a countdown that never ends the fight fails
    // the test instead of hanging it.
    while (!figures.ended() && frames < 600) {
        tw.Step();
        figures.Sample();
        ++frames;
    }
    ASSERT_TRUE(figures.ended());
    // The one second left on the countdown takes 60 steps, with one step of leeway either way.
    EXPECT_NEAR(frames, 60, 1);
    nlohmann::ordered_json result;
    figures.AddTo(result);
    EXPECT_EQ(result["ended"], true);
    EXPECT_EQ(result["end_reason"], "timeout");
    EXPECT_EQ(result["level"], 1);
    EXPECT_GT(result["player_hp"].get<int64_t>(), 0);
}

TEST(FightFigures, ARetryLeavesTheEndedFightsReasonAndHitPointsAsTheyWere) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(engine::SceneManager::LoadScene(voltwing::content::kMainScene));
    voltwing::app::FightFigures figures;
    tw.Step();
    figures.Sample();
    Player* fighter = GamesManager::Instance()->GetPlayer();
    // A hit for exactly the hit points left, which brings them to 0.
    fighter->BeHit(fighter->curHp);
    tw.Step();
    figures.Sample();
    ASSERT_TRUE(figures.ended());

    MainUI::Instance()->RetryGame();  // after the frame's updates, as the banner's button does
    // Sampled with no step since the retry, so the figures must still describe the fight that
    // ended.
    figures.Sample();
    nlohmann::ordered_json result;
    figures.AddTo(result);
    EXPECT_EQ(result["ended"], true);
    EXPECT_EQ(result["end_reason"], "died");
    EXPECT_EQ(result["player_hp"], 0);

    tw.Step();
    figures.Sample();
    EXPECT_FALSE(figures.ended()) << "level 1 starts the next fight at once";
    EXPECT_EQ(figures.fights(), 2);
    figures.AddTo(result);
    // The same JSON object is reused, so AddTo has to overwrite "died" here and not merely leave
    // the reason out.
    EXPECT_TRUE(result["end_reason"].is_null());
    EXPECT_EQ(result["player_hp"], GamesManager::Instance()->GetPlayer()->HP);
}

// Analytics hears of every release; the result counts the ones that fired.
TEST(FightFigures, ShotsCountWhatFiredNotWhatAnalyticsHeard) {
    engine::testing::TestWorld tw;
    engine::AnalyticsClient& analytics = engine::AnalyticsClient::Shared();
    // The client is shared by the whole process, so it is reset before use and again at the end to
    // keep these events out of other tests.
    analytics.Reset();
    analytics.Initialize();
    ASSERT_TRUE(engine::SceneManager::LoadScene(voltwing::content::kMainScene));
    voltwing::app::FightFigures figures;
    tw.Step();
    analytics.NewDesignEvent("PlayerNormalShoot", 1);
    analytics.NewDesignEvent("PlayerPressShoot", 1);
    analytics.NewDesignEvent("ClickMissileBtn", 1);
    Player* fighter = GamesManager::Instance()->GetPlayer();
    // Puts the time since the last shot past the cooldown, so that CreateBullet fires at once.
    fighter->currnetTime = fighter->BulletCreateCD + 1;
    fighter->CreateBullet();
    figures.Sample();
    nlohmann::ordered_json result;
    figures.AddTo(result);
    // The one shot is CreateBullet's; if the events sent above were counted, beams and missiles
    // would not be 0.
    EXPECT_EQ(result["shots"], 1);
    EXPECT_EQ(result["beams"], 0);
    EXPECT_EQ(result["missiles"], 0);
    analytics.Reset();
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
