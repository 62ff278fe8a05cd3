// Homing missiles: the proportional turn with its cap and the zero-axis case, the swept hit
// that a fast missile cannot skip, the player's own colliders passed through, and the explosion
// when the target is lost.
#include <gtest/gtest.h>

#include <string>

#include "WeaponTestScene.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "game/weapons/Missile.h"
#include "game/weapons/MoveColliderRayCaster.h"
#include "tests/support/NamedCase.h"

namespace weapons_test {
namespace {

using engine::Quaternion;

Missile* MakeMissile(WeaponScene& s, const Vector3& at, float speed, Transform* target) {
    GameObject* go = GameObject::Create("Missile", s.bullets->transform());
    go->transform()->SetPosition(at);
    auto* m = go->AddComponent<Missile>();
    go->AddComponent<MoveColliderRayCaster>();
    m->speed = speed;
    m->angularVelocity = 2;
    m->maxDetectionAngle = 90;
    m->detectionDistance = 5;
    m->damage = 120;
    m->target = Ref<Transform>(target);
    return m;
}

struct TurnCase : voltwing::testing::NamedCase {
    float offAngle;  // degrees between the missile's forward and the target
    float expectedRate;
};

class MissileTurnTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(MissileTurnTest, TurnsInProportionToTheAngleOffTarget) {
    const TurnCase& c = GetParam();
    WeaponScene s(0.01f);
    // The target 1000 units away along the off angle (about up): the one-frame move barely
    // changes the angle.
    Transform* target = GameObject::Create("Aim")->transform();
    target->SetPosition(Quaternion::AngleAxis(c.offAngle, Vector3::up) * Vector3::forward * 1000);
    Missile* m = MakeMissile(s, Vector3::zero, 1, target);
    const Vector3 before = m->transform()->forward();
    s.tw.Step();
    const float turned = Vector3::Angle(before, m->transform()->forward());
    EXPECT_NEAR(turned, c.expectedRate * 0.01f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Angles, MissileTurnTest,
                         ::testing::Values(TurnCase{"ThirtyOffTurnsAtSixty", 30, 60},
                                           TurnCase{"HundredTwentyOffIsCappedAtNinety", 120, 90},
                                           TurnCase{"StraightAtTheTargetDoesNotTurn", 0, 0},
                                           TurnCase{"StraightAwayDoesNotTurn", 180, 0}),
                         voltwing::testing::CaseName());

TEST(MissileTest, DetectionQueriesUseTheConeAndTheRadius) {
    WeaponScene s;
    Transform* target = GameObject::Create("Aim")->transform();
    target->SetPosition(Vector3(3, 0, 3));
    Missile* m = MakeMissile(s, Vector3::zero, 1, target);
    m->maxDetectionAngle = 45;
    EXPECT_TRUE(m->InDetectionAngle());
    EXPECT_TRUE(m->InDetectionDistance());
    target->SetPosition(Vector3(6, 0, 3));
    EXPECT_FALSE(m->InDetectionAngle());
    EXPECT_FALSE(m->InDetectionDistance());
}

TEST(MissileTest, AFastMissileStillHitsAThinColliderBetweenFrames) {
    WeaponScene s(0.1f);
    Character* enemy = MakeCharacter("Enemy", Vector3(0, 0, 20), Character::kEnemyLayer, false);
    enemy->HP = enemy->curHp = 500;
    AddPart(enemy, Vector3(0, 0, -15), Vector3(4, 4, 0.5f));  // a thin wall at z = 5
    Transform* aim = GameObject::Create("Aim")->transform();
    aim->SetPosition(Vector3(0, 0, 100));
    Missile* m = MakeMissile(s, Vector3(0, 0, 1), 100, aim);  // 10 units a frame
    Ref<GameObject> missile(m->gameObject());

    // The caster records the start before the first frame, which flies 1 -> 11 straight
    // through the wall.
    s.tw.Step();
    EXPECT_EQ(enemy->curHp, 380);
    EXPECT_FALSE(missile);
    EXPECT_EQ(s.Live("Explosion", nullptr, false), 1u);
    s.tw.Step();
    EXPECT_EQ(s.Live("MissileTrail", nullptr), 0u) << "the trail ends with the hit";
}

TEST(MissileTest, FliesOnThroughThePlayersColliders) {
    WeaponScene s(0.1f);
    Character* player = MakeCharacter("Fighter", Vector3(0, 0, 0), Character::kPlayerLayer, false);
    AddPart(player, Vector3(0, 0, 5), Vector3(4, 4, 0.5f));
    Transform* aim = GameObject::Create("Aim")->transform();
    aim->SetPosition(Vector3(0, 0, 100));
    Missile* m = MakeMissile(s, Vector3(0, 0, 1), 100, aim);
    Ref<GameObject> missile(m->gameObject());

    s.tw.Step(3);
    EXPECT_TRUE(missile);
    EXPECT_EQ(player->curHp, 50);
    EXPECT_GT(m->transform()->position().z, 15);
}

TEST(MissileTest, ExplodesWhereItIsWhenItsTargetIsDestroyed) {
    WeaponScene s;
    Transform* aim = GameObject::Create("Aim")->transform();
    aim->SetPosition(Vector3(0, 0, 100));
    Missile* m = MakeMissile(s, Vector3::zero, 10, aim);
    Ref<GameObject> missile(m->gameObject());
    s.tw.Step(5);
    ASSERT_TRUE(missile);
    EXPECT_EQ(s.Live("MissileTrail", m->transform()), 1u);

    engine::Destroy(aim->gameObject());
    s.tw.Step();  // the aim point goes at the end of this frame
    const Vector3 at = m->transform()->position();
    s.tw.Step();
    EXPECT_FALSE(missile);
    ASSERT_EQ(s.Live("Explosion", nullptr, false), 1u);
    for (const auto& e : s.effects->effects()) {
        if (e && e->Name() == "Explosion") {
            EXPECT_NEAR(Vector3::Distance(e->transform()->position(), at), 0, 1e-3f);
        }
    }
}

}  // namespace
}  // namespace weapons_test
