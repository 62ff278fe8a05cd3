// Engine calls made from inside engine callbacks: creation, destruction, activation, reparenting
// and scene loads while the world is in the middle of calling someone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

// ---------------------------------------------------------------- destruction from callbacks

// Destroys its own object at once from the callback named by `when`, then touches itself.
struct SelfDestroyer : Behaviour {
    enum class When { Awake, OnEnable, OnDisable, Routine };
    When when = When::Awake;
    int touched = 0;
    void Kill(When w) {
        if (when != w) return;
        DestroyImmediate(gameObject());
        ++touched;  // the object must still be readable until the callback returns
    }
    void Awake() override { Kill(When::Awake); }
    void OnEnable() override { Kill(When::OnEnable); }
    void OnDisable() override { Kill(When::OnDisable); }
    IEnumerator Routine() {
        Kill(When::Routine);
        co_await NextFrame;
        ++touched;
    }
};

// Outside a frame nothing defers the free: the object must survive until its callback returns.
TEST(ReentrancyTest, DestroyImmediateOfSelfInsideACallbackOutsideAFrame) {
    using When = SelfDestroyer::When;
    for (When when : {When::Awake, When::OnEnable, When::OnDisable, When::Routine}) {
        SCOPED_TRACE(static_cast<int>(when));
        testing::TestWorld tw;
        GameObject* go = GameObject::Create("self");
        Ref<GameObject> ref(go);
        SelfDestroyer* s = nullptr;
        {
            World::Batch batch(tw.world());  // set `when` before Awake runs
            s = go->AddComponent<SelfDestroyer>();
            s->when = when;
        }
        if (when == When::OnDisable) go->SetActive(false);
        if (when == When::Routine) s->StartCoroutine(s->Routine());
        EXPECT_FALSE(ref);
        EXPECT_EQ(tw->SceneObjectCount(), 0u);
        tw.Step(2);
    }
}

// A scene builder that destroys something it made: the build's batch must not touch it later.
TEST(ReentrancyTest, ABuilderThatDestroysWhatItMadeOutsideAFrame) {
    struct Probe : Behaviour {
        int awakes = 0;
        void Awake() override { ++awakes; }
    };
    testing::TestWorld tw;
    SceneManager::RegisterScene("reentrancy-build-destroy", [] {
        GameObject* a = GameObject::Create("a");
        a->AddComponent<Probe>();
        DestroyImmediate(a);
        GameObject::Create("b")->AddComponent<Probe>();
    });
    ASSERT_TRUE(SceneManager::LoadScene("reentrancy-build-destroy"));
    EXPECT_EQ(GameObject::Find("a"), nullptr);
    ASSERT_NE(GameObject::Find("b"), nullptr);
    EXPECT_EQ(GameObject::Find("b")->GetComponent<Probe>()->awakes, 1);
}

// Children made or moved under an object while it is being destroyed must not keep pointing at
// it, and objects moved out of it must not leave a freed child behind.
TEST(ReentrancyTest, HierarchyChangesDuringDestructionLeaveNoDanglingLinks) {
    struct Mover : Behaviour {
        Ref<Transform> rescueTo;             // moves this object there in OnDestroy
        Ref<GameObject> adopt;               // moves that object under this one in OnDestroy
        Ref<GameObject>* spawned = nullptr;  // outlives the behaviour
        void OnDisable() override {
            if (spawned) *spawned = GameObject::Create("late-child", transform());
        }
        void OnDestroy() override {
            if (rescueTo) transform()->SetParent(rescueTo.Get());
            if (adopt) adopt->transform()->SetParent(transform());
        }
    };
    testing::TestWorld tw;
    GameObject* safe = GameObject::Create("safe");
    GameObject* orphan = GameObject::Create("orphan");
    GameObject* doomed = GameObject::Create("doomed");
    GameObject* child = GameObject::Create("child", doomed->transform());
    Ref<GameObject> spawned;
    auto* parentMover = doomed->AddComponent<Mover>();
    parentMover->spawned = &spawned;
    parentMover->adopt = orphan;
    child->AddComponent<Mover>()->rescueTo = safe->transform();
    Ref<GameObject> childRef(child);
    Ref<GameObject> orphanRef(orphan);
    DestroyImmediate(doomed);

    EXPECT_FALSE(childRef) << "a child goes with its parent even if it tries to leave";
    EXPECT_EQ(safe->transform()->childCount(), 0);
    EXPECT_FALSE(spawned.IsEmpty());
    EXPECT_FALSE(spawned) << "an object made under a dying parent goes with it";
    ASSERT_TRUE(orphanRef);
    EXPECT_EQ(orphan->transform()->parent(), nullptr) << "a live object is not pulled in";
    tw.Step();
    for (GameObject* o : tw->SceneObjects()) {
        if (Transform* p = o->transform()->parent()) {
            EXPECT_TRUE(Ref<GameObject>(p->gameObject())) << o->name();
        }
    }
}

// A component that destroys an earlier sibling at once while its object is (de)activated: every
// other component still gets its call, so none keeps running on an inactive object.
TEST(ReentrancyTest, SiblingDestroyedDuringActivationDoesNotSkipTheRest) {
    struct Counter : Behaviour {
        Ref<Component> victim;  // destroyed at once from OnDisable / Awake
        int updates = 0, disables = 0, awakes = 0;
        bool killInAwake = false;
        void Awake() override {
            ++awakes;
            if (killInAwake) DestroyImmediate(this);
        }
        void OnDisable() override {
            ++disables;
            if (victim) DestroyImmediate(victim.Get());
        }
        void Update() override { ++updates; }
    };
    testing::TestWorld tw;
    GameObject* go = GameObject::Create("go");
    auto* first = go->AddComponent<Counter>();
    auto* second = go->AddComponent<Counter>();
    auto* third = go->AddComponent<Counter>();
    second->victim = first;
    tw.Step();
    go->SetActive(false);
    EXPECT_EQ(third->disables, 1);
    int before = third->updates;
    tw.Step(2);
    EXPECT_EQ(third->updates, before) << "an inactive object gets no Update";

    // An inactive copy whose first component removes itself in Awake: the rest still wake.
    GameObject* tmpl = GameObject::CreateTemplate("t");
    tmpl->SetActive(false);
    tmpl->AddComponent<Counter>()->killInAwake = true;
    tmpl->AddComponent<Counter>();
    GameObject* copy = Instantiate(Ref<GameObject>(tmpl));
    copy->SetActive(true);
    ASSERT_EQ(copy->GetComponents<Counter>().size(), 1u);
    EXPECT_EQ(copy->GetComponent<Counter>()->awakes, 1);
    EXPECT_TRUE(copy->GetComponent<Counter>()->isActiveAndEnabled());
}

// While an object is switched on or off, one of its components destroys a sibling or the whole
// object at once: nothing destroyed gets an enable afterwards, and every component (the child's
// too) hears each call at most once.
struct ActivationKill {
    const char* name;
    bool activating;  // switched on (else off)
    int killer;       // of the three components on the object
    int victim;       // a component, or -1 for the object itself
    int enables[4];   // the object's three components, then its child's
    int disables[4];
};

void PrintTo(const ActivationKill& k, std::ostream* os) {
    *os << k.name;
}

class KillDuringActivation : public ::testing::TestWithParam<ActivationKill> {};

TEST_P(KillDuringActivation, NothingDestroyedIsCalledAgain) {
    struct Counted : Behaviour {
        int* enables = nullptr;  // outlive the behaviour; set once it is added
        int* disables = nullptr;
        std::function<void()> kill;
        void Fire() {
            if (auto k = std::exchange(kill, nullptr)) k();
        }
        void OnEnable() override {
            if (enables) ++*enables;
            Fire();
        }
        void OnDisable() override {
            if (disables) ++*disables;
            Fire();
        }
    };
    const ActivationKill& k = GetParam();
    testing::TestWorld tw;
    GameObject* go = GameObject::Create("go");
    GameObject* child = GameObject::Create("child", go->transform());
    int enables[4] = {}, disables[4] = {};
    std::vector<Counted*> parts;
    for (int i = 0; i < 4; ++i) {
        auto* c = (i < 3 ? go : child)->AddComponent<Counted>();
        c->enables = &enables[i];
        c->disables = &disables[i];
        parts.push_back(c);
    }
    tw.Step();
    if (k.activating) go->SetActive(false);
    std::fill(std::begin(enables), std::end(enables), 0);
    std::fill(std::begin(disables), std::end(disables), 0);
    Ref<GameObject> goRef(go);
    Ref<Component> victim(k.victim < 0 ? nullptr : parts[static_cast<size_t>(k.victim)]);
    parts[static_cast<size_t>(k.killer)]->kill = [&] {
        if (victim) {
            DestroyImmediate(victim.Get());
        } else {
            DestroyImmediate(go);
        }
    };
    go->SetActive(k.activating);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(enables[i], k.enables[i]) << "component " << i;
        EXPECT_EQ(disables[i], k.disables[i]) << "component " << i;
    }
    EXPECT_EQ(static_cast<bool>(goRef), k.victim >= 0);
    tw.Step(2);
}

INSTANTIATE_TEST_SUITE_P(
    SiblingsAndObjects, KillDuringActivation,
    ::testing::Values(
        ActivationKill{"OnKillsALaterSibling", true, 0, 2, {1, 1, 0, 1}, {0, 0, 0, 0}},
        ActivationKill{"OnKillsAnEarlierSibling", true, 2, 0, {1, 1, 1, 1}, {1, 0, 0, 0}},
        ActivationKill{"OnKillsTheObject", true, 0, -1, {1, 0, 0, 0}, {1, 0, 0, 0}},
        ActivationKill{"OffKillsALaterSibling", false, 0, 2, {0, 0, 0, 0}, {1, 1, 1, 1}},
        ActivationKill{"OffKillsAnEarlierSibling", false, 2, 0, {0, 0, 0, 0}, {1, 1, 1, 1}},
        ActivationKill{"OffKillsTheObject", false, 1, -1, {0, 0, 0, 0}, {1, 1, 1, 1}}),
    [](const ::testing::TestParamInfo<ActivationKill>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------- batches

// Code inside an Awake makes its own batches that close at once, even when that Awake belongs to
// an Instantiate made inside a scene build (whose own batch is still open).
TEST(ReentrancyTest, AwakeInsideAnInstantiateInsideASceneBuildSeesItsCreationsLive) {
    struct Made : Behaviour {};
    struct Maker : Behaviour {
        bool madeWasAwake = false;
        void Awake() override {
            madeWasAwake = GameObject::Create("made")->AddComponent<Made>()->awoken();
        }
    };
    testing::TestWorld tw;
    GameObject* tmpl = GameObject::CreateTemplate("maker");
    tmpl->AddComponent<Maker>();
    Ref<GameObject> handle(tmpl);
    Maker* maker = nullptr;
    SceneManager::RegisterScene("reentrancy-nested-batch",
                                [&] { maker = Instantiate(handle)->GetComponent<Maker>(); });
    ASSERT_TRUE(SceneManager::LoadScene("reentrancy-nested-batch"));
    ASSERT_NE(maker, nullptr);
    EXPECT_TRUE(maker->awoken()) << "an Instantiate's batch closes before it returns";
    EXPECT_TRUE(maker->madeWasAwake);
}

// ---------------------------------------------------------------- routines

TEST(ReentrancyTest, AWaitConditionThatDestroysItsOwnerDoesNotResumeIt) {
    struct Waiter : Behaviour {
        int* resumed = nullptr;  // outlives the behaviour
        IEnumerator Run() {
            WaitUntil killing{[this] {
                Destroy(gameObject());
                StopAllCoroutines();
                return true;
            }};
            co_await killing;
            ++*resumed;
        }
    };
    testing::TestWorld tw;
    int resumed = 0;
    auto* w = GameObject::Create("w")->AddComponent<Waiter>();
    w->resumed = &resumed;
    w->StartCoroutine(w->Run());
    tw.Step(2);
    EXPECT_EQ(resumed, 0) << "a stopped routine is not resumed";
}

// A routine that throws ends with a log line naming its object; a routine awaiting it goes on,
// and a routine that destroys its own object while running is not resumed again.
TEST(ReentrancyTest, ThrowingAndSelfDestroyingRoutinesEndCleanly) {
    struct Faulty : Behaviour {
        int* joined = nullptr;
        int* afterDeath = nullptr;
        IEnumerator Throws() {
            co_await NextFrame;
            throw std::runtime_error("boom");
        }
        IEnumerator Joins(Coroutine other) {
            co_await other;
            ++*joined;
        }
        IEnumerator Dies() {
            co_await NextFrame;
            DestroyImmediate(gameObject());
            ++*afterDeath;  // still readable until the routine suspends
            co_await NextFrame;
            ++*afterDeath;
        }
        IEnumerator WaitsOnAThrowingCondition() {
            WaitUntil bad{[]() -> bool { throw 7; }};
            co_await bad;
            ++*joined;
        }
    };
    testing::TestWorld tw;
    int joined = 0, afterDeath = 0;
    auto* f = GameObject::Create("faulty")->AddComponent<Faulty>();
    f->joined = &joined;
    Coroutine throwing = f->StartCoroutine(f->Throws());
    f->StartCoroutine(f->Joins(throwing));
    f->StartCoroutine(f->WaitsOnAThrowingCondition());
    auto* d = GameObject::Create("dying")->AddComponent<Faulty>();
    d->afterDeath = &afterDeath;
    d->StartCoroutine(d->Dies());
    tw.Step(4);
    EXPECT_TRUE(tw.Logged("Coroutine of 'faulty' failed: boom", LogLevel::Error));
    EXPECT_TRUE(tw.Logged("wait condition failed", LogLevel::Error));
    EXPECT_EQ(joined, 1) << "only the join goes on";
    EXPECT_EQ(afterDeath, 1);
    EXPECT_EQ(GameObject::Find("dying"), nullptr);
}

// ---------------------------------------------------------------- scenes

TEST(ReentrancyTest, AsyncLoadsRequestedFromACompletionOrABuilderRunLater) {
    SceneManager::RegisterScene("reentrancy-chain-b", [] { GameObject::Create("in-b"); });
    SceneManager::RegisterScene("reentrancy-chain-a", [] {
        GameObject::Create("in-a");
        // A builder asking for the next scene: each asks the registry at least once.
        for (int i = 0; i < 8; ++i) SceneManager::LoadSceneAsync("reentrancy-chain-b");
    });
    testing::TestWorld tw;
    auto first = SceneManager::LoadSceneAsync("reentrancy-chain-a");
    std::vector<std::shared_ptr<AsyncOperation>> chained;
    first->completed = [&](AsyncOperation&) {
        for (int i = 0; i < 8; ++i)
            chained.push_back(SceneManager::LoadSceneAsync("reentrancy-chain-b"));
    };
    tw.Step();
    EXPECT_TRUE(first->isDone());
    EXPECT_NE(GameObject::Find("in-a"), nullptr);
    EXPECT_FALSE(chained.front()->isDone()) << "a load waits at least one frame";
    tw.Step(20);
    for (auto& op : chained) EXPECT_TRUE(op->isDone());
    EXPECT_NE(GameObject::Find("in-b"), nullptr);
}

// ---------------------------------------------------------------- time

TEST(ReentrancyTest, AStallKeepsFixedTimeWithinAStepOfGameTime) {
    struct FixedClock : Behaviour {
        float fixedSeen = 0;
        void FixedUpdate() override { fixedSeen = Time::time(); }
    };
    testing::TestWorld tw(1.0f);  // far more than the fixed-step cap catches up with
    auto* f = GameObject::Create("f")->AddComponent<FixedClock>();
    tw.Step(3);
    tw.SetFrameTime(0.02f);
    tw.Step();
    EXPECT_NEAR(f->fixedSeen, Time::time(), 0.0201f);
}

TEST(ReentrancyTest, NonFiniteTimesAreRefused) {
    testing::TestWorld tw;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Time::SetTimeScale(nan);
    Time::SetTimeScale(inf);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    tw->Tick(nan);
    tw->Tick(inf);
    tw.Step();
    EXPECT_TRUE(std::isfinite(Time::time()));
    EXPECT_TRUE(std::isfinite(Time::realtimeSinceStartup()));
    EXPECT_TRUE(tw.Logged("timeScale", LogLevel::Error));
}

}  // namespace
}  // namespace engine
