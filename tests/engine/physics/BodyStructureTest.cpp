// Which body a collider belongs to is kept between steps and redone only on a structural change;
// these cases change the structure under a collider and check that contacts follow. Also: every
// pair kind reports Enter in the step its two sides come to touch (a solid contact in the next).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestUtil.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

using physics_test::AddBody;
using physics_test::BodyKind;
using physics_test::MakeBox;
using physics_test::MakeSphere;
using physics_test::Recorder;

// Notes the fixed step of each Enter it receives.
class FirstTouch : public Behaviour {
public:
    int32_t step = 0;
    int32_t enterStep = -1;
    void FixedUpdate() override { ++step; }
    void OnCollisionEnter(const Collision&) override { Note(); }
    void OnTriggerEnter(Collider&) override { Note(); }

private:
    void Note() {
        if (enterStep < 0) enterStep = step;
    }
};

struct FirstStepCase : voltwing::testing::NamedCase {
    bool ballTrigger;
    bool wallTrigger;
    BodyKind wallBody;
    bool onChild = false;  // the ball's collider on a child object of the body
    float speed = 10;
};

class EnterTiming : public ::testing::TestWithParam<FirstStepCase> {};

// A dynamic ball of radius 0.5 flies towards a wall whose face is at x = 4.5. Every trigger pair
// must report Enter in the step that brought the two together, and every solid contact in the
// step after, whose solver answers it: none a step later.
TEST_P(EnterTiming, ComesInTheFirstStepTheTwoTouch) {
    const FirstStepCase& c = GetParam();
    testing::TestWorld tw(0.02f);
    GameObject* ball = GameObject::Create("ball");
    ball->transform()->SetPosition({0.1f, 0, 0});
    GameObject* shape = c.onChild ? MakeSphere("part", {0, 0, 0}, 0.5f, ball->transform()) : ball;
    if (!c.onChild) ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
    shape->GetComponent<Collider>()->SetIsTrigger(c.ballTrigger);
    auto* rb = ball->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({c.speed, 0, 0});
    auto* touch = ball->AddComponent<FirstTouch>();
    GameObject* wall = MakeBox("wall", {5, 0, 0}, {1, 4, 4});
    wall->GetComponent<Collider>()->SetIsTrigger(c.wallTrigger);
    AddBody(wall, c.wallBody);
    tw.Step(40);
    // At speed v the ball is at 0.1 + 0.02 v s after step s: it first overlaps the wall after
    // step `touching`; a solid contact is found by the next step.
    const auto touching = static_cast<int32_t>(std::ceil(3.9 / (0.02 * c.speed)));
    const bool trigger = c.ballTrigger || c.wallTrigger;
    EXPECT_EQ(touch->enterStep, trigger ? touching : touching + 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Physics, EnterTiming,
    ::testing::Values(FirstStepCase{"SolidBallStaticWall", false, false, BodyKind::None},
                      FirstStepCase{"SolidBallStaticTriggerWall", false, true, BodyKind::None},
                      FirstStepCase{"SolidBallKinematicWall", false, false, BodyKind::Kinematic},
                      FirstStepCase{"TriggerBallStaticWall", true, false, BodyKind::None},
                      FirstStepCase{"TriggerBallKinematicWall", true, false, BodyKind::Kinematic},
                      FirstStepCase{"TriggerPartStaticWall", true, false, BodyKind::None, true},
                      FirstStepCase{"FastTriggerPart", true, false, BodyKind::None, true, 35},
                      FirstStepCase{"FastSolidPart", false, false, BodyKind::None, true, 35}),
    voltwing::testing::CaseName());

// A trigger sphere (no body of its own) sits inside a static box: no pair until the sphere
// belongs to a body.
struct Nest {
    testing::TestWorld tw{0.02f};
    GameObject* box = MakeBox("box", {0, 0, 0}, {2, 2, 2});
    GameObject* holder = GameObject::Create("holder");
    GameObject* shot = MakeSphere("shot", {0, 0, 0}, 0.3f, holder->transform());
    Recorder* log = shot->AddComponent<Recorder>();
    Nest() { shot->GetComponent<Collider>()->SetIsTrigger(true); }
    int enters() const { return log->Count("TriggerEnter"); }
    int exits() const { return log->Count("TriggerExit"); }
};

TEST(BodyStructure, AddingABodyAboveAColliderPairsIt) {
    Nest n;
    n.tw.Step(3);
    EXPECT_EQ(n.enters(), 0);
    AddBody(n.holder, BodyKind::Kinematic);
    n.tw.Step(3);
    EXPECT_EQ(n.enters(), 1);
}

TEST(BodyStructure, RemovingTheBodyEndsThePair) {
    Nest n;
    Rigidbody* rb = AddBody(n.holder, BodyKind::Kinematic);
    n.tw.Step(3);
    ASSERT_EQ(n.enters(), 1);
    DestroyImmediate(rb);
    n.tw.Step(1);
    EXPECT_EQ(n.exits(), 1);
    size_t before = n.log->events.size();
    n.tw.Step(3);
    EXPECT_EQ(n.log->events.size(), before) << "a bodiless trigger still meets the static box";
}

TEST(BodyStructure, ReparentingUnderAnotherBodyMovesTheColliderToIt) {
    Nest n;
    GameObject* other = GameObject::Create("other");
    other->transform()->SetPosition({20, 0, 0});
    AddBody(other, BodyKind::Kinematic);
    n.tw.Step(3);
    EXPECT_EQ(n.enters(), 0);
    // Under the body, placed back inside the box: the collider now rides that body.
    n.shot->transform()->SetParent(other->transform(), false);
    n.shot->transform()->SetPosition({0, 0, 0});
    n.tw.Step(3);
    EXPECT_EQ(n.enters(), 1);
    EXPECT_EQ(n.shot->GetComponent<Collider>()->attachedRigidbody(),
              other->GetComponent<Rigidbody>());
    // Back under the bodiless holder: the pair ends.
    n.shot->transform()->SetParent(n.holder->transform(), true);
    n.tw.Step(3);
    EXPECT_EQ(n.exits(), 1);
    EXPECT_EQ(n.shot->GetComponent<Collider>()->attachedRigidbody(), nullptr);
}

TEST(BodyStructure, DeactivatingAParentTakesTheColliderOutAndBackIn) {
    Nest n;
    AddBody(n.holder, BodyKind::Kinematic);
    n.tw.Step(3);
    ASSERT_EQ(n.enters(), 1);
    n.holder->SetActive(false);
    n.tw.Step(3);
    EXPECT_EQ(n.exits(), 0);  // contacts of a collider leaving physics end without Exit
    EXPECT_EQ(PhysicsWorld::Current().colliderCount(), 1);
    n.holder->SetActive(true);
    n.tw.Step(3);
    EXPECT_EQ(n.enters(), 2);
}

TEST(BodyStructure, AMovedChildOfAStillParentIsSyncedBeforeAQuery) {
    testing::TestWorld tw(0.02f);
    GameObject* holder = GameObject::Create("holder");
    GameObject* box = MakeBox("box", {0, 0, 0}, {1, 1, 1}, holder->transform());
    tw.Step();
    box->transform()->SetLocalPosition({0, 10, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, hit, 10) == false);
    ASSERT_TRUE(Physics::Raycast({0, 10, -5}, {0, 0, 1}, hit, 10));
    EXPECT_EQ(hit.collider, box->GetComponent<Collider>());
    // Moving the parent twice between queries: the child follows both moves.
    holder->transform()->SetPosition({3, 0, 0});
    holder->transform()->SetPosition({6, 0, 0});
    EXPECT_FALSE(Physics::Raycast({3, 10, -5}, {0, 0, 1}, hit, 10));
    ASSERT_TRUE(Physics::Raycast({6, 10, -5}, {0, 0, 1}, hit, 10));
    // A layer change between queries is seen by the next one.
    box->SetLayer(9);
    EXPECT_FALSE(Physics::Raycast({6, 10, -5}, {0, 0, 1}, hit, 10, 1 << 0));
    EXPECT_TRUE(Physics::Raycast({6, 10, -5}, {0, 0, 1}, hit, 10, 1 << 9));
}

}  // namespace
}  // namespace engine
