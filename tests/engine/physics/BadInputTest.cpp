/*
 * Feeds physics input that is NaN, infinite, zero, negative or out of range, and checks both the
 * answer and the log. The queries and colliders run as parameterised tables: each case carries
 * lambdas that run against a TestWorld the test body has already built, plus what the log must
 * then hold. The log is part of the contract, since counts are compared exactly and both a silent
 * refusal and a repeated message fail. The remaining tests cover rigidbody setters, huge values
 * that must still work, layer numbers, and tearing a world down while contacts exist.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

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

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Counts lines, not occurrences: each find gives a bool that adds 0 or 1, so a line holding the
// text twice still counts once.
int LinesWith(testing::TestWorld& tw, const std::string& needle) {
    int n = 0;
    for (const auto& line : tw.log().Lines()) n += line.text.find(needle) != std::string::npos;
    return n;
}

// The name in each initializer goes to the NamedCase base; the lambda and the expected log text
// follow.
struct QueryCase : voltwing::testing::NamedCase {
    std::function<bool()> query;  // true when it (wrongly) found something
    const char* logged;
};

class BadQueries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(BadQueries, FindNothingAndLogOneLine) {
    testing::TestWorld tw;
    // Spans -50 to 50 in x and y and 4.5 to 5.5 in z, so there is something in front of the origin
    // to hit and an empty answer is not just an empty world.
    MakeBox("box", {0, 0, 5}, {100, 100, 1});
    EXPECT_FALSE(GetParam().query());
    EXPECT_EQ(LinesWith(tw, GetParam().logged), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, BadQueries,
    ::testing::Values(QueryCase{"ZeroDirection",
                                [] {
                                    return Physics::Raycast({0, 0, 0}, {0, 0, 0});
                                },
                                "zero direction"},
                      QueryCase{"NaNOrigin",
                                [] {
                                    RaycastHit hit;
                                    return Physics::Raycast({kNaN, 0, 0}, {0, 0, 1}, hit);
                                },
                                "not finite"},
                      QueryCase{"InfiniteDirection",
                                [] {
                                    // RaycastAll and OverlapSphere return collections, so "found
                                    // something" is spelled as not empty.
                                    return !Physics::RaycastAll({0, 0, 0}, {0, 0, kInf}).empty();
                                },
                                "not finite"},
                      QueryCase{"NaNLinecast",
                                [] {
                                    return Physics::Linecast({0, 0, 0}, {0, kNaN, 10});
                                },
                                "not finite"},
                      QueryCase{"NegativeOverlapRadius",
                                [] {
                                    return !Physics::OverlapSphere({0, 0, 5}, -1).empty();
                                },
                                "radius -1"},
                      QueryCase{"NaNOverlapCenter",
                                [] {
                                    return !Physics::OverlapSphere({kNaN, 0, 5}, 1).empty();
                                },
                                "OverlapSphere"}),
    voltwing::testing::CaseName());

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The box flag must agree with the collider type that spoil and fix look up, because the test adds
// just that one collider.
struct ColliderCase : voltwing::testing::NamedCase {
    bool box;
    bool dynamic;
    std::function<void(GameObject*)> spoil;
    std::function<void(GameObject*)> fix;
    int lines;  // one per thing that is wrong: each collider, and the body's pose
};

class BadColliders : public ::testing::TestWithParam<ColliderCase> {};

// Spoils an object, steps, checks that queries miss it, then repairs it and checks that one step
// brings it back.
TEST_P(BadColliders, StayOutOfPhysicsWithOneLogLineUntilFixed) {
    const ColliderCase& c = GetParam();
    testing::TestWorld tw;
    GameObject* go = GameObject::Create("Broken");
    go->transform()->SetPosition({0, 0, 5});
    if (c.box) {
        go->AddComponent<BoxCollider>();
    } else {
        go->AddComponent<SphereCollider>();
    }
    if (c.dynamic) AddBody(go, BodyKind::Dynamic);
    // The floor's top is at y = -2.5. The ray at y = 0 and the sphere reaching down to y = -2 both
    // miss it, so the broken object is all they could find.
    MakeBox("floor", {0, -3, 5}, {10, 1, 10});
    c.spoil(go);
    // Several steps, so that an error logged per step instead of per problem would push the count
    // past the expected lines.
    tw.Step(5);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 5}, 2).empty());
    EXPECT_EQ(LinesWith(tw, "'Broken'"), c.lines);
    for (const auto& line : tw.log().Lines()) {
        if (line.text.find("'Broken'") != std::string::npos) {
            EXPECT_EQ(line.level, LogLevel::Error);
        }
    }
    c.fix(go);
    tw.Step();
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    // A NaN pose must not survive the repair, for example by a body writing it back to the
    // transform.
    EXPECT_TRUE(Finite(go->transform()->position()));
    // The log keeps its earlier lines, so an equal total means the repair and the step after it
    // added none for this object.
    EXPECT_EQ(LinesWith(tw, "'Broken'"), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, BadColliders,
    ::testing::Values(
        ColliderCase{"NegativeRadius", false, false,
                     [](GameObject* go) { go->GetComponent<SphereCollider>()->SetRadius(-1); },
                     [](GameObject* go) { go->GetComponent<SphereCollider>()->SetRadius(0.5f); },
                     1},
        ColliderCase{"NegativeSize", true, true,
                     [](GameObject* go) {
                         // One bad axis is enough to refuse the box. Its body's pose is still
                         // valid, hence one line, where the NaN position of a dynamic body gives
                         // two.
                         go->GetComponent<BoxCollider>()->SetSize({1, -2, 1});
                     },
                     [](GameObject* go) {
                         go->GetComponent<BoxCollider>()->SetSize({1, 1, 1});
                     },
                     1},
        ColliderCase{"NaNPosition", false, false,
                     [](GameObject* go) {
                         go->transform()->SetPosition({kNaN, 0, 5});
                     },
                     [](GameObject* go) {
                         go->transform()->SetPosition({0, 0, 5});
                     },
                     1},
        ColliderCase{"NaNPositionOfADynamicBody", true, true,
                     [](GameObject* go) {
                         go->transform()->SetPosition({0, kNaN, 5});
                     },
                     [](GameObject* go) {
                         go->transform()->SetPosition({0, 0, 5});
                     },
                     2},
        ColliderCase{"ScaleOverflowingTheRadius", false, false,
                     [](GameObject* go) {
                         // Scale and radius are each finite, but their product 1e40 is beyond the
                         // float maximum of about 3.4e38. The check has to look at the scaled
                         // radius.
                         go->transform()->SetLocalScale({1e20f, 1e20f, 1e20f});
                         go->GetComponent<SphereCollider>()->SetRadius(1e20f);
                     },
                     [](GameObject* go) {
                         go->transform()->SetLocalScale({1, 1, 1});
                         go->GetComponent<SphereCollider>()->SetRadius(0.5f);
                     },
                     1},
        ColliderCase{"InfiniteScale", false, false,
                     [](GameObject* go) {
                         go->transform()->SetLocalScale({kInf, 1, 1});
                     },
                     [](GameObject* go) {
                         go->transform()->SetLocalScale({1, 1, 1});
                     },
                     1}),
    voltwing::testing::CaseName());

TEST(BadInput, RigidbodyRefusesInvalidValuesWithALogLine) {
    testing::TestWorld tw(0.02f);
    GameObject* go = MakeSphere("Body", {0, 0, 0}, 0.5f);
    auto* rb = go->AddComponent<Rigidbody>();
    // Without gravity, any velocity or movement found below could come only from a value that
    // should have been refused.
    rb->SetUseGravity(false);
    rb->SetMass(-2);
    rb->SetMass(kNaN);
    rb->AddForce({kNaN, 0, 0});
    rb->SetVelocity({0, kInf, 0});
    rb->AddTorque({0, 0, kNaN});
    tw.Step(3);
    EXPECT_EQ(rb->mass(), 1);
    EXPECT_EQ(rb->velocity(), Vector3::zero);
    EXPECT_EQ(go->transform()->position(), Vector3::zero);
    // One line for each refused call: two masses, a force, a velocity and a torque. The three
    // steps add none.
    EXPECT_EQ(LinesWith(tw, "'Body'"), 5);
}

TEST(BadInput, HugeButFiniteRaysStillWork) {
    testing::TestWorld tw;
    MakeBox("box", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    // Its length overflows a float; its direction does not.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 3e38f}, hit));
    // The near face is at 5 - 0.5 = 4.5. The distance is in world units, not a fraction of the
    // direction's length.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, std::numeric_limits<float>::max()));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    // Large finite values are valid input, so they must not be reported either.
    EXPECT_TRUE(tw.log().Lines().empty());
}

TEST(BadInput, LayerMatrixRefusesLayersOutOfRange) {
    testing::TestWorld tw;
    Physics::IgnoreLayerCollision(-1, 40);
    EXPECT_TRUE(tw.Logged("between 0 and 31"));
    // Layer 32 is the first past the end; asking about it answers false.
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(0, 32));
}

TEST(Teardown, WorldEndsCleanlyWithBodiesContactsAndCompoundsAlive) {
    // The second round builds a new world after the first is destroyed, so state left behind by
    // the first can show up.
    for (int round = 0; round < 2; ++round) {
        testing::TestWorld tw;
        GameObject* root = GameObject::Create("root");
        AddBody(root, BodyKind::Dynamic);
        MakeBox("part", {0, 0, 0}, {1, 1, 1}, root->transform());
        MakeBox("wall", {0, 0, 0}, {1, 1, 1});
        MakeSphere("loose", {0, 0, 0}, 1)->AddComponent<Rigidbody>();
        tw.Step(3);
        // Everything overlaps at the origin. This makes sure that contacts exist, or the removals
        // below would have none to deal with.
        EXPECT_GT(PhysicsWorld::Current().contactPairCount(), 0);
        DestroyImmediate(root->GetComponent<Rigidbody>());  // its part turns static
        tw.Step();
        // The wall and the loose sphere are left alive, so the world's own destructor has to deal
        // with them at the end of the round.
        Destroy(root);
        tw.Step();
    }
}

}  // namespace
}  // namespace engine
