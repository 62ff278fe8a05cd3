// The weapons' templates in a real physics world: bullets and props are dynamic bodies whose
// contacts with kinematic rag parts raise events, a missile's sweep never meets the missile, and
// every bullet body of the effect library plays its fire and hit effects.
#include <gtest/gtest.h>

#include <string>

#include "content/effects/EffectTemplates.h"
#include "content/fight/Weapons.h"
#include "effects/EffectManager.h"
#include "effects/game/BulletEffect.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Character.h"
#include "game/combatants/Rag.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/Bullets.h"
#include "game/weapons/Missile.h"
#include "game/weapons/Prop.h"
#include "game/weapons/PropManager.h"
#include "tests/support/NamedCase.h"

namespace voltwing::content {
namespace {

using namespace engine;
using EffectControl::EffectManager;

// A world, the effect and bullet managers and a GamesManager are built afresh for each test. The
// tests then place characters, fire a template and step the world until contacts have changed HP.
class WeaponsContentTest : public ::testing::Test {
protected:
    // At 60 frames to the second, a loop of 60 steps covers one second of game time.
    WeaponsContentTest() : tw(1.0f / 60.0f) {
        CreateEffectManager();
        gm = GameObject::Create("GamesManager")->AddComponent<GamesManager>();
        bullets = CreateBulletManager();
    }

    // A character at `at` whose one kinematic part (with its Rag) is a `size` box at its root.
    Character* MakeCharacter(const Vector3& at, int32_t layer, const Vector3& size) {
        // Only layer 9 gives a fighter; any other layer is named as an enemy. The tests use 8 for
        // enemies.
        GameObject* root = GameObject::Create(layer == 9 ? "Fighter" : "Enemy");
        root->SetLayer(layer);
        root->transform()->SetPosition(at);
        auto* c = root->AddComponent<Character>();
        // Both kinds start with 1000 HP, so the tests read damage as what is missing from 1000.
        c->HP = c->curHp = 1000;
        // The root's transform is the aiming point, and it is also where LiveOn looks for hit
        // effects on this character.
        c->targetP = Ref<Transform>(root->transform());
        GameObject* part = GameObject::Create("Part", root->transform());
        part->SetLayer(layer);
        part->AddComponent<BoxCollider>()->SetSize(size);
        part->AddComponent<Rigidbody>()->SetIsKinematic(true);
        // The collider sits on the child while HP sits on the root. This link is how a hit on the
        // part can reach the character.
        part->AddComponent<Rag>()->character = Ref<Character>(c);
        return c;
    }

    // Counts live effects of one name that are attached to exactly this transform; an effect on a
    // child or on another object does not count.
    size_t LiveOn(const std::string& name, const Transform* on) const {
        size_t n = 0;
        for (const auto& e : EffectManager::Instance()->effects()) {
            // The conditional binds more loosely than &&, so the whole chain is its condition. An
            // empty entry stops the chain before it is dereferenced and adds 0.
            n += e && e->Name() == name && e->Target.Get() == on ? 1 : 0;
        }
        return n;
    }

    // As a member it exists before the constructor body runs, which the managers created there
    // need.
    engine::testing::TestWorld tw;
    GamesManager* gm = nullptr;
    GameObject* bullets = nullptr;
};

TEST_F(WeaponsContentTest, APlayerBulletStrikesAnEnemysKinematicPart) {
    gm->SetIsGameStart(true);
    Character* enemy = MakeCharacter(Vector3(0, 0, 15), 8, Vector3(2, 2, 2));
    GameObject* shot = Instantiate(PlayerBulletTemplate(), bullets->transform(), false);
    // The strike destroys the shot, which would leave the raw pointer dangling. The Ref turns
    // false instead, so it is what the loop tests.
    Ref<GameObject> alive(shot);
    // The 50 is the damage: one strike takes curHp from 1000 to 950.
    shot->GetComponent<Bullet>()->SetTarget(enemy, 40, -1, 11, "Bullet", 50, 0, false);
    EXPECT_FALSE(shot->GetComponent<Rigidbody>()->useGravity());

    // The loop ends with the frame in which the shot is gone, or after one second if it never
    // strikes, so the hit effect is counted soon after it starts.
    for (int i = 0; i < 60 && alive; ++i) tw.Step();
    EXPECT_FALSE(alive);
    EXPECT_EQ(enemy->curHp, 950);
    EXPECT_EQ(LiveOn("BulletHit", enemy->targetP.Get()), 1u) << "the body's hit effect";
}

TEST_F(WeaponsContentTest, AnEnemyClusterPassesItsShooterAndStrikesTheFighter) {
    gm->SetIsGameStart(true);
    Character* fighter = MakeCharacter(Vector3(0, 0, 0), 9, Vector3(3, 3, 1));
    // This box spans z 18.5 to 21.5, so a cluster placed at z 20 begins in full overlap with its
    // shooter.
    Character* shooter = MakeCharacter(Vector3(0, 0, 20), 8, Vector3(3, 3, 3));
    GameObject* cluster = Instantiate(EnemyClusterTemplate(), bullets->transform(), false);
    cluster->transform()->SetPosition(Vector3(0, 0, 20));  // inside its shooter
    cluster->GetComponent<Bullets>()->SetTarget(fighter, 10, 20, 10, "Bullet1", 20, 0);

    tw.StepSeconds(2.5f);
    EXPECT_EQ(shooter->curHp, 1000);
    // Three bullets of 20 each must leave 940. A bullet lost on the shooter would show here as
    // well as in the shooter's HP.
    EXPECT_EQ(fighter->curHp, 1000 - 3 * 20) << "every bullet of the cluster strikes";
}

// The boss's one template fired both ways: as a ring bullet only its bullet runs (the unarmed
// cluster half rests); as the aimed shot the cluster flies it, its root's bullet riding along.
// Either way its body shows and its strike ends it.
struct BossShotCase : voltwing::testing::NamedCase {
    bool ring;
};

// The parameter comes through WithParamInterface because the fixture is already a Test;
// TestWithParam would bring in a second Test base.
class BossShotContentTest : public WeaponsContentTest,
                            public ::testing::WithParamInterface<BossShotCase> {};

TEST_P(BossShotContentTest, ShowsItsBodyAndStrikesTheFighterOnceWithOneBehaviourFlyingIt) {
    const bool ring = GetParam().ring;
    gm->SetIsGameStart(true);
    Character* fighter = MakeCharacter(Vector3(0, 0, 0), 9, Vector3(3, 3, 1));
    GameObject* shot = Instantiate(BossBulletTemplate(), bullets->transform(), false);
    Ref<GameObject> alive(shot);
    // Half a turn about y points the shot along -z, from z 10 towards the fighter at the origin.
    shot->transform()->SetRotation(Quaternion::Euler(0, -180, 0));
    shot->transform()->SetPosition(Vector3(0, 0, 10));
    // These pointers are good only until the world is stepped, since the strike destroys the shot
    // with its components. The checks after that use the Ref and the fighter.
    auto* bullet = shot->GetComponent<Bullet>();
    auto* cluster = shot->GetComponent<Bullets>();
    if (ring) {
        // Only the chosen half is given a target. The other must then settle by itself into the
        // state checked below.
        bullet->SetTarget(fighter, 10, -1, 10, "Bullet1", 20, -1, false);
    } else {
        cluster->SetTarget(fighter, 10, -1, 10, "Bullet1", 20, -1);
    }
    EXPECT_TRUE(bullet->enabled()) << "its contacts are the bullet's either way";
    EXPECT_EQ(cluster->enabled(), !ring);
    EXPECT_EQ(bullet->ispoly, !ring) << "one behaviour flies it";
    // Both ways are passed "Bullet1", yet the aimed shot must show "Bullet2", so for the cluster
    // that argument does not name the root's body.
    EXPECT_EQ(LiveOn(ring ? "Bullet1" : "Bullet2", shot->transform()), 1u) << "its body";

    tw.StepSeconds(2);
    // One strike leaves 980. If both behaviours dealt damage, the fighter would be at 960.
    EXPECT_EQ(fighter->curHp, 1000 - 20);
    EXPECT_FALSE(alive) << "its strike ends it";
}

INSTANTIATE_TEST_SUITE_P(Ways, BossShotContentTest,
                         ::testing::Values(BossShotCase{"AsARingBullet", true},
                                           BossShotCase{"AsTheAimedShot", false}),
                         voltwing::testing::CaseName());

TEST_F(WeaponsContentTest, AMissileFliesPastPickupsUntilItsSweepMeetsAnEnemy) {
    Character* enemy = MakeCharacter(Vector3(0, 0, 30), 8, Vector3(2, 2, 2));
    // A pickup on the way is not something to explode on.
    Instantiate(PropTemplates().front())->transform()->SetPosition(Vector3(0, 0, 15));
    GameObject* missile = Instantiate(MissileTemplate(), bullets->transform(), false);
    Ref<GameObject> alive(missile);
    // The missile has no SetTarget call here; its target is set directly, before the first frame
    // runs.
    missile->GetComponent<Missile>()->target = enemy->targetP;
    // Read now because the missile no longer exists when the damage is compared.
    const int32_t damage = missile->GetComponent<Missile>()->damage;

    tw.StepSeconds(0.5f);
    ASSERT_TRUE(alive) << "its own sweep never meets it";
    // Up to two more seconds, cut short as soon as the missile is gone.
    for (int i = 0; i < 120 && alive; ++i) tw.Step();
    EXPECT_FALSE(alive);
    EXPECT_EQ(enemy->curHp, 1000 - damage);
}

TEST_F(WeaponsContentTest, APropTouchedByTheFighterGrantsItsKind) {
    gm->spBulletsNum = {0, 10, 8, 5};
    Character* fighter = MakeCharacter(Vector3(0, 0, -30), 9, Vector3(2, 2, 2));
    GameObject* manager = CreatePropManager();
    auto* props = manager->GetComponent<PropManager>();
    ASSERT_EQ(props->propPre.size(), 3u);
    for (int32_t k = 0; k < 3; ++k) {
        // Kinds count from 1 while the list counts from 0: slot 0 holds kind 1 and slot 2 holds
        // kind 3.
        EXPECT_EQ(props->propPre[k]->GetComponent<Prop>()->index, k + 1);
    }
    props->CreateProps();
    GameObject* prop = props->propList.front().Get();
    // The kind is read from the prop that was made, so the test holds whichever of the three it
    // is.
    const int32_t kind = prop->GetComponent<Prop>()->index;
    tw.Step();

    // The fighter waits at z -30 while the prop lives through one frame, then is put right on it
    // to force the contact.
    fighter->transform()->SetPosition(prop->transform()->position());
    tw.Step(3);
    // A touched prop is switched off and not destroyed, which is why the raw pointer can still be
    // asked.
    EXPECT_FALSE(prop->activeSelf());
    EXPECT_EQ(fighter->effectIndex, kind);
}

struct BodyCase : voltwing::testing::NamedCase {
    const char* fire;
    const char* hit;
};

// It does not use the weapons fixture, because it only inspects templates and needs no managers.
class BulletBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BulletBodyTest, EveryBulletBodyIsABulletEffectWithItsFlashes) {
    const BodyCase& c = GetParam();
    engine::testing::TestWorld tw;
    // The case's name is also the effect's name in the library, so renaming a case changes what is
    // loaded.
    Ref<EffectControl::Effect> e =
        Resources::Load<EffectControl::Effect>(EffectTemplatePath(c.name));
    // dynamic_cast answers null for an effect of another class and for a null pointer alike, so
    // the assert below covers both before body is used.
    auto* body = dynamic_cast<BulletEffect*>(e.Get());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->fireEffect, c.fire);
    EXPECT_EQ(body->hitEffect, c.hit);
    EXPECT_NE(body->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_NE(body->color1, body->color2);
    const auto& names = EffectNames();
    // The flashes are referred to by name only, so a misspelt name would show up nowhere but in
    // this lookup.
    EXPECT_NE(std::find(names.begin(), names.end(), c.fire), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), c.hit), names.end());
}

INSTANTIATE_TEST_SUITE_P(Library, BulletBodyTest,
                         ::testing::Values(BodyCase{"Bullet", "BulletFire", "BulletHit"},
                                           BodyCase{"Bullet1", "EnemyBulletFire", "EnemyBulletHit"},
                                           BodyCase{"Bullet2", "EnemyBulletFire", "EnemyBulletHit"},
                                           BodyCase{"Bullet_Huge", "BulletFire", "BulletHit"}),
                         [](const ::testing::TestParamInfo<BodyCase>& i) {
                             // GoogleTest advises against underscores in test names, so
                             // "Bullet_Huge" is listed as "BulletXHuge". The effect name in the
                             // case stays as it is.
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), '_', 'X');
                             return n;
                         });

}  // namespace
}  // namespace voltwing::content
