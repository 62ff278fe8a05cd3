// World poses are cached per transform and rebuilt lazily: whatever order moves and reads come
// in, a read must give exactly what composing the local matrices from scratch gives, and change
// versions and watchers must see every move, including one made by an ancestor after the
// descendant was last read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/testing/TestWorld.h"

// Its own namespace: batched compiles put it beside other tests' file-local names.
namespace engine::transform_test {
namespace {

// root -> mid -> leaf, each turned and scaled, and a sibling of the leaf.
struct Chain {
    testing::TestWorld tw;
    Transform* root = GameObject::Create("root")->transform();
    Transform* mid = GameObject::Create("mid", root)->transform();
    Transform* leaf = GameObject::Create("leaf", mid)->transform();
    Transform* sibling = GameObject::Create("sibling", mid)->transform();

    Chain() {
        root->SetLocalPosition({1, 2, 3});
        root->SetLocalRotation(Quaternion::Euler(10, 20, 30));
        root->SetLocalScale({2, 2, 2});
        mid->SetLocalPosition({-4, 0.5f, 7});
        mid->SetLocalRotation(Quaternion::Euler(-35, 80, 5));
        mid->SetLocalScale({1, 0.5f, 3});
        leaf->SetLocalPosition({0.25f, -9, 2});
        leaf->SetLocalRotation(Quaternion::Euler(60, -15, 100));
    }
};

// The world matrix composed from scratch with the general 4x4 product.
Matrix4x4 Composed(const Transform& t) {
    const Matrix4x4 local = Matrix4x4::TRS(t.localPosition(), t.localRotation(), t.localScale());
    return t.parent() ? Composed(*t.parent()) * local : local;
}

Quaternion ComposedRotation(const Transform& t) {
    return t.parent() ? ComposedRotation(*t.parent()) * t.localRotation() : t.localRotation();
}

struct Step {
    const char* name;
    std::function<void(Chain&)> act;
};

void PrintTo(const Step& s, std::ostream* os) {
    *os << s.name;
}

class TransformCache : public ::testing::TestWithParam<Step> {};

// Reads the leaf first so that its cache is clean, then runs the step: a read afterwards must not
// serve the stale cache, and must agree to the bit with the matrix built from scratch.
TEST_P(TransformCache, ReadsAgreeToTheBitWithTheMatricesComposedFromScratch) {
    Chain c;
    (void)c.leaf->position();
    (void)c.leaf->localToWorldMatrix();
    const Vector3 before = c.leaf->position();
    GetParam().act(c);
    // The pose alone first, then the matrix: both paths build the leaf's cache.
    const Vector3 p = c.leaf->position();
    const Matrix4x4 expected = Composed(*c.leaf);
    EXPECT_EQ(p.x, expected.m[12]);
    EXPECT_EQ(p.y, expected.m[13]);
    EXPECT_EQ(p.z, expected.m[14]);
    EXPECT_EQ(c.leaf->localToWorldMatrix(), expected);
    const Quaternion r = c.leaf->rotation();
    const Quaternion er = ComposedRotation(*c.leaf);
    EXPECT_EQ(r.x, er.x);
    EXPECT_EQ(r.y, er.y);
    EXPECT_EQ(r.z, er.z);
    EXPECT_EQ(r.w, er.w);
    EXPECT_NE(p, before) << "the step should move the leaf";
}

INSTANTIATE_TEST_SUITE_P(
    AfterEachKindOfMove, TransformCache,
    ::testing::Values(
        Step{"RootMoves",
             [](Chain& c) {
                 c.root->SetLocalPosition({5, 5, 5});
             }},
        Step{"RootTurns", [](Chain& c) { c.root->SetLocalRotation(Quaternion::Euler(0, 90, 0)); }},
        Step{"MidScales",
             [](Chain& c) {
                 c.mid->SetLocalScale({3, 1, 0.25f});
             }},
        Step{"LeafTurnsOnly",
             [](Chain& c) {
                 c.leaf->SetLocalPosition({0, 0, 0});
                 c.leaf->SetLocalRotation(Quaternion::Euler(1, 2, 3));
             }},
        Step{"LeafPlacedInTheWorld",
             [](Chain& c) {
                 c.leaf->SetPosition({-3, 8, 1});
             }},
        Step{"MidReadThenRootMoves",
             [](Chain& c) {
                 (void)c.mid->localToWorldMatrix();
                 c.root->Translate({0, 1, 0}, Space::World);
             }},
        Step{"RootMovesTwiceBetweenReads",
             [](Chain& c) {
                 c.root->SetLocalPosition({0, 0, 0});
                 (void)c.sibling->position();
                 c.root->SetLocalPosition({0, -6, 2});
             }},
        Step{"LeafChangesParent", [](Chain& c) { c.leaf->SetParent(c.root, false); }}),
    [](const ::testing::TestParamInfo<Step>& info) { return std::string(info.param.name); });

TEST(TransformVersion, ChangesWhenAnyAncestorMovesAfterTheLastRead) {
    Chain c;
    (void)c.leaf->localToWorldMatrix();
    const uint64_t start = c.leaf->changeVersion();
    EXPECT_EQ(c.leaf->changeVersion(), start) << "nothing moved";
    c.sibling->SetLocalPosition({9, 9, 9});
    EXPECT_EQ(c.leaf->changeVersion(), start) << "a sibling's move is not the leaf's";

    c.root->SetLocalPosition({7, 0, 0});
    const uint64_t afterRoot = c.leaf->changeVersion();
    EXPECT_GT(afterRoot, start);
    (void)c.leaf->position();
    EXPECT_EQ(c.leaf->changeVersion(), afterRoot) << "reading does not count as a move";

    // A second move of an ancestor that is already dirty must still show.
    c.mid->SetLocalPosition({1, 1, 1});
    (void)c.mid->position();
    c.mid->SetLocalPosition({2, 1, 1});
    EXPECT_GT(c.leaf->changeVersion(), afterRoot);
}

struct CountingWatcher final : detail::TransformWatcher {
    int moves = 0;
    int hierarchyChanges = 0;
    void OnTransformChanged(bool hierarchy) override { ++(hierarchy ? hierarchyChanges : moves); }
};

TEST(TransformWatch, HearsOfAMoveOncePerReadAndOfMovesMadeByAncestors) {
    Chain c;
    CountingWatcher w;
    c.leaf->AddWatcher(&w);
    (void)c.leaf->localToWorldMatrix();
    c.leaf->SetLocalPosition({1, 0, 0});
    c.leaf->SetLocalPosition({2, 0, 0});
    EXPECT_EQ(w.moves, 1) << "unread moves are told once";
    (void)c.leaf->position();
    c.root->SetLocalRotation(Quaternion::Euler(0, 45, 0));
    EXPECT_EQ(w.moves, 2) << "a read re-arms it, and an ancestor's move reaches it";
    c.leaf->SetParent(c.root);
    EXPECT_GE(w.hierarchyChanges, 1);
    c.leaf->RemoveWatcher(&w);
}

// Effects and shots set their whole pose every frame though most of it stays put: that must not
// count as a move (physics would re-sync, and children would rebuild their caches).
TEST(TransformWatch, SettingThePoseItAlreadyHasMovesNothing) {
    Chain c;
    CountingWatcher w;
    c.leaf->AddWatcher(&w);
    const Vector3 localPos = c.leaf->localPosition();
    const Quaternion localRot = c.leaf->localRotation();
    const uint64_t version = c.leaf->changeVersion();
    const uint64_t global = Transform::globalChangeCount();

    c.leaf->SetLocalPosition(localPos);
    c.leaf->SetLocalRotation(localRot);
    c.leaf->SetLocalScale(c.leaf->localScale());
    c.mid->SetLocalPosition(c.mid->localPosition());
    c.root->SetPosition(c.root->position());
    c.root->SetRotation(c.root->rotation());
    EXPECT_EQ(w.moves, 0);
    EXPECT_EQ(c.leaf->changeVersion(), version);
    EXPECT_EQ(Transform::globalChangeCount(), global);
    EXPECT_EQ(0, std::memcmp(&localPos, &c.leaf->localPosition(), sizeof(Vector3)));
    EXPECT_EQ(0, std::memcmp(&localRot, &c.leaf->localRotation(), sizeof(Quaternion)));

    // The same world rotation again under the same parent gives the same local one.
    c.leaf->SetRotation(Quaternion::Euler(5, 6, 7));
    (void)c.leaf->position();
    const int turned = w.moves;
    c.leaf->SetRotation(Quaternion::Euler(5, 6, 7));
    EXPECT_EQ(w.moves, turned);

    // Any other bits count, a zero's sign included.
    c.root->SetLocalPosition({0, 0, 0});
    (void)c.leaf->position();
    const int before = w.moves;
    c.root->SetLocalPosition({-0.0f, 0, 0});
    EXPECT_EQ(w.moves, before + 1);
    EXPECT_GT(c.leaf->changeVersion(), version);
    c.leaf->RemoveWatcher(&w);
}

// Shots and effects live under containers at the origin, whose matrices are the identity and
// are skipped: what comes out must still be the general product's bits, a zero's sign included,
// and a container that leaves the origin (or comes back) must be noticed.
struct Containers {
    testing::TestWorld tw;
    Transform* root = GameObject::Create("root")->transform();
    Transform* mid = GameObject::Create("mid", root)->transform();
    Transform* shot = GameObject::Create("shot", mid)->transform();
};

struct ContainerCase {
    const char* name;
    std::function<void(Containers&)> act;  // after the shot's pose has been read once
};

void PrintTo(const ContainerCase& c, std::ostream* os) {
    *os << c.name;
}

// Equal bits, or both not a number (which of its forms the sums give is not part of the contract).
bool SameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(float)) == 0;
}

class UnderAContainer : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(UnderAContainer, PosesAreTheGeneralProductsToTheBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 points[] = {{3, -2, 7.5f},   {-0.0f, 0, -0.0f},   {-0.0f, -1, -0.0f},
                              {0, -0.0f, 5},   {1e-40f, -3e38f, 0}, {inf, 1, -0.0f},
                              {-0.0f, nan, 2}, {2, 0, -inf}};
    for (const Vector3& point : points) {
        SCOPED_TRACE(::testing::Message() << point.x << ", " << point.y << ", " << point.z);
        Containers c;
        c.shot->SetLocalPosition({9, 9, 9});
        (void)c.shot->position();
        GetParam().act(c);

        c.shot->SetLocalPosition(point);
        const Vector3 world = c.shot->position();
        const Matrix4x4 expected = Composed(*c.shot);
        EXPECT_TRUE(SameFloat(world.x, expected.m[12]));
        EXPECT_TRUE(SameFloat(world.y, expected.m[13]));
        EXPECT_TRUE(SameFloat(world.z, expected.m[14]));
        // The bottom row is kept affine, which the product of a non-finite column is not.
        for (int i = 0; i < 16; ++i) {
            if (i % 4 == 3) continue;
            EXPECT_TRUE(SameFloat(c.shot->localToWorldMatrix().m[i], expected.m[i])) << i;
        }

        c.shot->SetPosition(point);
        const Vector3 local = Composed(*c.mid).inverse().MultiplyPoint3x4(point);
        EXPECT_TRUE(SameFloat(c.shot->localPosition().x, local.x));
        EXPECT_TRUE(SameFloat(c.shot->localPosition().y, local.y));
        EXPECT_TRUE(SameFloat(c.shot->localPosition().z, local.z));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShotsAndEffects, UnderAContainer,
    ::testing::Values(ContainerCase{"BothAtTheOrigin", [](Containers&) {}},
                      ContainerCase{"RootLeavesTheOrigin",
                                    [](Containers& c) {
                                        c.root->SetLocalPosition({1, -2, 0.5f});
                                    }},
                      ContainerCase{"MidComesBackToTheOrigin",
                                    [](Containers& c) {
                                        c.mid->SetLocalPosition({4, 4, 4});
                                        (void)c.shot->position();
                                        c.mid->SetLocalPosition({0, 0, 0});
                                    }},
                      ContainerCase{"RootAtMinusZero",
                                    [](Containers& c) {
                                        c.root->SetLocalPosition({0, -0.0f, 0});
                                    }},
                      ContainerCase{"MidTurns",
                                    [](Containers& c) {
                                        c.mid->SetLocalRotation(Quaternion::Euler(0, 90, 0));
                                    }},
                      ContainerCase{"RootScaledAndBack",
                                    [](Containers& c) {
                                        c.root->SetLocalScale({2, 2, 2});
                                        (void)c.shot->localToWorldMatrix();
                                        c.root->SetLocalScale({1, 1, 1});
                                    }}),
    [](const ::testing::TestParamInfo<ContainerCase>& info) {
        return std::string(info.param.name);
    });

TEST(QuaternionUnitFastPaths, GiveWhatTheGeneralFormulaGives) {
    const Quaternion unit = Quaternion::Euler(12, 34, 56);
    const float sqr = Quaternion::Dot(unit, unit);
    const Quaternion n = unit.normalized();
    const float mag = std::sqrt(sqr);
    EXPECT_EQ(n.x, unit.x / mag);
    EXPECT_EQ(n.w, unit.w / mag);
    const Quaternion inv = Quaternion::Inverse(unit);
    EXPECT_EQ(inv.x, -unit.x / sqr);
    EXPECT_EQ(inv.w, unit.w / sqr);

    const Quaternion longer{0, 0, 2, 0};
    EXPECT_EQ(longer.normalized().z, 1.0f);
    EXPECT_EQ(Quaternion::Inverse(longer).z, -0.5f);
}

}  // namespace
}  // namespace engine::transform_test
