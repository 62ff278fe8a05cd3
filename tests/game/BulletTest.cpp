// Bullets, clusters and thrown objects: launch turns and homing by side, the speed-up near the
// player, the frozen direction after the target dies, contact rules, the three special kinds,
// the arc, and the bullet manager's clearing and pooling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "WeaponTestScene.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/Bullets.h"
#include "tests/support/NamedCase.h"

namespace weapons_test {
namespace {

using engine::Quaternion;

// Arms shots in a small weapon scene, then steps frames or hands over a contact, and compares
// direction, position, health and life with numbers worked out beforehand. The helpers put a shot
// under the bullet manager, SetTarget arms it, and it flies once SetIsGameStart(true) has been
// called. Most contact tests call OnCollisionEnter themselves with a built Collision, so they do
// not depend on physics finding the touch. Shots can be destroyed during a frame, so tests watch
// them through a Ref. Expected travel is speed times kDt, which must therefore equal the scene's
// frame time.
constexpr float kDt = 0.02f;

GameObject* MakeBulletObject(Transform* parent, const Vector3& at, const Quaternion& rotation) {
    GameObject* go = GameObject::Create("Bullet", parent);
    go->SetTag("Bullet");
    go->transform()->SetPositionAndRotation(at, rotation);
    go->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);
    // Without gravity the travel comes from the shot's own speed. The thrown-object test also
    // relies on this: gravity coming on is its sign that the arc is over.
    go->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    return go;
}

Bullet* MakeBullet(WeaponScene& s, const Vector3& at = Vector3::zero,
                   const Quaternion& rotation = Quaternion::identity) {
    // The shot becomes a child of the bullet manager, which is where ClearBullet's test counts
    // shots.
    return MakeBulletObject(s.bullets->transform(), at, rotation)->AddComponent<Bullet>();
}

// Compares axis by axis, so a failure names the axis that is off. The tolerance applies to each
// axis, not to the distance.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

// Shots aim at the character's targetP rather than at its root, so expected directions have to
// start from the same point.
Vector3 DirectionTo(const Transform* from, const Character* c) {
    return (c->targetP->position() - from->position()).normalized();
}

// Builds what physics would report for a touch: the part's collider and body with a single contact
// point. The part must already have its collider.
engine::Collision Contact(GameObject* part, const Vector3& point) {
    engine::Collision c(part->GetComponent<engine::Collider>(),
                        part->GetComponent<engine::Rigidbody>());
    engine::ContactPoint p;
    p.point = point;
    c.contacts.push_back(p);
    return c;
}

// Needs a character made with its default part; one made without it has no child of this name to
// find.
GameObject* PartOf(Character* c) {
    return c->transform()->Find("Part")->gameObject();
}

// ---- launch turn and homing ---------------------------------------------------------------

struct HomingCase : voltwing::testing::NamedCase {
    // The shot's layer, which tells its side: the player's cases use 11 and the enemy's use 10.
    int32_t layer;
    // Handed to SetTarget as the shot's kind: 1 is the spread shot, 2 the explosive one, 3 the
    // huge one.
    int32_t kind;
    // Separate from `homes`, since the two do not go together: a spread shot keeps its muzzle
    // direction at launch yet homes later, and a plain enemy shot does the reverse.
    bool turnsAtLaunch;
    bool homes;
};

class BulletHomingTest : public ::testing::TestWithParam<HomingCase> {};

TEST_P(BulletHomingTest, TurnsAtLaunchAndHomesByKindAndSide) {
    const HomingCase& c = GetParam();
    WeaponScene s;
    // Shots stand still until the fight has started, so the tests that need flight set this first.
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 20), Character::kEnemyLayer);
    // Placed facing sideways, away from the target.
    Bullet* b = MakeBullet(s, Vector3::zero, Quaternion::Euler(0, 90, 0));
    b->SetTarget(target, 5, -1, c.layer, "Bullet", 50, c.kind, false);

    const Vector3 launched = b->transform()->forward();
    if (c.turnsAtLaunch) {
        ExpectNear(launched, DirectionTo(b->transform(), target));
    } else {
        // A yaw of 90 degrees faces +x, so a shot that does not turn still points right.
        ExpectNear(launched, Vector3::right);
    }

    // The target jumps sideways after the launch, so a homing shot has to change direction in the
    // next frame and a plain one must not.
    target->transform()->SetPosition(Vector3(20, 0, 20));
    s.tw.Step();
    const Vector3 forward = b->transform()->forward();
    if (c.homes) {
        // Turned at the start of the frame, then moved along that direction.
        const Vector3 moved = b->transform()->position() - forward * (5 * kDt);
        // Taking back one frame's travel, 5 x 0.02 = 0.1, gives the place the shot turned at.
        // Measuring from its new place would give a slightly different direction.
        ExpectNear(forward, (target->targetP->position() - moved).normalized());
    } else {
        ExpectNear(forward, launched);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BulletHomingTest,
                         ::testing::Values(HomingCase{"PlayerPlainShot", 11, 0, true, true},
                                           HomingCase{"PlayerSpreadShot", 11, 1, false, true},
                                           HomingCase{"PlayerExplosiveShot", 11, 2, false, true},
                                           HomingCase{"PlayerHugeShot", 11, 3, true, true},
                                           HomingCase{"EnemyShot", 10, 0, true, false},
                                           HomingCase{"BossShot", 10, -1, false, false}),
                         voltwing::testing::CaseName());

// ---- speed-up near the player --------------------------------------------------------------

struct SpeedCase : voltwing::testing::NamedCase {
    // The speed near the player, and at every distance when maxSpeed is not above it.
    float minSpeed;
    float maxSpeed;
    float distance;  // from the player
    // The speed rises evenly from minSpeed at 5 units to maxSpeed at 25. For 5 and 15 at distance
    // 24.5 that is 5 + 10 x (24.5 - 5) / 20 = 14.75.
    float expected;
};

class BulletSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(BulletSpeedTest, FliesFasterFartherFromThePlayer) {
    const SpeedCase& c = GetParam();
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    // The player stands to the side of the line of flight, so one frame of travel barely changes
    // the distance being tested.
    s.SetPlayer(Vector3(-c.distance, 0, 0));
    Character* target = MakeCharacter("Target", Vector3(0, 0, 1000), Character::kPlayerLayer);
    // Faces +z, and kind -1 neither turns nor homes, so the whole step shows up in z.
    Bullet* b = MakeBullet(s);
    b->SetTarget(target, c.minSpeed, c.maxSpeed, 10, "Bullet1", 50, -1, false);

    s.tw.Step();
    // The closest speeds told apart differ by 0.25, or 0.005 units in one frame, well above the
    // tolerance.
    EXPECT_NEAR(b->transform()->position().z, c.expected * kDt, 1e-4f);
}

// Pairs on both sides of 5 and 25 catch a wrong clamp at either end. A maxSpeed of -1 or 2 lies
// below the base speed of 5, and must not slow the shot or reverse it.
INSTANTIATE_TEST_SUITE_P(Distances, BulletSpeedTest,
                         ::testing::Values(SpeedCase{"FarAtFullSpeed", 5, 15, 30, 15},
                                           SpeedCase{"HalfWay", 5, 15, 15, 10},
                                           SpeedCase{"CloseAtBaseSpeed", 5, 15, 3, 5},
                                           SpeedCase{"JustInsideTheNearEnd", 5, 15, 4.95f, 5},
                                           SpeedCase{"JustPastTheNearEnd", 5, 15, 5.5f, 5.25f},
                                           SpeedCase{"JustShortOfTheFarEnd", 5, 15, 24.5f, 14.75f},
                                           SpeedCase{"JustPastTheFarEnd", 5, 15, 25.5f, 15},
                                           SpeedCase{"BeyondTheFarEnd", 5, 15, 26.5f, 15},
                                           SpeedCase{"NoFarSpeed", 5, -1, 30, 5},
                                           SpeedCase{"FarSpeedBelowBase", 5, 2, 30, 5}),
                         voltwing::testing::CaseName());

// ---- frozen direction ----------------------------------------------------------------------

TEST(BulletFlightTest, KeepsItsLastDirectionOnceTheTargetDies) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(5, 0, 10), Character::kEnemyLayer);
    Bullet* b = MakeBullet(s);
    b->SetTarget(target, 5, -1, 11, "Bullet", 50, 0, false);
    // One homing frame first, so the direction to be frozen is one the shot took in flight.
    s.tw.Step();
    const Vector3 forward = b->transform()->forward();
    const Vector3 angles = b->transform()->localEulerAngles();

    // The flag is set by hand, so the target counts as dead while its object still exists. Moving
    // it afterwards would drag the shot's direction along if homing went on.
    target->isDied = true;
    target->transform()->SetPosition(Vector3(-30, 0, 10));
    Vector3 before = b->transform()->position();
    s.tw.Step();
    EXPECT_TRUE(b->isDied);
    // The shot has to store its direction in the frame it notices the death, as this is what it
    // flies by from then on.
    ExpectNear(b->lastforward, forward);
    ExpectNear(b->transform()->forward(), forward);
    ExpectNear(b->transform()->localEulerAngles(), angles, 1e-2f);
    // While the dead target still exists the bullet advances by both steps.
    ExpectNear(b->transform()->position() - before, forward * ((5 + 5) * kDt));

    // With the object gone the shot covers a single step, 5 x 0.02 = 0.1, where the frame before
    // covered 0.2.
    engine::DestroyImmediate(target->gameObject());
    before = b->transform()->position();
    s.tw.Step();
    ExpectNear(b->transform()->position() - before, forward * (5 * kDt));
}

struct StillCase : voltwing::testing::NamedCase {
    // When false the shot is armed and its target is alive, yet it must not move.
    bool started;
    bool withTarget;
};

class BulletStillTest : public ::testing::TestWithParam<StillCase> {};

TEST_P(BulletStillTest, StandsStillButAgesOut) {
    const StillCase& c = GetParam();
    WeaponScene s;
    s.gm->SetIsGameStart(c.started);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 10), Character::kEnemyLayer);
    Bullet* b = MakeBullet(s);
    // The shot is destroyed during the later steps, so it is read through this reference and not
    // through `b`.
    Ref<GameObject> bullet(b->gameObject());
    b->SetTarget(c.withTarget ? target : nullptr, 5, -1, 11, "Bullet", 50, 0, false);
    // Arming without a target shows no body effect.
    EXPECT_EQ(s.Live("Bullet", b->transform()), c.withTarget ? 1u : 0u);

    // A life is 3 s: at 2.9 s the shot is still there, and at 3.1 s it is gone, although it never
    // moved.
    s.tw.StepSeconds(2.9f);
    ASSERT_TRUE(bullet);
    ExpectNear(bullet->transform()->position(), Vector3::zero);
    s.tw.StepSeconds(0.2f);
    EXPECT_FALSE(bullet);
}

INSTANTIATE_TEST_SUITE_P(Cases, BulletStillTest,
                         ::testing::Values(StillCase{"BeforeTheFightStarts", false, true},
                                           StillCase{"WithoutATarget", true, false}),
                         voltwing::testing::CaseName());

// ---- contacts ------------------------------------------------------------------------------

struct ContactCase : voltwing::testing::NamedCase {
    // Goes to the whole character, while the tag below is set on the part that is touched.
    int32_t otherLayer;
    const char* otherTag;
    // True when the touch must cost health and use the shot up.
    bool counts;
};

class BulletContactTest : public ::testing::TestWithParam<ContactCase> {};

TEST_P(BulletContactTest, StrikesOnlyTheOtherSide) {
    const ContactCase& c = GetParam();
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 10), Character::kEnemyLayer);
    Character* other = MakeCharacter("Other", Vector3(0, 0, 3), c.otherLayer);
    PartOf(other)->SetTag(c.otherTag);
    Bullet* b = MakeBullet(s);
    Ref<GameObject> bullet(b->gameObject());
    b->SetTarget(target, 5, -1, 11, "Bullet", 30, 0, false);

    b->OnCollisionEnter(Contact(PartOf(other), Vector3(0, 0.5f, 2.5f)));
    s.tw.Step();
    // Characters here start with 50 health, so a counted hit of 30 leaves 20.
    EXPECT_EQ(other->curHp, c.counts ? 20 : 50);
    EXPECT_EQ(static_cast<bool>(bullet), !c.counts);
    if (!c.counts) {
        EXPECT_FALSE(b->isUsed) << "still armed for the next contact";
        // A touch that did not count must leave the shot able to strike. The second contact proves
        // it by doing full damage and ending the shot.
        b->OnCollisionEnter(Contact(PartOf(target), Vector3(0, 0.5f, 9.5f)));
        s.tw.Step();
        EXPECT_EQ(target->curHp, 20);
        EXPECT_FALSE(bullet);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Others, BulletContactTest,
    ::testing::Values(ContactCase{"AnEnemy", Character::kEnemyLayer, "Enemy", true},
                      ContactCase{"ItsOwnSide", Character::kPlayerLayer, "Player", false},
                      ContactCase{"AnotherBullet", 10, "Bullet", false}),
    voltwing::testing::CaseName());

// With its target dead a shot outlives its hit, so being destroyed cannot be what stops a second
// one. The shot has to remember that it is used: the first enemy falls from 50 to 20 and the
// second keeps its 50.
TEST(BulletContactTest, OneContactOnlyEvenWhenTheTargetIsDead) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 10), Character::kEnemyLayer);
    Character* first = MakeCharacter("First", Vector3(0, 0, 3), Character::kEnemyLayer);
    Character* second = MakeCharacter("Second", Vector3(0, 0, 6), Character::kEnemyLayer);
    Bullet* b = MakeBullet(s);
    Ref<GameObject> bullet(b->gameObject());
    b->SetTarget(target, 5, -1, 11, "Bullet", 30, 0, false);
    target->isDied = true;

    b->OnCollisionEnter(Contact(PartOf(first), Vector3(0, 0.5f, 2.5f)));
    s.tw.Step();
    EXPECT_EQ(first->curHp, 20);
    ASSERT_TRUE(bullet) << "a bullet whose target is dead is not destroyed by its hit";
    b->OnCollisionEnter(Contact(PartOf(second), Vector3(0, 0.5f, 5.5f)));
    EXPECT_EQ(second->curHp, 50);
}

TEST(BulletContactTest, AHitOnTheLivingTargetModifiesTheBodyEffect) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 10), Character::kEnemyLayer);
    Bullet* b = MakeBullet(s);
    b->SetTarget(target, 5, -1, 11, "Bullet", 30, 0, false);
    // Fetched before the hit, while the shot that carries the effect still exists.
    CountingEffect* body = s.On("Bullet", b->transform());
    ASSERT_NE(body, nullptr);
    b->OnCollisionEnter(Contact(PartOf(target), Vector3(0, 0.5f, 9.5f)));
    EXPECT_EQ(body->modified, 1);
}

TEST(BulletContactTest, AnEnemyShotOnThePlayerShakesTheCamera) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Player* player = s.SetPlayer(Vector3(0, 0, 0));
    Bullet* b = MakeBullet(s, Vector3(0, 0, 10));
    b->SetTarget(player, 5, 5, 10, "Bullet1", 20, 0, false);
    s.tw.Step();  // the camera manager takes its impulse source before its first frame
    // Compared as a difference, so shakes counted before the hit do not matter.
    const size_t before = s.Shakes();

    b->OnCollisionEnter(Contact(PartOf(player), Vector3(0, 0.5f, 0.5f)));
    EXPECT_EQ(s.Shakes(), before + 1);
    // The hit itself still lands: 50 - 20 = 30.
    EXPECT_EQ(player->curHp, 30);
}

// ---- special kinds -------------------------------------------------------------------------

TEST(BulletKindTest, AHugeShotIsBiggerAndDoublesItsDamage) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 10), Character::kEnemyLayer);
    // Raised from 50, as a doubled hit of 100 would otherwise take all the health and the exact
    // loss could not be read.
    target->HP = target->curHp = 500;
    Bullet* b = MakeBullet(s);
    b->SetTarget(target, 5, -1, 11, "Bullet", 50, 3, false);

    // Doubled when the shot is armed, not when it strikes: 50 becomes 100 here, and the hit below
    // takes 500 down to 400.
    EXPECT_EQ(b->damage, 100);
    ExpectNear(b->transform()->localScale(), Vector3(3, 3, 3));
    // The huge body replaces the normal one, so the two must not show together.
    EXPECT_EQ(s.Live("Bullet", b->transform()), 0u);
    CountingEffect* body = s.On("Bullet_Huge", b->transform());
    ASSERT_NE(body, nullptr);

    b->OnCollisionEnter(Contact(PartOf(target), Vector3(0, 0.5f, 9.5f)));
    EXPECT_EQ(target->curHp, 400);
    EXPECT_EQ(body->modified, 1) << "the huge body plays its hit like every other body";
}

TEST(BulletKindTest, AnExplosiveShotDamagesEveryEnemyColliderAroundTheHit) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    const Vector3 at(0, 0, 10);
    Character* struck = MakeCharacter("Struck", at, Character::kEnemyLayer);
    struck->HP = struck->curHp = 500;
    Character* near = MakeCharacter("Near", at + Vector3(1.5f, 0, 0), Character::kEnemyLayer);
    Character* twoParts =
        MakeCharacter("TwoParts", at + Vector3(-1.5f, 0, 0), Character::kEnemyLayer);
    // Raised to 100 so that two blasts of 25 leave 50 and can be told apart from one, which would
    // leave 75.
    twoParts->HP = twoParts->curHp = 100;
    AddPart(twoParts, Vector3(0, 1.2f, 0), Vector3(0.5f, 0.5f, 0.5f));
    // Five units away and out of the blast, while the others stand 1.5 from the centre.
    Character* far = MakeCharacter("Far", at + Vector3(5, 0, 0), Character::kEnemyLayer);
    Character* dead = MakeCharacter("Dead", at + Vector3(0, 0, 1.5f), Character::kEnemyLayer);
    dead->isDied = true;
    Character* player = MakeCharacter("Player", at + Vector3(0, 0, -1.5f), Character::kPlayerLayer);

    // The shot itself waits at z = 5. The blast is centred on the hit, or the neighbours around z
    // = 10 would not be reached.
    Bullet* b = MakeBullet(s, Vector3(0, 0.5f, 5));
    b->SetTarget(struck, 5, -1, 11, "Bullet", 50, 2, false);
    b->OnCollisionEnter(Contact(PartOf(struck), at + Vector3(0, 0.5f, -0.5f)));

    // The struck enemy loses the shot's 50 and no blast on top. Its neighbour loses 25, which
    // leaves 25 of its 50.
    EXPECT_EQ(struck->curHp, 450) << "the bullet's damage only: its own collider is spared";
    EXPECT_EQ(near->curHp, 25);
    EXPECT_EQ(twoParts->curHp, 50) << "once per collider in range";
    EXPECT_EQ(far->curHp, 50);
    EXPECT_EQ(dead->curHp, 50);
    EXPECT_EQ(player->curHp, 50) << "the blast looks at the enemy layer only";
    EXPECT_EQ(s.Live("Explosion", PartOf(struck)->transform(), false), 1u);
}

// ---- thrown objects -----------------------------------------------------------------------

TEST(BulletArcTest, BezierPointIsTheQuadraticBlend) {
    // The blend is (1-t)^2 a + 2t(1-t) c + t^2 e. At t = 0.25 the weights of c and e are 0.375 and
    // 0.0625, so y = 3.75 and z = 3.75 + 1.25 = 5. With t at 0 and 1 the curve has to meet its
    // ends exactly.
    const Vector3 a(0, 0, 0), c(0, 10, 10), e(0, 0, 20);
    ExpectNear(Bullet::GetBezierPoint(0, a, c, e), a);
    ExpectNear(Bullet::GetBezierPoint(1, a, c, e), e);
    ExpectNear(Bullet::GetBezierPoint(0.5f, a, c, e), Vector3(0, 5, 10));
    ExpectNear(Bullet::GetBezierPoint(0.25f, a, c, e), Vector3(0, 3.75f, 5));
}

TEST(BulletArcTest, AThrownObjectArcsOntoItsTargetThenDrops) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    // No part to strike: the object lands and drops instead of ending on a contact.
    Character* target = MakeCharacter("Target", Vector3(0, 0, 20), Character::kPlayerLayer, false);
    Bullet* b = MakeBullet(s, Vector3(0, 0, 0));
    // Called before SetTarget, which then lays out an arc for this shot instead of a straight
    // flight.
    b->SetExtra();
    b->SetTarget(target, 5, 10, 10, "Bullet1", 50, 0, false);

    // Halfway between start and target and 10 up. A quadratic arc reaches half its control point's
    // height, so the top lies at y = 5.
    ExpectNear(b->bezierControlPoint, Vector3(0, 10, 10));
    // The points start at t = 0.01 and not at the start itself, so point i lies at t = (i + 1) /
    // 100 and the last one is exactly the target.
    ASSERT_EQ(b->_path.size(), 100u);
    ExpectNear(b->_path.front(),
               Bullet::GetBezierPoint(0.01f, b->startPoint, b->bezierControlPoint, b->endPoint));
    ExpectNear(b->_path.back(), Vector3(0, 0, 20));
    EXPECT_EQ(s.Live("Bullet1", b->transform()), 0u) << "a thrown object has no body effect";

    // Watched through a reference so the loop ends if the object is destroyed early. The assertion
    // after the loop then reports it.
    Ref<engine::Rigidbody> body(b->GetComponent<engine::Rigidbody>());
    float elapsed = 0;
    bool sawTop = false;
    // Gravity coming on marks the end of the arc. The limit of 2 s stops the loop when that never
    // happens.
    while (body && !body->useGravity() && elapsed < 2) {
        s.tw.Step();
        elapsed += kDt;
        // A little below the top at y = 5, because a frame need not fall exactly on it. A straight
        // flight would stay at y = 0.
        sawTop = sawTop || b->transform()->position().y > 4.5f;
    }
    ASSERT_TRUE(body);
    // The arc takes 0.8 s, or 40 frames. One frame of slack allows for rounding in either count.
    EXPECT_NEAR(elapsed, 0.8f, kDt + 1e-4f);
    EXPECT_TRUE(sawTop) << "along the arc, not straight";
    ExpectNear(b->transform()->position(), Vector3(0, 0, 20), 0.05f);
    // At the landing the flight speed is gone and the object moves straight down; its constraints
    // are lifted so that physics can take over.
    ExpectNear(body->velocity(), Vector3(0, -10, 0));
    EXPECT_EQ(body->constraints(), engine::RigidbodyConstraints::None);
}

// ---- clusters ------------------------------------------------------------------------------

TEST(BulletsTest, AClusterArmsItsChildrenAndFliesAsAWhole) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 20), Character::kPlayerLayer);
    GameObject* cluster = GameObject::Create("Cluster", s.bullets->transform());
    Ref<GameObject> alive(cluster);
    std::vector<Bullet*> children;
    const Vector3 offsets[] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}};
    // The children must exist before SetTarget runs on the cluster, since they are expected to be
    // armed as soon as it returns. The cluster stands unturned at the origin, so these world
    // places are also their local ones.
    for (const Vector3& o : offsets) {
        GameObject* child = MakeBulletObject(cluster->transform(), o, Quaternion::identity);
        children.push_back(child->AddComponent<Bullet>());
    }
    auto* bullets = cluster->AddComponent<Bullets>();
    bullets->SetTarget(target, 5, -1, 10, "Bullet1", 30, 0);

    const Vector3 forward = cluster->transform()->forward();
    ExpectNear(forward, DirectionTo(cluster->transform(), target));
    EXPECT_EQ(cluster->layer(), 10);
    for (Bullet* child : children) {
        // Marks a child that is carried by its cluster, so it does not move or age on its own.
        EXPECT_TRUE(child->ispoly);
        // The cluster was given "Bullet1", but its children show "Bullet2".
        EXPECT_EQ(child->effectName, "Bullet2");
        EXPECT_EQ(child->damage, 30);
        EXPECT_EQ(child->maxSpeed, -1);
        EXPECT_EQ(child->gameObject()->layer(), 10);
        EXPECT_EQ(child->target.Get(), target);
        EXPECT_EQ(s.Live("Bullet2", child->transform()), 1u);
    }

    // The cluster turned towards the target at launch. Moving the target now shows that it does
    // not home.
    target->transform()->SetPosition(Vector3(30, 0, 20));
    const Vector3 start = cluster->transform()->position();
    s.tw.Step(10);
    ExpectNear(cluster->transform()->forward(), forward);
    // Ten frames of 5 x 0.02 make 1 unit. If the children also flew by themselves, their local
    // places in the loop below would drift.
    ExpectNear(cluster->transform()->position() - start, forward * (5 * kDt * 10));
    for (size_t i = 0; i < children.size(); ++i) {
        ExpectNear(children[i]->transform()->localPosition(), offsets[i]);
        EXPECT_FLOAT_EQ(children[i]->lifeTime, 3) << "children do not age by themselves";
    }
    // These 3 s come on top of the 0.2 s already flown, so the cluster's life has run out, and its
    // children go with it.
    s.tw.StepSeconds(3);
    EXPECT_FALSE(alive);
}

// ---- a ring shot's idle cluster half -------------------------------------------------------

// The boss's shot: one object carrying a bullet (fired in rings) and an unarmed cluster of no
// children (its aimed-shot half), each with its own life.
struct RingShot {
    Bullet* bullet;
    Bullets* cluster;
};

RingShot MakeRingShot(WeaponScene& s, float bulletLife, float clusterLife) {
    GameObject* go = MakeBulletObject(s.bullets->transform(), Vector3::zero, Quaternion::identity);
    RingShot shot{go->AddComponent<Bullet>(), go->AddComponent<Bullets>()};
    // Set before the bullet is armed, since arming is what puts the cluster to rest and both lives
    // count from there.
    shot.bullet->lifeTime = bulletLife;
    shot.cluster->lifeTime = clusterLife;
    return shot;
}

// How many frames of kDt a life lasts, counted down as the behaviours do.
int32_t FramesOf(float life) {
    int32_t frames = 0;
    for (; life > 0; life -= kDt) ++frames;
    return frames;
}

// Repeats the same subtraction in the same order, so the result can be compared for exact
// equality. 6 - 5 x 0.02 worked out in one go could differ in the last bit.
float AgedBy(float life, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) life -= kDt;
    return life;
}

struct RestCase : voltwing::testing::NamedCase {
    float bulletLife;
    float clusterLife;
};

class RingShotRestTest : public ::testing::TestWithParam<RestCase> {};

TEST_P(RingShotRestTest, TheIdleClusterRestsAndTheShotEndsOnTheSameFrame) {
    const RestCase& c = GetParam();
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 50), Character::kPlayerLayer);
    RingShot shot = MakeRingShot(s, c.bulletLife, c.clusterLife);
    Ref<GameObject> alive(shot.bullet->gameObject());
    // Arming the bullet half switches the idle cluster off within the call.
    shot.bullet->SetTarget(target, 5, -1, 10, "Bullet1", 20, -1, false);
    EXPECT_FALSE(shot.cluster->enabled());

    // A resting cluster no longer counts its life down, yet the shot has to end as if it did, so
    // the shorter life decides. With 1 s and 0.5 s that is about 25 frames, not 50.
    const int32_t frames = std::min(FramesOf(c.bulletLife), FramesOf(c.clusterLife));
    s.tw.Step(frames - 1);
    // Still alive one frame before the end, then gone on the next, so ending a frame early fails
    // as well as ending late.
    ASSERT_TRUE(alive);
    s.tw.Step();
    EXPECT_FALSE(alive);
}

INSTANTIATE_TEST_SUITE_P(Lives, RingShotRestTest,
                         ::testing::Values(RestCase{"TheSameLife", 1, 1},
                                           RestCase{"TheClusterOutlivesTheBullet", 0.5f, 1},
                                           RestCase{"TheClusterEndsFirst", 1, 0.5f},
                                           RestCase{"AClusterWithNoLifeLeft", 1, -1}),
                         voltwing::testing::CaseName());

// The three events that must switch a resting cluster back on.
enum class Rouse { PooledEnd, ArmedAsTheAimedShot, BulletSwitchedOff };

struct RouseCase : voltwing::testing::NamedCase {
    Rouse how;
};

class RingShotRouseTest : public ::testing::TestWithParam<RouseCase> {};

TEST_P(RingShotRouseTest, TheClusterWakesWithTheLifeItWouldHaveLeft) {
    const RouseCase& c = GetParam();
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 50), Character::kPlayerLayer);
    RingShot shot = MakeRingShot(s, 6, 6);
    shot.bullet->SetTarget(target, 5, -1, 10, "Bullet1", 20, -1, false);
    // Five frames of rest, about 0.1 s, that the cluster has to make up for when it wakes.
    s.tw.Step(5);
    ASSERT_FALSE(shot.cluster->enabled());

    switch (c.how) {
        case Rouse::PooledEnd:
            // This puts the bullet's own life back to its default, so the cluster's remaining life
            // must not be taken from the bullet after that.
            shot.bullet->EndBulletLife();
            break;
        case Rouse::ArmedAsTheAimedShot:
            shot.cluster->SetTarget(target, 5, -1, 10, "Bullet1", 20, -1);
            break;
        case Rouse::BulletSwitchedOff:
            shot.bullet->SetEnabled(false);
            break;
    }
    // Checked with no frame in between: the cluster has to wake inside the call that rouses it.
    EXPECT_TRUE(shot.cluster->enabled());
    // About 5.9 s. Waking with the full 6 would let a shot outlive its time by as long as it had
    // rested.
    EXPECT_EQ(shot.cluster->lifeTime, AgedBy(6, 5));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RingShotRouseTest,
    ::testing::Values(RouseCase{"PooledEnd", Rouse::PooledEnd},
                      RouseCase{"ArmedAsTheAimedShot", Rouse::ArmedAsTheAimedShot},
                      RouseCase{"BulletSwitchedOff", Rouse::BulletSwitchedOff}),
    voltwing::testing::CaseName());

// Fired as the aimed shot, the same object is a cluster of one: its own bullet rides in it.
TEST(RingShotTest, AsTheAimedShotItShowsItsBodyStrikesOnceAndIsGone) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 4), Character::kPlayerLayer);
    // More than one hit's worth, so a second hit would show as 60 instead of 80.
    target->HP = target->curHp = 100;
    RingShot shot = MakeRingShot(s, 6, 6);
    Ref<GameObject> alive(shot.bullet->gameObject());
    // Here the cluster half is armed, not the bullet, and it must arm the bullet on its own object
    // as it would a child.
    shot.cluster->SetTarget(target, 10, -1, 10, "Bullet1", 20, -1);
    EXPECT_TRUE(shot.cluster->enabled());
    EXPECT_TRUE(shot.bullet->ispoly) << "the cluster flies it";
    EXPECT_EQ(s.Live("Bullet2", shot.bullet->transform()), 1u) << "its body shows";
    CountingEffect* body = s.On("Bullet2", shot.bullet->transform());
    ASSERT_NE(body, nullptr);

    // No contact is built by hand: at speed 10 the shot covers the 4 units in about 0.4 s and
    // physics finds the touch. The rest of the second leaves time for a second hit, which must not
    // come.
    s.tw.StepSeconds(1);
    EXPECT_EQ(target->curHp, 80);
    EXPECT_EQ(body->modified, 1) << "the body plays its hit";
    EXPECT_FALSE(alive) << "gone after its hit";
}

TEST(RingShotTest, AnArmedOrFrozenClusterKeepsRunning) {
    WeaponScene s;
    s.gm->SetIsGameStart(true);
    Character* target = MakeCharacter("Target", Vector3(0, 0, 50), Character::kPlayerLayer);
    RingShot armed = MakeRingShot(s, 6, 6);
    // Set directly, so the cluster already has a target when the bullet half is armed. Putting it
    // to rest would stop a cluster that has work to do.
    armed.cluster->target = Ref<Character>(target);
    armed.bullet->SetTarget(target, 5, -1, 10, "Bullet1", 20, -1, false);
    EXPECT_TRUE(armed.cluster->enabled());
    RingShot frozen = MakeRingShot(s, 6, 6);
    // A cluster whose target has died still flies on in its last direction, so it has to keep
    // running although it holds no target.
    frozen.cluster->isDied = true;
    frozen.bullet->SetTarget(target, 5, -1, 10, "Bullet1", 20, -1, false);
    EXPECT_TRUE(frozen.cluster->enabled());
}

// ---- the bullet manager --------------------------------------------------------------------

TEST(BulletManagerTest, ClearBulletDestroysEveryShot) {
    WeaponScene s;
    for (int i = 0; i < 4; ++i) MakeBullet(s, Vector3(static_cast<float>(i), 0, 0));
    ASSERT_EQ(s.bullets->transform()->childCount(), 4);
    s.bullets->ClearBullet();
    // The children are counted after a frame, which lets destruction that waits for the frame's
    // end take place.
    s.tw.Step();
    EXPECT_EQ(s.bullets->transform()->childCount(), 0);
}

TEST(BulletManagerTest, PooledBulletsAreReusedAfterTheirEnd) {
    WeaponScene s;
    GameObject* tpl = GameObject::CreateTemplate("PooledBullet");
    tpl->AddComponent<Bullet>();
    Transform* muzzle = GameObject::Create("Muzzle")->transform();
    muzzle->SetPositionAndRotation(Vector3(1, 2, 3), Quaternion::Euler(0, 90, 0));
    Character* target = MakeCharacter("Target", Vector3(0, 0, 20), Character::kEnemyLayer);

    GameObject* first = s.bullets->CreateBullet(tpl, muzzle, "Prefabs/Bullet");
    GameObject* second = s.bullets->CreateBullet(tpl, muzzle, "Prefabs/Bullet");
    ASSERT_NE(first, nullptr);
    // The first shot is still in use, so the pool has to make a second one rather than hand it out
    // twice.
    ASSERT_NE(first, second);
    EXPECT_EQ(first->transform()->parent(), s.bullets->transform());
    ExpectNear(first->transform()->position(), Vector3(1, 2, 3));

    auto* b = first->GetComponent<Bullet>();
    // Gives the fields values other than those they are reset to, so the checks after
    // EndBulletLife can tell a reset from a field never touched.
    b->SetTarget(target, 5, 9, 11, "Bullet", 40, 2, false);
    b->isUsed = true;
    b->lifeTime = 1;
    b->EndBulletLife();
    EXPECT_FALSE(first->activeSelf());
    // A target or a used mark left over would make the next shot from the pool chase the old enemy
    // or strike nothing.
    EXPECT_FALSE(b->target);
    EXPECT_FALSE(b->isUsed);
    EXPECT_EQ(b->maxSpeed, -1);
    EXPECT_EQ(b->lifeTime, 3);
    // Kind and damage survive the pool, so a reused shot carries old values until SetTarget arms
    // it again.
    EXPECT_EQ(b->effectIndex, 2) << "left as it was";
    EXPECT_EQ(b->damage, 40) << "left as it was";

    muzzle->SetPosition(Vector3(-4, 0, 0));
    GameObject* third = s.bullets->CreateBullet(tpl, muzzle, "Prefabs/Bullet");
    // The ended shot comes back, switched on and moved to the muzzle's new place. The manager
    // still has two children, so no third object was made.
    EXPECT_EQ(third, first);
    EXPECT_TRUE(third->activeSelf());
    ExpectNear(third->transform()->position(), Vector3(-4, 0, 0));
    EXPECT_EQ(s.bullets->transform()->childCount(), 2);
}

TEST(BulletManagerTest, PooledCreationStopsQuietlyOnceTheRegistryHasEnded) {
    WeaponScene s;
    GameObject* tpl = GameObject::CreateTemplate("PooledBullet");
    tpl->AddComponent<Bullet>();
    Transform* muzzle = GameObject::Create("Muzzle")->transform();
    GameObject* made = s.bullets->CreateBullet(tpl, muzzle, "Prefabs/Bullet");
    ASSERT_NE(made, nullptr);
    GameObject* registry = GameObject::Find("ComponentManager");
    ASSERT_NE(registry, nullptr);
    // Destroyed at once rather than at the end of a frame, so the calls below already run without
    // the registry.
    engine::DestroyImmediate(registry);

    s.bullets->ClearItem(made);  // its pool went with the registry: only deactivated
    EXPECT_FALSE(made->activeSelf());
    // Creation answers with null here instead of failing, so a caller has to check the result
    // before arming it.
    EXPECT_EQ(s.bullets->CreateBullet(tpl, muzzle, "Prefabs/Bullet"), nullptr);
}

}  // namespace
}  // namespace weapons_test
