/*
 * Checks which component a lookup by type returns, and at which address, for base classes, derived
 * classes and an interface that is not a component. The fixture builds one object with a single
 * component and one with three, and keeps the pointers that `AddComponent` returned as the
 * expected answers. Lookups run in pairs, because a remembered answer has to match the first one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

struct Tagged {
    virtual ~Tagged() = default;
    int tag = 7;
};
struct Base : Behaviour {};
struct Derived : Base {};
struct Other : Behaviour {};
// The interface comes first, so its pointer differs from the component's.
struct Mixed : Tagged, Behaviour {};

// Each lookup is asked twice: once as the first of its kind, once answered from what was learnt.
class ComponentLookup : public ::testing::Test {
protected:
    void SetUp() override {
        mixedOnly = GameObject::Create("mixed");
        mixed = mixedOnly->AddComponent<Mixed>();
        // The order matters: `derived` is added before `base`, so a lookup for `Base` must return
        // the derived component, not the exact match behind it.
        several = GameObject::Create("several");
        other = several->AddComponent<Other>();
        derived = several->AddComponent<Derived>();
        base = several->AddComponent<Base>();
    }
    testing::TestWorld tw;
    GameObject* mixedOnly = nullptr;
    GameObject* several = nullptr;
    Mixed* mixed = nullptr;
    Other* other = nullptr;
    Derived* derived = nullptr;
    Base* base = nullptr;
};

TEST_F(ComponentLookup, FindsTheFirstComponentOfAKindOrDerivedFromIt) {
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_EQ(several->GetComponent<Base>(), derived);
        EXPECT_EQ(several->GetComponent<Derived>(), derived);
        EXPECT_EQ(several->GetComponent<Other>(), other);
        EXPECT_EQ(several->GetComponent<Mixed>(), nullptr);
        EXPECT_EQ(several->GetComponents<Base>(), (std::vector<Base*>{derived, base}));
        EXPECT_EQ(mixedOnly->GetComponent<Base>(), nullptr);
    }
}

TEST_F(ComponentLookup, AnInterfaceLaidBeforeTheComponentComesBackAtItsOwnAddress) {
    for (int ask = 0; ask < 2; ++ask) {
        Tagged* t = mixedOnly->GetComponent<Tagged>();
        ASSERT_EQ(t, static_cast<Tagged*>(mixed));
        // Reading the field through the interface fails if the component's address was handed back
        // without adjustment.
        EXPECT_EQ(t->tag, 7);
        EXPECT_EQ(several->GetComponent<Tagged>(), nullptr);
    }
    auto* copy = Instantiate(Ref<GameObject>(mixedOnly));
    // The clone must answer with its own component, not with one remembered from the source
    // object.
    EXPECT_EQ(copy->GetComponent<Tagged>(), static_cast<Tagged*>(copy->GetComponent<Mixed>()));
}

}  // namespace
}  // namespace engine
