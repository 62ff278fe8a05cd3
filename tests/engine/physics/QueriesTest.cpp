/*
 * Checks what rays, lines and sphere overlaps report about colliders: which one is hit, where, in
 * what order, and under which layer mask and trigger setting. Each test sets up a TestWorld first,
 * places shapes at round coordinates so that the expected distances can be worked out by hand, and
 * then queries directly. Most changes are followed by a query with no simulation step between
 * them, because queries have to see the scene as it is now and not as it was at the last step.
 */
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

// Along +z from the origin: a sphere around the origin, a box at 5 (layer 0), a box at 10
// (layer 8), a box at 15 on "Ignore Raycast".
class RaycastScene : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in order of declaration, so the world is
    // set up before the makers below create objects.
    testing::TestWorld tw;
    GameObject* around = MakeSphere("around", {0, 0, 0}, 1);
    GameObject* near = MakeBox("near", {0, 0, 5}, {1, 1, 1});
    GameObject* far = MakeBox("far", {0, 0, 10}, {1, 1, 1});
    GameObject* hidden = MakeBox("hidden", {0, 0, 15}, {1, 1, 1});
    void SetUp() override {
        far->SetLayer(8);
        // DefaultRaycastLayers leaves layer 2 out, so a default query misses this box while
        // AllLayers finds it.
        hidden->SetLayer(2);
    }
};

struct RayCase : voltwing::testing::NamedCase {
    float maxDistance;
    int32_t mask;
    const char* expected;  // object name, or "" for no hit
    float distance;
};

// Takes the scene from the fixture and the query from the parameter, so each case runs against
// freshly built objects.
class RaycastCases : public RaycastScene, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastCases, AnswersTheNearestHitOnTheMaskWithinReach) {
    const RayCase& c = GetParam();
    RaycastHit hit;
    bool any = Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, c.maxDistance, c.mask);
    std::string expected = c.expected;
    // Has to be an ASSERT: the checks further down dereference hit.collider, which is null after a
    // miss.
    ASSERT_EQ(any, !expected.empty());
    // The overload that fills no hit must give the same answer as the one that does.
    EXPECT_EQ(Physics::Raycast({0, 0, 0}, {0, 0, 1}, c.maxDistance, c.mask), any);
    if (!any) {
        EXPECT_EQ(hit.collider, nullptr);
        return;
    }
    EXPECT_EQ(hit.collider->gameObject()->name(), expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    EXPECT_NEAR(hit.point.z, c.distance, 1e-4f);
    // The ray runs along +z, so the face it meets looks back towards the origin.
    EXPECT_NEAR(hit.normal.z, -1, 1e-4f);
    EXPECT_EQ(hit.transform(), hit.collider->transform());
}

// The boxes have edges of 1, so each near face lies half a unit before its centre: 5 gives 4.5, 10
// gives 9.5 and 15 gives 14.5. A reach of 4.49 falls short while 4.5 still hits, which fixes the
// limit as inclusive. In the first case the sphere shares layer 0 with the near box, so it is
// passed over because the ray starts inside it, not because of the mask.
INSTANTIATE_TEST_SUITE_P(
    Physics, RaycastCases,
    ::testing::Values(RayCase{"DefaultMaskSkipsTheShapeItStartsIn", Mathf::Infinity,
                              Physics::DefaultRaycastLayers, "near", 4.5f},
                      RayCase{"EnemyMaskOnly", Mathf::Infinity, 1 << 8, "far", 9.5f},
                      RayCase{"ShortOfTheFirstBox", 4.49f, Physics::DefaultRaycastLayers, "", 0},
                      RayCase{"ExactlyReachingTheFirstBox", 4.5f, Physics::DefaultRaycastLayers,
                              "near", 4.5f},
                      RayCase{"IgnoreRaycastLayerWhenMasked", Mathf::Infinity, (1 << 2) | (1 << 3),
                              "hidden", 14.5f},
                      RayCase{"EmptyMask", Mathf::Infinity, 0, "", 0}),
    voltwing::testing::CaseName());

TEST_F(RaycastScene, RaycastAllListsEveryHitNearestFirstAndSkipsTheStartShape) {
    auto hits = Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), Mathf::Infinity, Physics::AllLayers);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->gameObject(), near);
    EXPECT_EQ(hits[1].collider->gameObject(), far);
    EXPECT_EQ(hits[2].collider->gameObject(), hidden);
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}).size(), 2u);  // not "Ignore Raycast"
    // From outside, the sphere is hit on its surface.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, -5}, {0, 0, 1}), hit));
    EXPECT_EQ(hit.collider->gameObject(), around);
    // The sphere has radius 1, so its surface is met at z -1, which is 4 from the start at -5.
    EXPECT_NEAR(hit.distance, 4, 1e-4f);
}

// Both boxes have the same pose and are hit at 4.5, so distance cannot decide between them. The
// tie rule keeps the answer stable, and the object created first wins.
TEST(Queries, EqualDistancesGoToTheLowerInstanceId) {
    testing::TestWorld tw;
    GameObject* first = MakeBox("first", {0, 0, 5}, {1, 1, 1});
    MakeBox("second", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject(), first);
}

TEST(Queries, CapsuleAndRotatedBoxAreHitOnTheirSurfaces) {
    testing::TestWorld tw;
    GameObject* cap = GameObject::Create("capsule");
    cap->transform()->SetPosition({0, 0, 10});
    auto* cc = cap->AddComponent<CapsuleCollider>();
    cc->SetRadius(0.5f);
    cc->SetHeight(4);
    cc->SetDirection(0);  // lying along x
    RaycastHit hit;
    // Height 4 includes the caps, so the capsule spans x from -2 to 2 and its straight part runs
    // from -1.5 to 1.5. At x 1.4 the ray therefore meets the full radius, at y 0.5.
    ASSERT_TRUE(Physics::Raycast({1.4f, 5, 10}, {0, -1, 0}, hit));  // onto the body
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({5, 0, 10}, {-1, 0, 0}, hit));  // onto the end cap
    EXPECT_NEAR(hit.point.x, 2, 1e-4f);
    EXPECT_FALSE(Physics::Raycast({2.2f, 5, 10}, {0, -1, 0}));  // past the cap

    GameObject* box = MakeBox("turned", {0, 0, 20}, {2, 2, 2});
    box->transform()->SetRotation(Quaternion::Euler(0, 45, 0));
    ASSERT_TRUE(Physics::Raycast({0, 0, 15}, {0, 0, 1}, hit));
    // Turned by 45 degrees, the box points an edge at the ray. That edge is half a diagonal from
    // the centre, the square root of 2 for a side of 2, so the hit is near z 18.586.
    EXPECT_NEAR(hit.point.z, 20 - std::sqrt(2.0f), 1e-3f);
}

// The pane is 0.5 thick and fills z 4.75 to 5.25. A line over the whole step crosses it, although
// neither end point is inside. The lines ending at 4.7 and starting at 5.3 stay just clear of it.
TEST(Queries, LinecastBetweenFramesCatchesAThinBoxCrossedInOneStep) {
    testing::TestWorld tw;
    MakeBox("pane", {0, 0, 5}, {4, 4, 0.5f});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 10}, hit));
    EXPECT_NEAR(hit.distance, 4.75f, 1e-4f);
    EXPECT_EQ(hit.collider->gameObject()->name(), "pane");
    EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 4.7f}));
    EXPECT_FALSE(Physics::Linecast({0, 0, 5.3f}, {0, 0, 10}));
    EXPECT_FALSE(Physics::Linecast({0, 0, 1}, {0, 0, 1}));  // standing still: quietly nothing
    // An object that has not moved gives a line with no direction, which must count as a miss
    // without leaving a message in the log.
    EXPECT_FALSE(tw.Logged("Linecast"));
}

TEST(Queries, OverlapSphereAnswersCollidersInRangeOnTheMaskByInstanceId) {
    testing::TestWorld tw;
    GameObject* b = MakeBox("b", {2.4f, 0, 0}, {1, 1, 1});      // face at 1.9: in
    GameObject* a = MakeSphere("a", {0, 0, -2.5f}, 0.6f);       // surface at 1.9: in
    MakeSphere("out", {0, 3, 0}, 0.5f);                         // surface at 2.5: out
    GameObject* enemy = MakeSphere("enemy", {-1, 0, 0}, 0.5f);  // in, on layer 8
    enemy->SetLayer(8);
    GameObject* trigger = MakeSphere("zone", {0, 0, 0}, 0.2f);
    trigger->GetComponent<Collider>()->SetIsTrigger(true);

    auto all = Physics::OverlapSphere({0, 0, 0}, 2);
    std::vector<GameObject*> names;
    for (Collider* c : all) names.push_back(c->gameObject());
    // The order is that of creation: b comes before a, and the enemy comes third although its
    // centre is nearer than theirs. The trigger is in the list too, so the default setting
    // includes triggers.
    EXPECT_EQ(names, (std::vector<GameObject*>{b, a, enemy, trigger}));

    auto enemies = Physics::OverlapSphere({0, 0, 0}, 2, 1 << 8);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(enemies[0]->gameObject(), enemy);

    auto solid =
        Physics::OverlapSphere({0, 0, 0}, 2, Physics::AllLayers, QueryTriggerInteraction::Ignore);
    // Ignoring triggers drops only the zone, leaving b, a and the enemy.
    EXPECT_EQ(solid.size(), 3u);
}

// Covers both ways to take a collider out, through its object and through the collider itself,
// with a ray and an overlap after each. Reactivating in between shows that the object comes back
// just as promptly.
TEST(Queries, DeactivatedOrDisabledCollidersVanishAtOnce) {
    testing::TestWorld tw;
    GameObject* box = MakeBox("box", {0, 0, 5}, {1, 1, 1});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    box->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 5}, 1).empty());
    box->SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    box->GetComponent<Collider>()->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 5}, 1).empty());
}

TEST(Queries, ChildCollidersOfAMovedRootAreFoundAtTheirNewPosesInTheSameFrame) {
    testing::TestWorld tw;
    // A character root carrying a kinematic rag part, and a cluster carrying a dynamic bullet.
    GameObject* character = GameObject::Create("character");
    GameObject* rag = MakeBox("rag", {0, 1, 0}, {0.5f, 0.5f, 0.5f}, character->transform());
    AddBody(rag, BodyKind::Kinematic);
    GameObject* cluster = GameObject::Create("cluster");
    GameObject* bullet = MakeSphere("bullet", {1, 0, 0}, 0.25f, cluster->transform());
    AddBody(bullet, BodyKind::Dynamic);
    // Lets both bodies be simulated at their first poses, so the queries below fail if they still
    // answer from those.
    tw.Step(2);

    character->transform()->SetPosition({10, 0, 0});
    // A quarter turn about z takes the local offset (0, 1, 0) to (-1, 0, 0), and the root's x of
    // 10 then gives 9.
    character->transform()->SetRotation(Quaternion::Euler(0, 0, 90));  // rag now at (9, 0, 0)
    cluster->transform()->SetPosition({0, 0, 20});                     // bullet at (1, 0, 20)
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({9, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), rag);
    // The rag is 0.5 high and centred on y 0, so its top is at 0.25.
    EXPECT_NEAR(hit.point.y, 0.25f, 1e-4f);
    EXPECT_EQ(hit.rigidbody(), rag->GetComponent<Rigidbody>());
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}));  // nothing left where it was
    auto found = Physics::OverlapSphere({1, 0, 20}, 0.1f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->gameObject(), bullet);
    EXPECT_TRUE(Physics::OverlapSphere({1, 0, 0}, 0.1f).empty());
}

// Queries skip their sync walk while no transform moves; changes that move nothing must still
// show in the very next query.
TEST(Queries, SeeChangesThatMoveNothingAtOnce) {
    testing::TestWorld tw;
    GameObject* ball = MakeSphere("ball", {0, 0, 5}, 0.5f);
    auto* sphere = ball->GetComponent<SphereCollider>();
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));

    ball->SetLayer(8);
    // The mask holds only layer 0, which the ball has just left. The overlap that follows finds it
    // under its new layer.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, Mathf::Infinity, 1 << 0));
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, 0.1f, 1 << 8).size(), 1u);
    ball->SetLayer(0);

    sphere->SetRadius(2);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 3, 1e-4f);
    // The top of the grown sphere is at y 2 and the probe reaches down to 1.9, so they touch. With
    // the former radius of 0.5 they would not.
    EXPECT_EQ(Physics::OverlapSphere({0, 2.5f, 5}, 0.6f).size(), 1u);

    sphere->SetIsTrigger(true);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, Mathf::Infinity,
                                  Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore));
    sphere->SetIsTrigger(false);

    // A collider added, and a body added under it, between two queries.
    GameObject* wall = MakeBox("wall", {0, 0, 2}, {1, 1, 0.5f});
    // The wall's front is at z 1.75 and the ball's at 3, so the new collider must win as soon as
    // it exists.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject(), wall);
    // The collider stays where it is and only its owner changes, yet the next hit has to name the
    // new body.
    wall->AddComponent<Rigidbody>()->SetIsKinematic(true);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.rigidbody(), wall->GetComponent<Rigidbody>());
    // Switching to dynamic must not lose the collider from the queries either.
    wall->GetComponent<Rigidbody>()->SetIsKinematic(false);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject(), wall);
}

TEST(Queries, ColliderHelpersWorkOnTheShapeAlone) {
    testing::TestWorld tw;
    GameObject* box = MakeBox("box", {0, 0, 0}, {2, 2, 2});
    auto* c = box->GetComponent<Collider>();
    Vector3 mn, mx;
    ASSERT_TRUE(c->GetBounds(mn, mx));
    EXPECT_EQ(mn, Vector3(-1, -1, -1));
    EXPECT_EQ(mx, Vector3(1, 1, 1));
    // A point outside is brought to the nearest face, here x 5 to x 1, while the inside point in
    // the next check comes back unchanged.
    EXPECT_EQ(c->ClosestPoint({5, 0.5f, 0}), Vector3(1, 0.5f, 0));
    EXPECT_EQ(c->ClosestPoint({0.5f, 0, 0}), Vector3(0.5f, 0, 0));
    RaycastHit hit;
    EXPECT_TRUE(c->Raycast(Ray({0, 0, -5}, {0, 0, 1}), hit, 10));
    EXPECT_NEAR(hit.distance, 4, 1e-4f);
    // The face is 4 away, so a reach of 3 misses what a reach of 10 has just hit.
    EXPECT_FALSE(c->Raycast(Ray({0, 0, -5}, {0, 0, 1}), hit, 3));
}

}  // namespace
}  // namespace engine
