// The boss in the fight scene: it rides in with the boss room, fires its rings at the fighter,
// turns furious and throws its desk, and its death lets the boss level wind down.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/scenes/MainScene.h"
#include "engine/core/Scene.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/BackgroundManager.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/BulletManager.h"

namespace voltwing::content {
namespace {

using namespace engine;

TEST(BossLevel, TheBossRidesInFiresRingsTurnsFuriousAndItsDeathEndsTheLevel) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
    tw.Step();
    EnermyManager* enemies = EnermyManager::Instance();
    Player* fighter = GamesManager::Instance()->player.Get();
    ASSERT_NE(fighter, nullptr);
    fighter->HP = fighter->curHp = 1 << 30;  // only the boss's behaviour is under test

    // Clear levels 1 to 4 by hand.
    for (int frame = 0; enemies->GetLevel() < 5 && frame < 60 * 600; ++frame) {
        if (!enemies->enermies.empty()) {
            if (auto* e = enemies->enermies.front()->GetComponent<Enermy>()) e->BeHit(1 << 20);
        }
        tw.Step();
    }
    ASSERT_EQ(enemies->GetLevel(), 5);
    ASSERT_EQ(enemies->enermies.size(), 1u);
    auto* boss = enemies->enermies.front()->GetComponent<Enermy>();
    ASSERT_TRUE(boss->isUniq);

    // The room arrives and the rings come.
    Transform* shots = BulletManager::Instance()->transform();
    int most = 0;
    for (int frame = 0; frame < 60 * 12; ++frame) {
        tw.Step();
        most = std::max(most, shots->childCount());
    }
    EXPECT_GE(most, 24) << "rings of twelve";
    EXPECT_TRUE(boss->GetIsInScreen());
    EXPECT_LT(fighter->curHp, fighter->HP) << "the rings reach the fighter";

    boss->BeHit(boss->HP / 2 + 1);
    ASSERT_TRUE(boss->isFury);
    tw.StepSeconds(4);
    EXPECT_FALSE(boss->desk->activeSelf());
    EXPECT_TRUE(boss->canShoot);

    boss->BeHit(boss->HP);
    EXPECT_TRUE(enemies->enermies.empty());
    for (int frame = 0; enemies->GetLevel() == 5 && frame < 60 * 120; ++frame) tw.Step();
    EXPECT_EQ(enemies->GetLevel(), 6) << "the boss level winds down once the room has passed";
}

// Dying at the boss and retrying: the next frame is level 1 on the open track, with no trace of
// the boss's room, and the countdown runs.
TEST(BossLevel, ARetryAtTheBossStartsLevelOneOnTheNextFrame) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
    tw.Step();
    EnermyManager* enemies = EnermyManager::Instance();
    GamesManager* games = GamesManager::Instance();
    for (int frame = 0; enemies->GetLevel() < 5 && frame < 60 * 600; ++frame) {
        if (!enemies->enermies.empty()) {
            if (auto* e = enemies->enermies.front()->GetComponent<Enermy>()) e->BeHit(1 << 20);
        }
        tw.Step();
    }
    ASSERT_EQ(enemies->GetLevel(), 5);
    tw.StepSeconds(4);  // the room has arrived
    Player* fighter = games->GetPlayer();
    fighter->BeHit(fighter->curHp);
    tw.Step();
    ASSERT_FALSE(games->GetIsGameStart());
    MainUI* hud = MainUI::Instance();

    hud->RetryGame();
    tw.Step();
    EXPECT_EQ(enemies->GetLevel(), 1);
    EXPECT_EQ(hud->levelLabel->text, "Level 1");
    EXPECT_TRUE(games->GetIsGameStart());
    EXPECT_FALSE(BackgroundManager::Instance()->bossRoom->gameObject()->activeSelf());
    EXPECT_TRUE(BackgroundManager::Instance()->isReset);
    tw.Step(30);
    EXPECT_LT(hud->curTime, 300);
    EXPECT_FALSE(hud->endingBanel->activeSelf());
}

}  // namespace
}  // namespace voltwing::content
