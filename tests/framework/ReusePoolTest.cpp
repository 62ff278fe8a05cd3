/*
 * Checks how the reuse pool lends objects out and takes them back. Add files an object under a key
 * with an in-use flag, Get returns the first idle object under that key and marks it in use, and
 * Useing with false makes it idle again.
 */
#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "framework/ReusePoolComponent.h"

namespace gk {
namespace {

using engine::GameObject;
using engine::testing::TestWorld;

class Pools : public ::testing::Test {
protected:
    Pools() { pools = ComponentManager::Instance()->GetGKComponent<IReusePoolComponent>(); }
    TestWorld tw;
    IReusePoolComponent* pools = nullptr;
    const ReusePoolType kObjects = ReusePoolType::GameObject;
};

TEST_F(Pools, AnObjectInUseIsNotHandedOutUntilMarkedIdle) {
    EXPECT_EQ(pools->Get(kObjects, "k"), nullptr);
    GameObject* a = GameObject::Create("a");
    // The last argument marks the object as in use from the start, so Get finds nothing until
    // Useing clears the mark.
    pools->Add(kObjects, "k", a, true);
    EXPECT_EQ(pools->Get(kObjects, "k"), nullptr);
    pools->Useing(kObjects, a, false);
    EXPECT_EQ(pools->Get(kObjects, "k"), a);
    // The previous Get took the only idle object, so this one returns null.
    EXPECT_EQ(pools->Get(kObjects, "k"), nullptr);
}

TEST_F(Pools, IdleObjectsComeOutInTheOrderAddedAndOnlyUnderTheirKey) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* c = GameObject::Create("c");
    for (GameObject* o : {a, b, c}) pools->Add(kObjects, "k", o, false);
    pools->Add(kObjects, "other", GameObject::Create("d"), false);
    EXPECT_EQ(pools->Get(kObjects, "k"), a);
    EXPECT_EQ(pools->Get(kObjects, "k"), b);
    // At this point a and b are lent out and c is idle. Returning a puts it ahead of c again,
    // because it keeps its original place.
    pools->Useing(kObjects, a, false);
    EXPECT_EQ(pools->Get(kObjects, "k"), a);  // the first idle one, not the next in line
    EXPECT_EQ(pools->Get(kObjects, "k"), c);
    EXPECT_EQ(pools->Get(kObjects, "k"), nullptr);
    EXPECT_EQ(pools->Get(kObjects, "other")->name(), "d");
}

TEST_F(Pools, TheKindWithoutAPoolDoesNothing) {
    GameObject* a = GameObject::Create("a");
    pools->Add(ReusePoolType::UI, "k", a, false);
    EXPECT_EQ(pools->Get(ReusePoolType::UI, "k"), nullptr);
    EXPECT_EQ(pools->Get(kObjects, "k"), nullptr);
    auto* service = static_cast<ReusePoolComponent*>(pools);
    // Looks into the GameObject pool to show that the UI request was dropped and not filed there.
    auto* pool = static_cast<GameObjectPool*>(service->reusePoolMap.at(kObjects).get());
    EXPECT_TRUE(pool->abMap.empty());
    EXPECT_TRUE(pool->isUseingMap.empty());
}

TEST_F(Pools, AComponentStandsForItsObject) {
    GameObject* a = GameObject::Create("a");
    auto* t = a->transform();
    pools->Add(kObjects, "k", t, false);
    // The object was added through its transform, and Get with a component type returns that same
    // component.
    EXPECT_EQ(pools->Get<engine::Transform>(kObjects, "k"), t);
}

}  // namespace
}  // namespace gk
