/*
 * Runs a small game session to check how the fighter is spawned and replaced, when fights start
 * and end, how batches of props are timed, and how the camera's aim glides to the fighter's
 * target. Tests build a SessionScene, whose constructor already leaves a fighter in place; the
 * next frame lets the enemy manager build level 1, and that starts the fight. From there they
 * switch the fight or the boss-level state on the games manager and count the props on the field.
 * A full retry takes two calls, GameStart for a new fighter and then ResetLevel for level 1,
 * followed by a frame.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/World.h"
#include "engine/platform/Analytics.h"
#include "engine/render/VirtualCamera.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/session/CameraTarget.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/PropManager.h"

namespace session_test {
namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector3;

// The session with a fighter template, a follow camera, plain enemies and a prop manager that
// places exactly one plain prop per batch, so the batches can be counted. The first frame builds
// level 1, which starts the fight.
struct SessionScene {
    engine::testing::TestWorld tw;
    EnermyManager* enemies = nullptr;
    GamesManager* games = nullptr;
    PropManager* props = nullptr;
    engine::VirtualCamera* follow = nullptr;

    SessionScene() {
        GameObject* fighter = GameObject::CreateTemplate("Fighter");
        auto* player = fighter->AddComponent<Player>();
        player->center =
            Ref<engine::Transform>(GameObject::Create("Center", fighter->transform())->transform());
        GameObject* prop = GameObject::CreateTemplate("Prop");

        // The batch holds back the managers' awakening until the constructor ends. The games
        // manager spawns its fighter as it wakes, so playerPre, bornPos and the camera, assigned
        // after AddComponent, must be in place by then.
        engine::World::Batch batch(tw.world());
        enemies = GameObject::Create("EnermyManager")->AddComponent<EnermyManager>();
        enemies->enemyPres = {Ref<GameObject>(GameObject::CreateTemplate("Enemy")),
                              Ref<GameObject>(GameObject::CreateTemplate("Boss"))};
        props = GameObject::Create("PropManager")->AddComponent<PropManager>();
        props->propPre = {Ref<GameObject>(prop)};
        props->propNumLimit = {1, 1};
        follow = GameObject::Create("Follow")->AddComponent<engine::VirtualCamera>();
        games = GameObject::Create("GamesManager")->AddComponent<GamesManager>();
        games->playerPre = Ref<GameObject>(fighter);
        games->bornPos = {1, 2, 3};
        games->cm = {Ref<engine::VirtualCamera>(follow), {}};
    }
    // Counts the props on the field, which equals the number of batches because propNumLimit fixes
    // each at one prop. It falls back to 0 when the field is cleared.
    size_t Batches() const { return props->propList.size(); }
};

// No frame is stepped here: the fighter, its camera and the enemy manager's reference to it are
// ready at once, while the fight still waits for level 1.
TEST(GamesManagerSpawn, TheFirstStartSpawnsOneFighterAtTheBirthPoint) {
    SessionScene s;
    Player* fighter = s.games->GetPlayer();
    ASSERT_NE(fighter, nullptr);
    EXPECT_EQ(s.games->transform()->childCount(), 1);
    EXPECT_EQ(s.games->transform()->GetChild(0), fighter->transform());
    EXPECT_EQ(fighter->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(s.follow->Follow.Get(), fighter->center.Get());
    EXPECT_EQ(fighter->cm[0].Get(), s.follow);
    EXPECT_EQ(s.enemies->player.Get(), fighter);
    EXPECT_FALSE(s.games->GetIsGameStart());
    EXPECT_TRUE(s.tw.Logged("Test: Game Awake"));
}

TEST(GamesManagerSpawn, ARetryReplacesTheFighterAndLeavesTheFightStopped) {
    SessionScene s;
    s.tw.Step();
    // Held through a Ref, which turns false once its object is destroyed; a raw pointer could not
    // show that.
    Ref<Player> first(s.games->GetPlayer());
    // Moved away from the birth point, so a fighter that was merely kept would be found at (9, 9,
    // 9).
    first->transform()->SetPosition({9, 9, 9});
    s.games->SetIsGameStart(false);

    s.games->GameStart();
    s.tw.Step();
    Player* second = s.games->GetPlayer();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first) << "the old fighter is destroyed";
    EXPECT_EQ(s.games->transform()->childCount(), 1);
    EXPECT_EQ(second->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(s.follow->Follow.Get(), second->center.Get());
    EXPECT_EQ(s.enemies->player.Get(), second);
    // ResetLevel was not called, so no level is built on this frame and nothing starts the fight.
    EXPECT_FALSE(s.games->GetIsGameStart());
}

// The refresh time is three seconds: one batch at the start, still one at 2.9 s, two at 3.1 s and
// three at 6.1 s.
TEST(GamesManagerProps, AFightMakesABatchAtOnceAndThenOneEveryRefreshTime) {
    SessionScene s;
    EXPECT_EQ(s.Batches(), 0u);
    s.tw.Step();
    ASSERT_TRUE(s.games->GetIsGameStart());
    EXPECT_EQ(s.Batches(), 1u);
    s.tw.StepSeconds(2.9f);
    EXPECT_EQ(s.Batches(), 1u);
    s.tw.StepSeconds(0.2f);
    EXPECT_EQ(s.Batches(), 2u);
    s.tw.StepSeconds(3);
    EXPECT_EQ(s.Batches(), 3u);

    s.games->SetIsGameStart(false);
    EXPECT_EQ(s.Batches(), 0u) << "the end of a fight clears the field";
    s.tw.StepSeconds(4);
    EXPECT_EQ(s.Batches(), 0u) << "and stops the cycle";
}

TEST(GamesManagerProps, ABossLevelPausesTheCycleAndItsEndResumesItWithABatch) {
    SessionScene s;
    s.tw.Step();
    s.games->DoWithPropCor(false);
    EXPECT_EQ(s.Batches(), 1u) << "not special yet: nothing changes";

    s.games->DoWithPropCor(true);
    // The repeated call checks that pausing twice is the same as pausing once, so a single resume
    // is enough.
    s.games->DoWithPropCor(true);
    s.tw.StepSeconds(7);
    EXPECT_EQ(s.Batches(), 1u) << "paused; the props on the field stay";

    s.games->DoWithPropCor(false);
    // Resuming makes a batch at once and starts a new three-second wait. The later call with false
    // finds no boss level and adds nothing.
    EXPECT_EQ(s.Batches(), 2u);
    s.tw.StepSeconds(3.1f);
    EXPECT_EQ(s.Batches(), 3u);
    s.games->DoWithPropCor(false);
    EXPECT_EQ(s.Batches(), 3u);
}

// The fight ends while the cycle is paused, and the retry then both resumes the cycle and starts a
// fight. If each started its own cycle, the count would rise by two every three seconds instead of
// one.
TEST(GamesManagerProps, ARetryAfterABossLevelRunsOneCycle) {
    SessionScene s;
    s.tw.Step();
    s.games->DoWithPropCor(true);  // a boss level
    s.games->SetIsGameStart(false);
    ASSERT_EQ(s.Batches(), 0u);

    // The retry: the next frame builds level 1, which resumes the cycle and starts the fight.
    s.games->GameStart();
    s.enemies->ResetLevel();
    s.tw.Step();
    ASSERT_TRUE(s.games->GetIsGameStart());
    EXPECT_FALSE(s.games->GetIsSpecial());
    EXPECT_EQ(s.Batches(), 1u);
    s.tw.StepSeconds(3.05f);
    EXPECT_EQ(s.Batches(), 2u);
    s.tw.StepSeconds(3);
    EXPECT_EQ(s.Batches(), 3u);
}

TEST(GamesManagerProps, TheEndOfABossLevelBetweenFightsStartsNoCycle) {
    SessionScene s;
    s.tw.Step();
    s.games->DoWithPropCor(true);
    s.games->SetIsGameStart(false);
    s.games->DoWithPropCor(false);
    s.tw.StepSeconds(4);
    EXPECT_EQ(s.Batches(), 0u);
    // Checks for a waiting routine directly, since one that is still asleep would not show in the
    // batch count.
    EXPECT_EQ(s.games->routineCount(), 0u);
}

TEST(GamesManagerFight, AFighterThatDiesWithTheLastEnemyStartsNoFight) {
    SessionScene s;
    s.tw.Step();
    ASSERT_TRUE(s.games->GetIsGameStart());
    Player* fighter = s.games->GetPlayer();
    // Damage equal to the remaining hit points kills the fighter, which ends the fight before the
    // enemies are removed.
    fighter->BeHit(fighter->HP);
    for (auto& e : s.enemies->enermies) engine::Destroy(e.Get());
    // With the list empty the level counts as beaten, so the next frame builds level 2, which
    // would normally start a fight.
    s.enemies->enermies.clear();
    ASSERT_FALSE(s.games->GetIsGameStart());

    s.tw.Step();
    ASSERT_EQ(s.enemies->GetLevel(), 2) << "the next level is built all the same";
    EXPECT_FALSE(s.games->GetIsGameStart());
    // Longer than the three-second refresh, so a prop cycle started by mistake would have produced
    // a batch.
    s.tw.StepSeconds(4);
    EXPECT_FALSE(s.games->GetIsGameStart());
    EXPECT_EQ(s.Batches(), 0u);

    s.games->GameStart();  // the retry
    s.enemies->ResetLevel();
    s.tw.Step();
    EXPECT_TRUE(s.games->GetIsGameStart());
}

TEST(GamesManagerAnalytics, GameOpenIsSentOncePerSceneStartNotPerRetry) {
    auto& client = engine::AnalyticsClient::Shared();
    // The client is shared by the whole process, so it is reset before and after, or sinks and
    // state would leak between tests.
    client.Reset();
    int opens = 0;
    auto sink = std::make_shared<engine::SenderAnalyticsSink>(
        [&opens](const engine::AnalyticsEvent& e) { opens += e.name == "GameOpen" ? 1 : 0; });
    client.AddSink(sink);
    client.Initialize();
    {
        SessionScene s;
        EXPECT_EQ(opens, 0) << "sent before the first frame, not on creation";
        s.tw.Step();
        EXPECT_EQ(opens, 1);
        s.games->GameStart();
        s.tw.Step(3);
        EXPECT_EQ(opens, 1);
    }
    // The sink's callback refers to the local counter, so it has to be removed before this
    // function returns.
    client.RemoveSink(sink);
    client.Reset();
}

}  // namespace
}  // namespace session_test

namespace session_test {
namespace {

// Each frame covers a tenth of the remaining distance: from x = 0 towards 10 the aim reaches 1,
// then 1 + 0.9 = 1.9.
TEST(CameraTargetTest, GlidesATenthOfTheWayEachFrameAndWaitsWithoutATarget) {
    SessionScene s;
    GameObject* aim = GameObject::Create("Aim");
    aim->transform()->SetPosition({0, 0, 10});
    GameObject::Create("Rig")->AddComponent<CameraTarget>()->target =
        Ref<engine::Transform>(aim->transform());
    // Level 1's enemies come from templates without an Enermy component, so the fighter finds
    // nothing to target in these frames.
    s.tw.Step(3);
    EXPECT_EQ(aim->transform()->position(), Vector3(0, 0, 10)) << "no target: it stays";

    GameObject* enemy = GameObject::Create("Enemy");
    auto* character = enemy->AddComponent<Enermy>();
    character->SetEnabled(false);  // it holds still
    GameObject* point = GameObject::Create("TargetP", enemy->transform());
    point->transform()->SetPosition({10, 0, 10});
    character->targetP = Ref<engine::Transform>(point->transform());
    // The fighter's own targeting picks it as the only enemy left.
    for (auto& e : s.enemies->enermies) engine::Destroy(e.Get());
    s.enemies->enermies = {Ref<GameObject>(enemy)};
    s.tw.Step();
    ASSERT_EQ(s.games->GetPlayer()->TarEnermy.Get(), character);
    // One frame is enough both for the fighter to pick its target and for the aim to move, so the
    // glide uses a target chosen in that same frame.
    EXPECT_NEAR(aim->transform()->position().x, 1, 1e-4f);
    s.tw.Step();
    EXPECT_NEAR(aim->transform()->position().x, 1.9f, 1e-4f);
}

}  // namespace
}  // namespace session_test
