// The combatants' templates: their parts and links, and the boss's fury sequence run by its
// animator set-up.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/fight/Combatants.h"
#include "engine/core/World.h"
#include "game/weapons/Bullets.h"
#include "game/weapons/Missile.h"
#include "tests/game/CombatTestScene.h"

namespace {

using namespace engine;
using namespace voltwing::content;
using combat_test::FightScene;

// Each test builds a fighter, enemy or boss from its template inside a fresh fight scene. Some
// only inspect the copy's links; others step the scene's world and watch what the combatants do.
class CombatantsTest : public ::testing::Test {
protected:
    FightScene scene;
};

TEST_F(CombatantsTest, TheFighterCarriesItsAnchorsBeamRigAndRagParts) {
    Ref<GameObject> t = FighterTemplate();
    ASSERT_TRUE(t);
    GameObject* go = Instantiate(t);
    auto* p = go->GetComponent<Player>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(go->layer(), Character::kPlayerLayer);
    EXPECT_EQ(go->tag(), "Player");
    for (const Ref<Transform>& anchor : {p->shootP, p->targetP, p->beamPos, p->center}) {
        // The anchors must lie under this copy. A link still pointing into the template would be
        // set too, but would not follow the fighter about.
        ASSERT_TRUE(anchor);
        EXPECT_TRUE(anchor->IsChildOf(*go->transform()));
    }
    ASSERT_TRUE(p->beam);
    // Six beams and six default transforms: the two lists are expected to match in length.
    EXPECT_EQ(p->beam->beamList.size(), 6u);
    EXPECT_EQ(p->beam->defaultTransList.size(), 6u);
    ASSERT_FALSE(p->radRigs.empty());
    for (const Ref<Rigidbody>& part : p->radRigs) {
        // From any rag part the lookup must lead back to the fighter that owns it.
        EXPECT_EQ(CharacterOf(part->gameObject()), p);
        EXPECT_EQ(part->gameObject()->layer(), Character::kPlayerLayer);
    }
    EXPECT_TRUE(p->bullet);
    ASSERT_EQ(p->daodanPrefList.size(), 4u);
    for (const Ref<GameObject>& launcher : p->daodanPrefList) {
        EXPECT_NE(launcher->GetComponent<Missile>(), nullptr);
        // The launchers are carried switched off from the start.
        EXPECT_FALSE(launcher->activeSelf());
        EXPECT_TRUE(launcher->transform()->IsChildOf(*go->transform()));
    }
}

TEST_F(CombatantsTest, TheEnemyHasItsLooksHitClipShotsAndRagBody) {
    Ref<GameObject> t = EnemyTemplate();
    ASSERT_TRUE(t);
    GameObject* go = Instantiate(t);
    auto* e = go->GetComponent<Enermy>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(go->tag(), "Enemy");
    EXPECT_EQ(go->layer(), Character::kEnemyLayer);
    EXPECT_FALSE(e->animator) << "ordinary enemies are knocked away by physics";
    EXPECT_TRUE(e->cpNormal->activeSelf());
    EXPECT_FALSE(e->cpHurt->activeSelf());
    ASSERT_TRUE(e->am);
    EXPECT_NE(e->am->GetClip("Hit"), nullptr);
    ASSERT_EQ(e->radRigs.size(), 1u);
    EXPECT_EQ(CharacterOf(e->radRigs[0]->gameObject()), e);
    EXPECT_EQ(e->boxes.size(), 1u);
    // The rag body and characterPre are one and the same object, not two copies.
    EXPECT_EQ(e->characterPre, e->radRigs[0]->gameObject());
    ASSERT_EQ(e->bullets.size(), 1u);
    EXPECT_NE(e->bullets[0]->GetComponent<Bullets>(), nullptr);
}

TEST_F(CombatantsTest, TheBossRunsItsFurySequenceOnceAndThrowsOneDesk) {
    Player* player = scene.MakePlayer();
    scene.gm->SetIsGameStart(true);
    Ref<GameObject> t = BossTemplate();
    ASSERT_TRUE(t);
    auto* boss = Instantiate(t, {0, 0, 30}, Quaternion::identity, nullptr)->GetComponent<Enermy>();
    boss->isUniq = true;
    boss->TarEnermy = player;
    boss->bullets.clear();  // only the desk may reach the bullet manager
    scene.tw.Step();
    ASSERT_TRUE(boss->desk);
    ASSERT_TRUE(boss->deskPre);

    // Damage of half the full health, rounded down, is already enough to bring on the fury.
    boss->BeHit(boss->HP / 2);
    ASSERT_TRUE(boss->isFury);
    EXPECT_FALSE(boss->canShoot);
    // Steps to an absolute world time and never back. A time already passed runs no frame, so the
    // checks below need push, throwDesk and change in that order, each more than 0.2 s after the
    // last.
    auto stepTo = [&](float seconds) {
        while (scene.tw->now() < static_cast<double>(seconds)) scene.tw.Step();
    };
    // Taken right after the hit, since the fury times count from there. Checking 0.1 s before and
    // after each one leaves room for rounding to whole frames.
    const float start = static_cast<float>(scene.tw->now());
    stepTo(start + kBossFury.push - 0.1f);
    EXPECT_FALSE(boss->animator->GetBool("isPush"));
    stepTo(start + kBossFury.push + 0.1f);
    EXPECT_TRUE(boss->animator->GetBool("isPush"));
    stepTo(start + kBossFury.throwDesk - 0.1f);
    EXPECT_TRUE(boss->desk->activeSelf());
    EXPECT_EQ(scene.Shots(), 0);
    stepTo(start + kBossFury.throwDesk + 0.1f);
    EXPECT_FALSE(boss->desk->activeSelf());
    ASSERT_EQ(scene.Shots(), 1);
    // The desk can be taken as the first child because the boss's ordinary bullets were cleared
    // and exactly one shot was counted.
    auto* desk = scene.bm->transform()->GetChild(0)->GetComponent<Bullet>();
    ASSERT_NE(desk, nullptr);
    EXPECT_TRUE(desk->isExtra);
    EXPECT_EQ(desk->target, player);
    stepTo(start + kBossFury.change - 0.1f);
    EXPECT_FALSE(boss->canShoot);
    stepTo(start + kBossFury.change + 0.1f);
    EXPECT_TRUE(boss->canShoot);
    EXPECT_TRUE(boss->animator->GetBool("isChange"));

    // Keeps the highest count up to 12 seconds after the hit. A second desk in flight beside the
    // first would make it 2.
    int most = 0;
    while (scene.tw->now() < static_cast<double>(start + 12)) {
        scene.tw.Step();
        most = std::max(most, scene.Shots());
    }
    EXPECT_EQ(boss->animator->currentStateName(), "Furious");
    EXPECT_EQ(most, 1) << "the sequence runs once per fury";
}

// The templates' tuning against each other: plain shots bring an enemy down, and enemy fire
// wears an idle fighter down over several hits.
TEST_F(CombatantsTest, PlainShotsKillAnEnemyAndEnemyFireWearsAnIdleFighterDown) {
    auto* player = Instantiate(FighterTemplate())->GetComponent<Player>();
    // Both managers need the fighter, as this one is made from its real template and not by the
    // scene's helper.
    scene.gm->player = player;
    scene.em->player = player;
    auto* enemy = Instantiate(EnemyTemplate(), {0, 0, 20}, Quaternion::identity, nullptr)
                      ->GetComponent<Enermy>();
    enemy->TarEnermy = player;
    scene.em->Add(enemy->gameObject());
    scene.gm->SetIsGameStart(true);
    scene.tw.Step();
    // After a single step the fighter has picked the listed enemy as its target by itself.
    ASSERT_EQ(player->TarEnermy, enemy);

    int shots = 0;
    while (!enemy->isDied && scene.tw->now() < 3) {
        player->CreateBullet();
        // CreateBullet is called each frame, but a shot is counted only when currnetTime reads 0
        // right after the call.
        shots += player->currnetTime == 0;
        scene.tw.Step();
    }
    EXPECT_TRUE(enemy->isDied);
    // One shot must not be enough for a kill.
    EXPECT_GE(shots, 2);

    // Out of the line of the shots still flying at the dead enemy's place.
    auto* shooter = Instantiate(EnemyTemplate(), {8, 0, 15}, Quaternion::identity, nullptr)
                        ->GetComponent<Enermy>();
    shooter->TarEnermy = player;
    scene.em->Add(shooter->gameObject());
    // The fighter no longer shoots from here on. The wait ends with the first frame that costs
    // health, or after 20 seconds, so the last check measures the first hits alone.
    const double start = scene.tw->now();
    while (player->curHp == player->HP && scene.tw->now() < start + 20) scene.tw.Step();
    EXPECT_LT(player->curHp, player->HP) << "an enemy in range hits an idle fighter";
    EXPECT_GT(player->curHp, player->HP / 2) << "one cluster is far from a kill";
}

}  // namespace
