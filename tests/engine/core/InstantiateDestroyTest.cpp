/*
 * Copies and destroys objects in a small world and follows what becomes of the handles to them.
 * The copy tests build a template or a live object, call Instantiate and compare the result with
 * the original: handles, pose, active state and refusals. The destruction tests keep a Ref beside
 * the raw pointer, because the Ref can still be asked once the object is gone. Destroy takes
 * effect during a later Step, DestroyImmediate before it returns. Destruction counts live in the
 * test body, so they outlast the components that raise them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>

#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

struct Links : Behaviour {
    Ref<Transform> inside;    // a transform within the same hierarchy
    Ref<GameObject> outside;  // an object elsewhere
    std::vector<Ref<Links>> peers;
    int authored = 0;
    int awakes = 0;
    void Awake() override { ++awakes; }
};

TEST(InstantiateTest, HandlesIntoTheCopyAreRemappedAndOthersKept) {
    testing::TestWorld tw;
    GameObject* elsewhere = GameObject::Create("elsewhere");
    GameObject* tmpl = GameObject::CreateTemplate("ship");
    GameObject* gun = GameObject::Create("gun", tmpl->transform());
    auto* links = tmpl->AddComponent<Links>();
    auto* gunLinks = gun->AddComponent<Links>();
    links->inside = gun->transform();
    links->outside = elsewhere;
    // Covers handles inside a container, one of them pointing back at the very component that
    // holds it.
    links->peers = {gunLinks, links};
    links->authored = 7;
    EXPECT_EQ(links->awakes, 0) << "templates are inert";

    GameObject* copy = Instantiate(Ref<GameObject>(tmpl));
    ASSERT_NE(copy, nullptr);
    auto* copied = copy->GetComponent<Links>();
    Transform* copiedGun = copy->transform()->GetChild(0);
    EXPECT_EQ(copied->inside.Get(), copiedGun);
    EXPECT_EQ(copied->outside.Get(), elsewhere);
    ASSERT_EQ(copied->peers.size(), 2u);
    EXPECT_EQ(copied->peers[0].Get(), copiedGun->gameObject()->GetComponent<Links>());
    EXPECT_EQ(copied->peers[1].Get(), copied);
    EXPECT_EQ(copied->authored, 7);
    // Exactly 1 because the template never awoke: the copy takes over its count of 0 and adds its
    // own Awake.
    EXPECT_EQ(copied->awakes, 1);
    EXPECT_FALSE(copy->isTemplate());
    EXPECT_EQ(links->inside.Get(), gun->transform()) << "the original is untouched";
}

TEST(InstantiateTest, PoseFormAndParentForm) {
    testing::TestWorld tw;
    GameObject* tmpl = GameObject::CreateTemplate("t");
    tmpl->transform()->SetLocalPosition({1, 2, 3});
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->SetPosition({10, 0, 0});

    GameObject* local = Instantiate(Ref<GameObject>(tmpl), parent->transform());
    EXPECT_EQ(local->transform()->parent(), parent->transform());
    // The template's position is read as local to the parent: (1, 2, 3) under (10, 0, 0) gives
    // (11, 2, 3).
    EXPECT_EQ(local->transform()->position(), Vector3(11, 2, 3));

    GameObject* posed = Instantiate(Ref<GameObject>(tmpl), Vector3(0, 5, 0),
                                    Quaternion::Euler(0, 90, 0), parent->transform());
    // The pose form takes world coordinates, so the parent's offset of 10 is not added.
    EXPECT_EQ(posed->transform()->position(), Vector3(0, 5, 0));
    EXPECT_EQ(posed->transform()->forward(), Vector3::right);

    // Keeping the world pose under a scaled, turned parent keeps the world scale too.
    parent->transform()->SetLocalScale({2, 2, 2});
    parent->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    GameObject* stays = Instantiate(Ref<GameObject>(tmpl), parent->transform(), true);
    // The parent now sits at x 10, turned and doubled in size, yet the copy must show the
    // template's own world pose. For the scale that means a local 0.5 under the parent's 2.
    // Undoing the parent's transform rounds, hence the tolerances.
    EXPECT_LT(Vector3::Distance(stays->transform()->position(), Vector3(1, 2, 3)), 1e-4f);
    EXPECT_LT(Quaternion::Angle(stays->transform()->rotation(), Quaternion::identity), 1e-2f);
    EXPECT_LT(Vector3::Distance(stays->transform()->lossyScale(), Vector3(1, 1, 1)), 1e-5f);
}

TEST(InstantiateTest, AnInactiveLiveObjectCopiesInactiveAndAwakensOnActivation) {
    testing::TestWorld tw;
    GameObject* live = GameObject::Create("live");
    live->AddComponent<Links>();
    live->SetActive(false);
    GameObject* copy = Instantiate(Ref<GameObject>(live));
    EXPECT_FALSE(copy->activeSelf());
    auto* links = copy->GetComponent<Links>();
    EXPECT_FALSE(links->awoken());
    const int copiedCount = links->awakes;  // an authored field: copied from the original
    copy->SetActive(true);
    // Measured against the stored count, so exactly one Awake is shown whatever number the
    // original had reached.
    EXPECT_EQ(links->awakes, copiedCount + 1);
}

TEST(InstantiateTest, CopyingNothingIsAnError) {
    testing::TestWorld tw;
    EXPECT_THROW(Instantiate(Ref<GameObject>()), std::invalid_argument);
    GameObject* gone = GameObject::Create("gone");
    // Taken while the object lives. Its later state differs from the default handle above,
    // destroyed rather than empty, and both must be refused.
    Ref<GameObject> handle(gone);
    DestroyImmediate(gone);
    EXPECT_THROW(Instantiate(handle), std::invalid_argument);
}

// Copies the component's own object (with its children), not the hierarchy above it.
TEST(InstantiateTest, ComponentFormAnswersTheCopysComponent) {
    testing::TestWorld tw;
    GameObject* tmpl = GameObject::CreateTemplate("t");
    GameObject* inner = GameObject::Create("inner", tmpl->transform());
    Ref<Links> original(inner->AddComponent<Links>());
    Links* copy = Instantiate(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original.Get());
    EXPECT_EQ(copy->gameObject()->name(), "inner");
    // The original hangs under a template, but its copy is a root and, as checked next, live.
    EXPECT_EQ(copy->transform()->parent(), nullptr);
    EXPECT_FALSE(copy->gameObject()->isTemplate());
}

// Adds to a counter owned by the test. The pointer must be set before the object goes, since
// OnDestroy dereferences it without a check; several probes may share one counter.
struct DestroyProbe : Behaviour {
    int* destroys = nullptr;
    void OnDestroy() override { ++*destroys; }
};

// Watches another object from LateUpdate, which runs before the destruction point.
struct Watcher : Behaviour {
    Ref<GameObject> target;
    bool aliveInLateUpdate = false;
    void LateUpdate() override { aliveInLateUpdate = static_cast<bool>(target); }
};

TEST(DestroyTest, DeferredUntilTheFramesDestructionPointThenFalse) {
    testing::TestWorld tw;
    int destroys = 0;
    GameObject* doomed = GameObject::Create("doomed");
    doomed->AddComponent<DestroyProbe>()->destroys = &destroys;
    GameObject* child = GameObject::Create("child", doomed->transform());
    child->AddComponent<DestroyProbe>()->destroys = &destroys;
    auto* watcher = GameObject::Create("watcher")->AddComponent<Watcher>();
    watcher->target = doomed;
    Ref<GameObject> doomedRef(doomed), childRef(child);
    tw.Step();

    Destroy(doomed);
    Destroy(doomed);  // twice is harmless
    EXPECT_TRUE(doomedRef);
    EXPECT_EQ(GameObject::Find("doomed"), doomed) << "found like any live object until then";
    tw.Step();
    EXPECT_TRUE(watcher->aliveInLateUpdate);
    EXPECT_FALSE(doomedRef);
    EXPECT_FALSE(childRef) << "children go with their parent";
    EXPECT_FALSE(doomedRef.IsEmpty()) << "destroyed is not empty";
    // One call from each of the two probes, parent's and child's; the second Destroy adds none.
    EXPECT_EQ(destroys, 2);
    EXPECT_EQ(GameObject::Find("doomed"), nullptr);
    tw.Step();
    EXPECT_EQ(destroys, 2) << "OnDestroy runs once";
    // A handle held in a component's field turns false just like the local ones.
    EXPECT_FALSE(watcher->target);
    // The watcher's object is the one left.
    EXPECT_EQ(tw->SceneObjectCount(), 1u);
}

TEST(DestroyTest, ImmediateDestructionAndDelayedDestruction) {
    // With 0.1 s frames the 0.25 s delay outlasts two steps (0.2 s) and ends within the third (0.3
    // s).
    testing::TestWorld tw(0.1f);
    int destroys = 0;
    GameObject* now = GameObject::Create("now");
    now->AddComponent<DestroyProbe>()->destroys = &destroys;
    Ref<GameObject> nowRef(now);
    DestroyImmediate(now);
    EXPECT_FALSE(nowRef);
    EXPECT_EQ(destroys, 1);
    DestroyImmediate(nowRef);  // harmless

    Ref<GameObject> later(GameObject::Create("later"));
    Destroy(later, 0.25f);
    tw.Step(2);
    EXPECT_TRUE(later);
    tw.Step(1);
    EXPECT_FALSE(later);
}

TEST(DestroyTest, HandlesOfFreedObjectsNeverMatchNewObjects) {
    testing::TestWorld tw;
    std::vector<Ref<GameObject>> old;
    // Each object dies before the next is made, which invites the world to reuse its storage. A
    // handle must therefore tell apart two objects that occupied the same place.
    for (int i = 0; i < 64; ++i) {
        GameObject* o = GameObject::Create("old");
        old.emplace_back(o);
        DestroyImmediate(o);
    }
    std::unordered_set<Ref<GameObject>> oldKeys(old.begin(), old.end());
    for (int i = 0; i < 64; ++i) {
        Ref<GameObject> fresh(GameObject::Create("new"));
        EXPECT_EQ(oldKeys.count(fresh), 0u);
        // The set lookup compares only handles whose hashes meet, so each old handle is also
        // compared directly.
        for (auto& o : old) EXPECT_FALSE(o == fresh);
    }
}

TEST(DestroyTest, ADestroyedComponentLeavesItsObject) {
    testing::TestWorld tw;
    GameObject* go = GameObject::Create("go");
    int destroys = 0;
    auto* probe = go->AddComponent<DestroyProbe>();
    probe->destroys = &destroys;
    Ref<DestroyProbe> ref(probe);
    Destroy(probe);
    // Destroying a component is deferred as well: it can still be found until the step, and
    // afterwards its object lives on without it.
    EXPECT_NE(go->GetComponent<DestroyProbe>(), nullptr);
    tw.Step();
    EXPECT_EQ(go->GetComponent<DestroyProbe>(), nullptr);
    EXPECT_FALSE(ref);
    EXPECT_EQ(destroys, 1);
}

}  // namespace
}  // namespace engine
