/*
 * Checks the nearest-enemy search on objects added to the manager by hand; the world is never
 * stepped, so the list holds just what each test put there.
 */
#include <gtest/gtest.h>

#include "SessionTestScene.h"

namespace session_test {
namespace {

using engine::GameObject;

GameObject* At(const char* name, engine::Vector3 p) {
    GameObject* g = GameObject::Create(name);
    g->transform()->SetPosition(p);
    return g;
}

TEST(EnermyManagerNearest, TiesGoToTheLaterEnemyAndAnEmptyListGivesNone) {
    engine::testing::TestWorld tw;
    auto* manager = GameObject::Create("EnermyManager")->AddComponent<EnermyManager>();
    GameObject* from = At("Fighter", {0, 0, 0});
    EXPECT_EQ(manager->Nearest(from), nullptr);

    GameObject* far = At("far", {0, 0, 30});
    GameObject* left = At("left", {-5, 0, 0});
    GameObject* right = At("right", {5, 0, 0});
    manager->Add(far);
    manager->Add(left);
    manager->Add(right);
    // left and right are both 5 units away, so the order of adding decides; far, at 30, loses
    // although it came first.
    EXPECT_EQ(manager->Nearest(from), right);
    manager->enermies.pop_back();
    EXPECT_EQ(manager->Nearest(from), left);
}

TEST(EnermyManagerNearest, AnEnemyBeyondTheSearchLimitIsNeverFound) {
    engine::testing::TestWorld tw;
    auto* manager = GameObject::Create("EnermyManager")->AddComponent<EnermyManager>();
    // Nothing nearer competes with this enemy, so a null result comes from the distance alone.
    manager->Add(At("far", {0, 0, 100000}));
    EXPECT_EQ(manager->Nearest(At("Fighter", {0, 0, 0})), nullptr);
}

}  // namespace
}  // namespace session_test
