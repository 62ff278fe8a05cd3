// A parent's children keep their order through every way a child leaves, arrives or moves; a
// child leaving costs O(1), so removals leave gaps that later reads must never show.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"

// Its own namespace: batched compiles put it beside other tests' file-local names.
namespace engine::hierarchy_test {
namespace {

// Children's names as each way of reading them sees them, checked against each other.
std::vector<std::string> Order(const Transform& parent) {
    std::vector<std::string> byList;
    for (const Transform* c : parent.children()) byList.push_back(c->gameObject()->name());
    std::vector<std::string> byIndex;
    for (int32_t i = 0; i < parent.childCount(); ++i) {
        const Transform* c = parent.GetChild(i);
        EXPECT_EQ(c->GetSiblingIndex(), i) << c->gameObject()->name();
        EXPECT_EQ(c->parent(), &parent);
        byIndex.push_back(c->gameObject()->name());
    }
    EXPECT_EQ(byList, byIndex);
    return byList;
}

// The parent and the order a plain list of its children would have; children are picked from the
// list, so the parent's own reads happen only where a test checks them.
struct Family {
    testing::TestWorld tw;
    Transform* parent = GameObject::Create("parent")->transform();
    Transform* elsewhere = GameObject::Create("elsewhere")->transform();
    std::vector<Transform*> model;
    int32_t made = 0;

    Transform* Add() {
        Transform* t = GameObject::Create("c" + std::to_string(made++), parent)->transform();
        model.push_back(t);
        return t;
    }
    void Forget(Transform* t) { model.erase(std::find(model.begin(), model.end(), t)); }
    std::vector<std::string> Expected() const {
        std::vector<std::string> names;
        for (const Transform* t : model) names.push_back(t->gameObject()->name());
        return names;
    }
};

TEST(Hierarchy, OldestChildrenLeavingFirstKeepTheRestInOrder) {
    Family f;
    for (int i = 0; i < 10; ++i) f.Add();
    for (int i = 0; i < 7; ++i) {
        Transform* oldest = f.model.front();
        f.Forget(oldest);
        DestroyImmediate(oldest->gameObject());
        EXPECT_EQ(f.parent->childCount(), static_cast<int32_t>(f.model.size()));
        if (i % 2) {
            EXPECT_EQ(Order(*f.parent), f.Expected());
        }
    }
    f.Add();
    EXPECT_EQ(Order(*f.parent), f.Expected());
    EXPECT_THROW(f.parent->GetChild(f.parent->childCount()), std::out_of_range);
}

TEST(Hierarchy, DetachChildrenKeepsEveryChildAfterGaps) {
    Family f;
    for (int i = 0; i < 6; ++i) f.Add();
    std::vector<Transform*> kids = f.model;
    kids[1]->SetParent(f.elsewhere);
    kids[3]->SetParent(nullptr);
    f.parent->DetachChildren();
    EXPECT_EQ(f.parent->childCount(), 0);
    EXPECT_TRUE(f.parent->children().empty());
    for (Transform* k : kids) EXPECT_NE(k->parent(), f.parent);
    EXPECT_EQ(f.elsewhere->childCount(), 1);
}

// A long seeded mix of every operation, against the plain list.
TEST(Hierarchy, EveryChangeKeepsTheOrderAPlainListWould) {
    Family f;
    for (int i = 0; i < 6; ++i) f.Add();
    std::mt19937 rng(11);
    auto pick = [&](size_t n) { return static_cast<int32_t>(rng() % n); };
    for (int step = 0; step < 600; ++step) {
        const auto n = f.model.size();
        const int op = n == 0 ? 0 : pick(5);
        Transform* c = n == 0 ? nullptr : f.model[static_cast<size_t>(pick(n))];
        if (op == 0) {
            f.Add();
        } else if (op == 1) {
            f.Forget(c);
            DestroyImmediate(c->gameObject());
        } else if (op == 2) {
            // Out, and maybe back in: then it comes last.
            c->SetParent(f.elsewhere);
            f.Forget(c);
            if (pick(2) == 0) {
                c->SetParent(f.parent);
                f.model.push_back(c);
            }
        } else if (op == 3) {
            const int32_t to = pick(n + 2) - 1;  // out of range on both sides too
            f.Forget(c);
            const auto at = std::clamp<int32_t>(to, 0, static_cast<int32_t>(n) - 1);
            f.model.insert(f.model.begin() + at, c);
            c->SetSiblingIndex(to);
        } else {
            f.Forget(c);
            f.model.insert(f.model.begin(), c);
            c->SetAsFirstSibling();
        }
        ASSERT_EQ(f.parent->childCount(), static_cast<int32_t>(f.model.size()));
        // Only some steps read the order, so gaps pile up between reads.
        if (pick(4) == 0) {
            ASSERT_EQ(Order(*f.parent), f.Expected()) << "step " << step;
        }
    }
    EXPECT_EQ(Order(*f.parent), f.Expected());
}

}  // namespace
}  // namespace engine::hierarchy_test
