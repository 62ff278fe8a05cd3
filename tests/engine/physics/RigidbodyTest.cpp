/*
 * Checks how bodies react to forces, torque, gravity, frozen axes, sleep, direct moves and
 * copying. Each test makes a world with the fixed step below, sets up a body, advances by steps or
 * seconds, and then reads the result from the body or its transform. Inputs such as forces and
 * moves act only when a step runs, so the order of setting, stepping and reading matters
 * throughout.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestUtil.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

using physics_test::MakeBox;
using physics_test::MakeSphere;

// Frames of exactly one fixed step each.
constexpr float kStep = 0.02f;

// Gravity and angular drag are off so that the motion comes from what the test applies. A test
// that needs gravity turns it on again.
Rigidbody* FreeBody(const Vector3& at, float mass = 1) {
    GameObject* go = MakeSphere("body", at, 0.5f);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    rb->SetUseGravity(false);
    rb->SetAngularDrag(0);
    return rb;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct ForceCase : voltwing::testing::NamedCase {
    ForceMode mode;
    float mass;
    Vector3 force;
    // The velocity after one step from rest, which equals the change because the body starts with
    // none.
    Vector3 expectedDv;
};

class ForceModes : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityByTheirRuleInOneStep) {
    const ForceCase& c = GetParam();
    testing::TestWorld tw(kStep);
    Rigidbody* rb = FreeBody({0, 0, 0}, c.mass);
    // Runs once before the push, so the body is already being simulated when the force arrives.
    tw.Step();
    rb->AddForce(c.force, c.mode);
    tw.Step();
    ExpectNear(rb->velocity(), c.expectedDv);
    tw.Step();  // applied once, not every step
    ExpectNear(rb->velocity(), c.expectedDv);
    // The velocity changes before the body is moved, so both steps since the push run at full
    // speed. In the first case x is 2 * 0.04 = 0.08.
    ExpectNear(rb->transform()->position(), c.expectedDv * (2 * kStep));
}

// Force is scaled by time and divided by mass: 100 * 0.02 / 1 = 2, and 0.5 for mass 4.
// Acceleration leaves mass out, so 100 * 0.02 is 2 even at mass 4. Impulse leaves time out, so 4 /
// 2 = 2. VelocityChange uses neither, so 3 stays 3 at mass 5.
INSTANTIATE_TEST_SUITE_P(
    Physics, ForceModes,
    ::testing::Values(
        ForceCase{"Force", ForceMode::Force, 1, {100, 100, -500}, {2, 2, -10}},
        ForceCase{"ForceOnHeavierBody", ForceMode::Force, 4, {100, 100, -500}, {0.5f, 0.5f, -2.5f}},
        ForceCase{"Acceleration", ForceMode::Acceleration, 4, {100, 0, 0}, {2, 0, 0}},
        ForceCase{"Impulse", ForceMode::Impulse, 2, {4, 0, 0}, {2, 0, 0}},
        ForceCase{"VelocityChange", ForceMode::VelocityChange, 5, {0, 3, 0}, {0, 3, 0}}),
    voltwing::testing::CaseName());

TEST(Rigidbody, TorqueSpinsTheBodyAboutItsAxis) {
    testing::TestWorld tw(kStep);
    Rigidbody* rb = FreeBody({0, 0, 0});
    rb->AddTorque({0, 10, 0});
    tw.Step();
    Vector3 w = rb->angularVelocity();
    // The bound is loose on purpose: the test fixes the axis and sign of the spin, not the exact
    // inertia.
    EXPECT_GT(w.y, 0.5f);
    EXPECT_NEAR(w.x, 0, 1e-5f);
    EXPECT_NEAR(w.z, 0, 1e-5f);
    tw.Step(10);
    // Positive spin about up turns forward towards right, as AngleAxis does.
    Vector3 f = rb->transform()->forward();
    EXPECT_GT(f.x, 0.05f);
    EXPECT_NEAR(f.y, 0, 1e-4f);
}

TEST(Rigidbody, KinematicBodyFollowsItsTransformThenFallsWhenReleased) {
    testing::TestWorld tw(kStep);
    GameObject* go = MakeSphere("rag", {0, 10, 0}, 0.5f);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    // The push must be dropped, not stored, or it would throw the body upwards on release and
    // spoil the fall checked below.
    rb->AddForce({0, 1000, 0});  // ignored while kinematic
    tw.StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(go->transform()->position().y, 10);
    EXPECT_FALSE(rb->IsSleeping());

    rb->SetIsKinematic(false);
    tw.StepSeconds(1.0f);
    // About half g t^2 after one second.
    EXPECT_NEAR(go->transform()->position().y, 10 - 0.5f * 9.81f, 0.25f);
    EXPECT_LT(rb->velocity().y, -9);
}

TEST(Rigidbody, GravityFlagAndWorldGravity) {
    testing::TestWorld tw(kStep);
    EXPECT_EQ(Physics::gravity(), Vector3(0, -9.81f, 0));
    Rigidbody* floating = FreeBody({0, 0, 0});
    Rigidbody* falling = FreeBody({5, 0, 0});
    falling->SetUseGravity(true);
    // Replaces the default pull instead of adding to it, which is why the falling body must end
    // with no speed along y.
    Physics::SetGravity({0, 0, -2});
    tw.StepSeconds(1);
    ExpectNear(floating->transform()->position(), {0, 0, 0});
    EXPECT_NEAR(falling->velocity().z, -2, 0.05f);
    EXPECT_NEAR(falling->velocity().y, 0, 1e-4f);
}

struct ConstraintCase : voltwing::testing::NamedCase {
    RigidbodyConstraints constraints;
    Vector3 velocity;
    Vector3 spin;
    Vector3 expectedMove;  // 1 where the body may move
    bool mayTurn;
};

class Constraints : public ::testing::TestWithParam<ConstraintCase> {};

TEST_P(Constraints, HoldTheFrozenAxes) {
    const ConstraintCase& c = GetParam();
    testing::TestWorld tw(kStep);
    Rigidbody* rb = FreeBody({0, 0, 0});
    // Gravity gives y something to do even where the starting velocity has none. In half a second
    // a free body drops about 1.2 and moves 0.5 at speed 1, both well past the 0.1 limit below.
    rb->SetUseGravity(true);
    rb->SetConstraints(c.constraints);
    rb->SetVelocity(c.velocity);
    rb->SetAngularVelocity(c.spin);
    tw.StepSeconds(0.5f);
    Vector3 p = rb->transform()->position();
    for (int i = 0; i < 3; ++i) {
        // A 0 marks an axis that must stay put, either because it is frozen or because nothing
        // pushes along it, such as z in the FreezeRotation case.
        if (c.expectedMove[i] == 0) {
            EXPECT_NEAR(p[i], 0, 1e-5f) << "axis " << i;
        } else {
            EXPECT_GT(std::fabs(p[i]), 0.1f) << "axis " << i;
        }
    }
    float turned = Quaternion::Angle(Quaternion::identity, rb->transform()->rotation());
    if (c.mayTurn) {
        EXPECT_GT(turned, 1);
    } else {
        EXPECT_NEAR(turned, 0, 0.05f);
    }
}

// The cases push against what they freeze: FreezePositionY has to withstand gravity,
// FreezePositionXZ has to cancel the starting velocity on both axes and still let the body fall,
// and the rotation cases start with spin on all three axes.
INSTANTIATE_TEST_SUITE_P(
    Physics, Constraints,
    ::testing::Values(
        ConstraintCase{"None", RigidbodyConstraints::None, {1, 0, 1}, {0, 2, 0}, {1, 1, 1}, true},
        ConstraintCase{"FreezePositionY",
                       RigidbodyConstraints::FreezePositionY,
                       {1, 0, 1},
                       {0, 0, 0},
                       {1, 0, 1},
                       false},
        ConstraintCase{
            "FreezePositionXZ",
            RigidbodyConstraints::FreezePositionX | RigidbodyConstraints::FreezePositionZ,
            {1, 0, 1},
            {0, 0, 0},
            {0, 1, 0},
            false},
        ConstraintCase{"FreezeRotation",
                       RigidbodyConstraints::FreezeRotation,
                       {1, 0, 0},
                       {3, 3, 3},
                       {1, 1, 0},
                       false},
        ConstraintCase{
            "FreezeAll", RigidbodyConstraints::FreezeAll, {1, 1, 1}, {3, 3, 3}, {0, 0, 0}, false}),
    voltwing::testing::CaseName());

TEST(Rigidbody, RestsOnAStaticFloorAndCanBeSentToSleepAndWoken) {
    testing::TestWorld tw(kStep);
    // Centred at -0.5 and 1 high, so its top is at y 0 and a ball of radius 0.5 comes to rest with
    // its centre at 0.5.
    MakeBox("floor", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* ball = MakeSphere("ball", {0, 2, 0}, 0.5f);
    auto* rb = ball->AddComponent<Rigidbody>();
    tw.StepSeconds(2);
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    // A step alone must not wake a sleeping body that is resting on the floor.
    tw.Step();
    EXPECT_TRUE(rb->IsSleeping());
    rb->WakeUp();
    rb->AddForce({0, 0, 0}, ForceMode::VelocityChange);
    tw.Step();
    EXPECT_FALSE(rb->IsSleeping());
}

TEST(Rigidbody, MovePositionTakesEffectAtTheNextStep) {
    testing::TestWorld tw(kStep);
    GameObject* go = MakeBox("mover", {0, 0, 0}, {1, 1, 1});
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    rb->MovePosition({3, 0, 0});
    rb->MoveRotation(Quaternion::Euler(0, 90, 0));
    // The target is only stored so far, and the transform keeps its old pose until the step runs.
    EXPECT_EQ(go->transform()->position(), Vector3(0, 0, 0));
    tw.Step();
    EXPECT_EQ(rb->position(), Vector3(3, 0, 0));
    EXPECT_TRUE(rb->rotation() == Quaternion::Euler(0, 90, 0));
    // The collider has to arrive with the body, so a ray straight down at the new place must hit
    // it.
    EXPECT_TRUE(Physics::Raycast({3, 5, 0}, {0, -1, 0}));
}

TEST(Rigidbody, CopiesKeepSettingsButNotMotion) {
    testing::TestWorld tw(kStep);
    GameObject* tpl = GameObject::CreateTemplate("shot");
    tpl->AddComponent<SphereCollider>()->SetRadius(0.25f);
    auto* rb = tpl->AddComponent<Rigidbody>();
    rb->SetMass(3);
    rb->SetUseGravity(false);
    rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
    GameObject* copy = Instantiate(Ref<GameObject>(tpl), Vector3(0, 0, 5), Quaternion::identity);
    auto* crb = copy->GetComponent<Rigidbody>();
    EXPECT_EQ(crb->mass(), 3);
    EXPECT_FALSE(crb->useGravity());
    EXPECT_EQ(crb->constraints(), RigidbodyConstraints::FreezeRotation);
    EXPECT_EQ(copy->GetComponent<SphereCollider>()->radius(), 0.25f);
    // Only the copy is in the scene's physics.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject(), copy);
    // The template has a collider of its own, so a count of 1 shows that templates stay out of the
    // simulation.
    EXPECT_EQ(PhysicsWorld::Current().colliderCount(), 1);
}

}  // namespace
}  // namespace engine
