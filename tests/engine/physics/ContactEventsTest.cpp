#include <gtest/gtest.h>

#include <cmath>

#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestUtil.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

using physics_test::AddBody;
using physics_test::BodyKind;
using physics_test::MakeBox;
using physics_test::MakeSphere;
using physics_test::Mover;
using physics_test::Recorder;

// A small sphere flies along +x at 30 units per second through a unit box centred at x = 5.
struct FlyThrough {
    GameObject* shot = nullptr;
    GameObject* box = nullptr;
    // Raw pointers that the struct never frees; a test whose run destroys an object must not read
    // its log or pointer afterwards.
    Recorder* shotLog = nullptr;
    Recorder* boxLog = nullptr;

    FlyThrough(BodyKind shotBody, bool shotTrigger, BodyKind boxBody, bool boxTrigger) {
        shot = MakeSphere("shot", {0, 0, 0}, 0.1f);
        shot->GetComponent<Collider>()->SetIsTrigger(shotTrigger);
        AddBody(shot, shotBody);
        shot->AddComponent<Mover>()->velocity = {30, 0, 0};
        // Added in the constructor, so this Recorder comes before any component a test adds to the
        // shot later.
        shotLog = shot->AddComponent<Recorder>();
        box = MakeBox("box", {5, 0, 0}, {1, 1, 1});
        box->GetComponent<Collider>()->SetIsTrigger(boxTrigger);
        AddBody(box, boxBody);
        boxLog = box->AddComponent<Recorder>();
    }
};

TEST(ContactEvents, ShotThroughKinematicBoxEntersOnceOnEachSideThenExits) {
    testing::TestWorld tw;
    FlyThrough s(BodyKind::Dynamic, false, BodyKind::Kinematic, false);
    // At 30 units per second, unhindered flight covers 12 units in 0.4 s. The sphere first touches
    // at x = 4.4 (4.5 less its radius of 0.1) and is clear at x = 5.6, so both Enter and Exit fall
    // inside the run.
    tw.StepSeconds(0.4f);  // well past the box

    EXPECT_EQ(s.shotLog->Count("CollisionEnter"), 1);
    EXPECT_EQ(s.boxLog->Count("CollisionEnter"), 1);
    EXPECT_EQ(s.shotLog->Count("CollisionExit"), 1);
    EXPECT_EQ(s.boxLog->Count("CollisionExit"), 1);
    // front() and back() need a non-empty log, so the test stops here if the shot heard nothing.
    ASSERT_FALSE(s.shotLog->events.empty());
    EXPECT_EQ(s.shotLog->events.front(), "CollisionEnter:box");
    EXPECT_EQ(s.boxLog->events.front(), "CollisionEnter:shot");
    EXPECT_EQ(s.shotLog->events.back(), "CollisionExit:box");

    // The shot's contact lies on the box's surface (the face it came through), and its normal
    // points from the box back towards the shot.
    ASSERT_EQ(s.shotLog->enters.size(), 1u);
    const Collision& hit = s.shotLog->enters[0];
    ASSERT_GT(hit.contactCount(), 0);
    const ContactPoint& cp = hit.GetContact(0);
    // The near face is at 5 - 0.5 = 4.5; the sides reach 0.5 from the centre in y and z.
    EXPECT_NEAR(cp.point.x, 4.5f, 1e-3f);
    EXPECT_LE(std::fabs(cp.point.y), 0.5f);
    EXPECT_LE(std::fabs(cp.point.z), 0.5f);
    EXPECT_LT(cp.normal.x, -0.99f);
    // Zero means just touching and a negative value means overlap; a positive gap would not be a
    // hit.
    EXPECT_LE(cp.separation, 0.0f);
    EXPECT_EQ(cp.otherCollider.Get(), s.box->GetComponent<Collider>());
    EXPECT_EQ(cp.thisCollider.Get(), s.shot->GetComponent<Collider>());
    EXPECT_EQ(hit.collider(), s.box->GetComponent<Collider>());
    EXPECT_EQ(hit.rigidbody(), s.box->GetComponent<Rigidbody>());
    // Valid indices end at contactCount() - 1, so the count itself is the first one that must
    // throw.
    EXPECT_THROW(hit.GetContact(hit.contactCount()), std::out_of_range);
    // The box's view of the same contact points the other way.
    ASSERT_GT(s.boxLog->enters.at(0).contactCount(), 0);
    EXPECT_GT(s.boxLog->enters[0].GetContact(0).normal.x, 0.99f);
}

struct PairRuleCase : voltwing::testing::NamedCase {
    BodyKind shotBody;
    bool shotTrigger;
    BodyKind boxBody;
    bool boxTrigger;
    // Used as a prefix: "Trigger" becomes "TriggerEnter" and "TriggerExit" in the test body.
    const char* expected;  // "Collision", "Trigger" or "" for no events
};

class PairRules : public ::testing::TestWithParam<PairRuleCase> {};

TEST_P(PairRules, DecideWhichEventsAPassRaises) {
    const PairRuleCase& c = GetParam();
    testing::TestWorld tw;
    FlyThrough s(c.shotBody, c.shotTrigger, c.boxBody, c.boxTrigger);
    tw.StepSeconds(0.4f);
    std::string kind = c.expected;
    for (Recorder* r : {s.shotLog, s.boxLog}) {
        if (kind.empty()) {
            // The streamed message is evaluated only when the check fails, so front() is never
            // called on an empty log.
            EXPECT_TRUE(r->events.empty()) << r->events.front();
            continue;
        }
        EXPECT_EQ(r->Count(kind + "Enter"), 1);
        EXPECT_EQ(r->Count(kind + "Exit"), 1);
        std::string other = kind == "Collision" ? "Trigger" : "Collision";
        // A pair raises one family of events only, so the other family must stay silent.
        EXPECT_EQ(r->Count(other + "Enter") + r->Count(other + "Stay"), 0);
    }
}

// The rows show two rules. Two solid colliders raise collision events only if one side is dynamic,
// so kinematic against kinematic is silent. Once either collider is a trigger, one body of either
// kind on either side is enough, but two bodiless colliders still raise nothing.
INSTANTIATE_TEST_SUITE_P(
    Physics, PairRules,
    ::testing::Values(
        PairRuleCase{"DynamicVsKinematic", BodyKind::Dynamic, false, BodyKind::Kinematic, false,
                     "Collision"},
        PairRuleCase{"DynamicVsStatic", BodyKind::Dynamic, false, BodyKind::None, false,
                     "Collision"},
        PairRuleCase{"KinematicVsKinematic", BodyKind::Kinematic, false, BodyKind::Kinematic, false,
                     ""},
        PairRuleCase{"KinematicVsStatic", BodyKind::Kinematic, false, BodyKind::None, false, ""},
        PairRuleCase{"StaticVsStatic", BodyKind::None, false, BodyKind::None, false, ""},
        PairRuleCase{"KinematicTriggerVsStatic", BodyKind::Kinematic, true, BodyKind::None, false,
                     "Trigger"},
        PairRuleCase{"KinematicVsStaticTrigger", BodyKind::Kinematic, false, BodyKind::None, true,
                     "Trigger"},
        PairRuleCase{"DynamicVsKinematicTrigger", BodyKind::Dynamic, false, BodyKind::Kinematic,
                     true, "Trigger"},
        PairRuleCase{"StaticTriggerVsStatic", BodyKind::None, true, BodyKind::None, false, ""}),
    voltwing::testing::CaseName());

TEST(ContactEvents, TriggerMakesNoCollisionResponse) {
    testing::TestWorld tw(0.02f);
    GameObject* ball = MakeSphere("ball", {0, 2, 0}, 0.5f);
    ball->AddComponent<Rigidbody>();
    GameObject* pad = MakeBox("pad", {0, 0, 0}, {10, 1, 10});
    pad->GetComponent<Collider>()->SetIsTrigger(true);
    auto* log = ball->AddComponent<Recorder>();
    tw.StepSeconds(1.5f);
    // The pad's top is at y = 0.5, so a solid pad would hold the ball's centre near y = 1. Below
    // -2 the ball is clear of the underside at -0.5 as well.
    EXPECT_LT(ball->transform()->position().y, -2.0f);  // fell through
    EXPECT_EQ(log->Count("TriggerEnter"), 1);
}

TEST(ContactEvents, IgnoredLayerPairRaisesNothingAndAMovedColliderStops) {
    testing::TestWorld tw;
    Physics::IgnoreLayerCollision(10, 9);
    // Set as (10, 9) and read as (9, 10): the order of the two layers must not matter.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 10));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));

    FlyThrough ignored(BodyKind::Dynamic, false, BodyKind::Kinematic, false);
    // Both layers are set before the first step, so the pair never gets a chance to touch on its
    // old layers.
    ignored.shot->SetLayer(10);
    ignored.box->SetLayer(9);
    tw.StepSeconds(0.4f);
    EXPECT_TRUE(ignored.shotLog->events.empty());
    EXPECT_TRUE(ignored.boxLog->events.empty());
    ignored.shot->SetActive(false);  // keep it out of the next scene's way

    // A shot resting inside a box keeps raising Stay until its layer is one the box ignores.
    GameObject* shot = MakeSphere("resting", {20, 0, 0}, 0.1f);
    AddBody(shot, BodyKind::Dynamic);
    shot->SetLayer(8);
    auto* log = shot->AddComponent<Recorder>();
    GameObject* box = MakeBox("wall", {20, 0, 0}, {1, 1, 1});
    AddBody(box, BodyKind::Kinematic);
    box->SetLayer(9);
    tw.StepSeconds(0.1f);
    EXPECT_EQ(log->Count("CollisionEnter"), 1);
    EXPECT_GT(log->Count("CollisionStay"), 0);
    shot->SetLayer(10);
    tw.StepSeconds(0.1f);
    // The baseline is taken after a short run on the new layer, so a Stay raised around the change
    // does not count; the next 0.2 s must add none.
    int stays = log->Count("CollisionStay");
    tw.StepSeconds(0.2f);
    EXPECT_EQ(log->Count("CollisionStay"), stays);
    EXPECT_EQ(log->Count("CollisionEnter"), 1);

    // Switching the pair back on brings the contact back.
    Physics::IgnoreLayerCollision(10, 9, false);
    tw.StepSeconds(0.1f);
    // The test has moved neither object, so the second Enter comes from the layer rule alone.
    EXPECT_EQ(log->Count("CollisionEnter"), 2);
}

TEST(ContactEvents, ChildBulletsOfAMovedClusterHitWhereTheirWorldPosesAre) {
    testing::TestWorld tw;
    GameObject* cluster = GameObject::Create("cluster");
    // Only the parent has a Mover; the bullets travel because their transforms follow it.
    cluster->AddComponent<Mover>()->velocity = {0, 0, 30};
    std::vector<Recorder*> logs;
    for (int i = 0; i < 3; ++i) {
        // Gives x = -2, 0 and 2. The wall spans -0.5 to 0.5, so the outer bullets pass it with 1.4
        // units to spare.
        GameObject* b = MakeSphere("bullet" + std::to_string(i), {i * 2.0f - 2.0f, 0, 0}, 0.1f,
                                   cluster->transform());
        AddBody(b, BodyKind::Dynamic);
        logs.push_back(b->AddComponent<Recorder>());
    }
    // Only the middle bullet's lane is blocked.
    GameObject* wall = MakeBox("wall", {0, 0, 6}, {1, 1, 1});
    AddBody(wall, BodyKind::Kinematic);
    tw.StepSeconds(0.4f);
    EXPECT_EQ(logs[0]->Count("CollisionEnter"), 0);
    EXPECT_EQ(logs[1]->Count("CollisionEnter"), 1);
    EXPECT_EQ(logs[2]->Count("CollisionEnter"), 0);
}

TEST(ContactEvents, RagPartsOfADynamicBodyReportThePartThatTouched) {
    testing::TestWorld tw;
    // One dynamic body made of two parts; only the right-hand part reaches the wall.
    GameObject* root = GameObject::Create("character");
    AddBody(root, BodyKind::Dynamic);
    root->AddComponent<Mover>()->velocity = {0, 0, 30};
    // Neither part gets a body of its own; both colliders belong to the root's body. The wall
    // covers x from 1.5 to 2.5, which only the right part, from 1.75 to 2.25, can meet.
    GameObject* left = MakeBox("left", {-2, 0, 0}, {0.5f, 0.5f, 0.5f}, root->transform());
    GameObject* right = MakeBox("right", {2, 0, 0}, {0.5f, 0.5f, 0.5f}, root->transform());
    auto* leftLog = left->AddComponent<Recorder>();
    auto* rightLog = right->AddComponent<Recorder>();
    auto* rootLog = root->AddComponent<Recorder>();
    GameObject* wall = MakeBox("wall", {2, 0, 6}, {1, 1, 1});
    AddBody(wall, BodyKind::Kinematic);
    tw.StepSeconds(0.4f);
    EXPECT_EQ(leftLog->Count("CollisionEnter"), 0);
    EXPECT_EQ(rightLog->Count("CollisionEnter"), 1);
    // The body's own object hears about its parts' contacts too.
    EXPECT_EQ(rootLog->Count("CollisionEnter"), 1);
    ASSERT_EQ(rootLog->enters.size(), 1u);
    // The root's event must still name the child collider that touched.
    EXPECT_EQ(rootLog->enters[0].GetContact(0).thisCollider.Get(), right->GetComponent<Collider>());
}

// Turns off its own collider and destroys the other object at the first contact.
class Spoiler : public Behaviour {
public:
    void OnCollisionEnter(const Collision& c) override {
        GetComponent<Collider>()->SetEnabled(false);
        // Destroys at once, while the contact is still being dispatched, which is the case under
        // test.
        DestroyImmediate(c.gameObject());
    }
};

TEST(ContactEvents, HandlersThatDisableOrDestroyMidDispatchAreSafeAndGetNoExit) {
    testing::TestWorld tw;
    FlyThrough s(BodyKind::Dynamic, false, BodyKind::Kinematic, false);
    s.shot->AddComponent<Spoiler>();
    auto* late = s.shot->AddComponent<Recorder>();  // runs after the spoiler on the same side
    // Taken before the run because the raw pointer cannot tell whether the box was destroyed; the
    // Ref tests false once it is gone.
    Ref<GameObject> box(s.box);
    tw.StepSeconds(0.4f);
    // This Recorder was added before the Spoiler, so it hears the Enter before the collider goes
    // off.
    EXPECT_EQ(s.shotLog->Count("CollisionEnter"), 1);
    EXPECT_EQ(late->Count("CollisionEnter"), 0);  // its collider was off by then
    EXPECT_EQ(s.shotLog->Count("CollisionExit"), 0);
    EXPECT_FALSE(box);
}

TEST(ContactEvents, DeactivatedObjectEndsItsContactsWithoutExit) {
    testing::TestWorld tw;
    GameObject* shot = MakeSphere("shot", {0, 0, 0}, 0.1f);
    AddBody(shot, BodyKind::Dynamic);
    auto* log = shot->AddComponent<Recorder>();
    // The box gets no body and surrounds the sphere, so contact begins without any movement.
    GameObject* box = MakeBox("box", {0, 0, 0}, {1, 1, 1});
    auto* boxLog = box->AddComponent<Recorder>();
    tw.StepSeconds(0.1f);
    ASSERT_EQ(log->Count("CollisionEnter"), 1);
    box->SetActive(false);
    tw.StepSeconds(0.1f);
    // Deactivation drops the contact silently for both sides, so code that pairs Enter with Exit
    // cannot count on an Exit here.
    EXPECT_EQ(log->Count("CollisionExit"), 0);
    EXPECT_EQ(boxLog->Count("CollisionExit"), 0);
    // Back on: a fresh contact.
    box->SetActive(true);
    tw.StepSeconds(0.1f);
    // One Enter from the first contact plus one after reactivation; the old contact is not
    // resumed.
    EXPECT_EQ(log->Count("CollisionEnter"), 2);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Counts the fixed steps, so that events can be told by the step that raised them.
class StepCounter : public Behaviour {
public:
    int32_t steps = 0;
    void FixedUpdate() override { ++steps; }
};

// Notes the step of its first trigger enter and exit.
class TriggerSteps : public Behaviour {
public:
    const StepCounter* counter = nullptr;
    int32_t entered = 0;
    int32_t exited = 0;
    void OnTriggerEnter(Collider&) override {
        if (entered == 0) entered = counter->steps;
    }
    void OnTriggerExit(Collider&) override {
        if (exited == 0) exited = counter->steps;
    }
};

// Moves its object by its transform before every physics step.
class FixedMover : public Behaviour {
public:
    Vector3 velocity;
    void FixedUpdate() override {
        transform()->Translate(velocity * Time::fixedDeltaTime(), Space::World);
    }
};

enum class Carrier { DynamicByVelocity, KinematicByTransform };

struct RiderCase : voltwing::testing::NamedCase {
    Carrier carrier;
    bool triggerRides;  // the moving sphere is the trigger; else the box it meets is
};

class TriggerTiming : public ::testing::TestWithParam<RiderCase> {};

// A 0.1 sphere moving at 10 units a second from x = 0 first touches a unit box at x = 1.5 in
// the step that takes it to x = 1 (step 5) and last touches it at x = 2 (step 10): each pair
// is heard in the step that made or broke it, however the sphere is moved.
TEST_P(TriggerTiming, IsHeardInTheStepThatMadeOrBrokeTheTouch) {
    const RiderCase& c = GetParam();
    testing::TestWorld tw(0.02f);
    auto* counter = GameObject::Create("counter")->AddComponent<StepCounter>();
    GameObject* sphere = MakeSphere("sphere", {0, 0, 0}, 0.1f);
    sphere->GetComponent<Collider>()->SetIsTrigger(c.triggerRides);
    auto* body = sphere->AddComponent<Rigidbody>();
    body->SetUseGravity(false);
    if (c.carrier == Carrier::DynamicByVelocity) {
        body->SetVelocity({10, 0, 0});
    } else {
        body->SetIsKinematic(true);
        sphere->AddComponent<FixedMover>()->velocity = {10, 0, 0};
    }
    GameObject* box = MakeBox("box", {1.5f, 0, 0}, {1, 1, 1});
    box->GetComponent<Collider>()->SetIsTrigger(!c.triggerRides);
    auto* heard = sphere->AddComponent<TriggerSteps>();
    heard->counter = counter;

    int32_t touchedFrom = 0, touchedTo = 0;
    while (counter->steps < 20) {
        tw.Step();
        const float x = sphere->transform()->position().x;
        const bool touching = x + 0.1f >= 1 && x - 0.1f <= 2;
        if (touching && touchedFrom == 0) touchedFrom = counter->steps;
        if (touching) touchedTo = counter->steps;
    }
    ASSERT_EQ(touchedFrom, 5);
    ASSERT_EQ(touchedTo, 10);
    EXPECT_EQ(heard->entered, touchedFrom);
    EXPECT_EQ(heard->exited, touchedTo + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Carriers, TriggerTiming,
    ::testing::Values(RiderCase{"TriggerOnADynamicBody", Carrier::DynamicByVelocity, true},
                      RiderCase{"TriggerOnAKinematicBody", Carrier::KinematicByTransform, true},
                      RiderCase{"DynamicBodyIntoATrigger", Carrier::DynamicByVelocity, false},
                      RiderCase{"KinematicBodyIntoATrigger", Carrier::KinematicByTransform, false}),
    voltwing::testing::CaseName());

}  // namespace
}  // namespace engine
