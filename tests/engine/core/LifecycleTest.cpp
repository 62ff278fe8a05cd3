/*
 * Records the callbacks that behaviours receive and compares them with the expected order and
 * count. Recorder appends text to a list owned by the fixture, and Take empties that list, so each
 * check covers just the calls since the one before. Scene builds and World::Batch hold Awake back
 * where fields must be set between AddComponent and Awake. Later tests swap the text for counters
 * and numbers: they switch behaviours off or destroy them, step the world, and check that the
 * frame calls skip exactly those and keep creation order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

// Global because Awake can run inside AddComponent, before a test could hand the new component a
// list. The fixture sets it for the length of one test; while it is null, Note records nothing.
std::vector<std::string>* g_events = nullptr;

// Writes "<object>.<callback>" for every call it receives.
class Recorder : public Behaviour {
public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

    void Note(const char* what) {
        if (g_events) g_events->push_back(gameObject()->name() + "." + what);
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_events = &events; }
    void TearDown() override { g_events = nullptr; }
    // Hands over the events so far and leaves the list empty, so the next check starts afresh.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
};

TEST_F(LifecycleTest, AwakeEnableAndStartComeBeforeTheFirstFixedUpdateAndUpdate) {
    testing::TestWorld tw(0.05f);  // long enough for two fixed steps in the first frame
    GameObject::Create("a")->AddComponent<Recorder>();
    tw.Step();
    // Start comes ahead of the fixed steps, not just ahead of Update, and both fixed steps finish
    // before the frame's single Update.
    std::vector<std::string> expected{"a.Awake",       "a.OnEnable", "a.Start",     "a.FixedUpdate",
                                      "a.FixedUpdate", "a.Update",   "a.LateUpdate"};
    EXPECT_EQ(Take(), expected);
}

struct Reader : Behaviour {
    Ref<GameObject> other;
    // Tells the failures apart: -1 means no read took place, 0 that Holder was read before its
    // value was set, 42 that the order held.
    int seenValue = -1;
    bool sawOther = false;
    void Awake() override;
};
struct Holder : Behaviour {
    int value = 0;
};
// Defined down here because it uses Holder's members, which need the complete type.
void Reader::Awake() {
    sawOther = static_cast<bool>(other);
    if (other) seenValue = other->GetComponent<Holder>()->value;
}

TEST_F(LifecycleTest, SceneAwakeRunsAfterEveryObjectExistsWithItsFieldsSet) {
    testing::TestWorld tw;
    Reader* reader = nullptr;
    // The build function captures the local reader by reference, so the scene may be loaded only
    // while this test runs.
    SceneManager::RegisterScene("lifecycle-build", [&] {
        reader = GameObject::Create("reader")->AddComponent<Reader>();
        GameObject* held = GameObject::Create("held");
        held->AddComponent<Holder>()->value = 42;  // set after the reader exists
        reader->other = held;
    });
    ASSERT_TRUE(SceneManager::LoadScene("lifecycle-build"));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->sawOther);
    EXPECT_EQ(reader->seenValue, 42);
}

struct Spawner : Behaviour {
    Recorder* made = nullptr;
    bool madeWasAwake = false;
    bool managerWasAwake = false;
    void Awake() override {
        made = gameObject()->AddComponent<Recorder>();
        // Read straight after AddComponent, still inside this Awake, so a component queued for
        // later would show up as false.
        madeWasAwake = made->awoken();
        // A registry-like object created from an Awake is live before the call returns.
        GameObject* manager = GameObject::Create("manager");
        managerWasAwake = manager->AddComponent<Recorder>()->awoken();
    }
};

// A scene build holds Awakes back until its objects exist. The spawner's own Awake runs as part of
// that release, and what it creates there must not wait in turn.
TEST_F(LifecycleTest, CreationInsideAwakeIsLiveAtOnceEvenInsideASceneBuild) {
    testing::TestWorld tw;
    Spawner* spawner = nullptr;
    SceneManager::RegisterScene("lifecycle-spawn", [&] {
        spawner = GameObject::Create("spawner")->AddComponent<Spawner>();
    });
    SceneManager::LoadScene("lifecycle-spawn");
    ASSERT_NE(spawner, nullptr);
    EXPECT_TRUE(spawner->madeWasAwake);
    EXPECT_TRUE(spawner->managerWasAwake);
}

TEST_F(LifecycleTest, InactiveObjectsGetNoCallsAndResumeOnActivation) {
    testing::TestWorld tw;
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c", parent->transform());
    parent->SetActive(false);
    // The child's own flag is on; the inactive parent alone holds back its Awake.
    child->AddComponent<Recorder>();
    tw.Step(3);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(child->activeInHierarchy());

    parent->SetActive(true);
    // Both calls come from SetActive itself, before any step, while Start waits for the next
    // frame.
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    tw.Step();
    auto frame = Take();
    ASSERT_GE(frame.size(), 2u);
    EXPECT_EQ(frame[0], "c.Start");

    parent->SetActive(false);
    // Deactivation brings OnDisable alone, as the object is still there.
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));
    tw.Step(2);
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, ADisabledBehaviourIsAwakenedButNotEnabledOrStarted) {
    testing::TestWorld tw;
    GameObject* go = GameObject::Create("d");
    {
        // The batch delays Awake and OnEnable until the block closes, so SetEnabled(false) gets in
        // first. Without it, OnEnable could already have run inside AddComponent.
        World::Batch batch(tw.world());
        go->AddComponent<Recorder>()->SetEnabled(false);
    }
    tw.Step(2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"d.Awake"}));
    // Enabling makes up for what was left out: OnEnable at once, Start with the next frame, and no
    // second Awake.
    go->GetComponent<Recorder>()->SetEnabled(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"d.OnEnable"}));
    tw.Step();
    EXPECT_EQ(Take().front(), "d.Start");
}

TEST_F(LifecycleTest, AnAwakeThatDestroysALaterMemberOfTheBatchSkipsIt) {
    struct Killer : Behaviour {
        Ref<GameObject> victim;
        void Awake() override { Destroy(victim); }
    };
    testing::TestWorld tw;
    SceneManager::RegisterScene("lifecycle-kill", [] {
        // Made before the victim, so its Awake has its turn first.
        auto* killer = GameObject::Create("killer")->AddComponent<Killer>();
        GameObject* victim = GameObject::Create("victim");
        victim->AddComponent<Recorder>();
        killer->victim = victim;
    });
    SceneManager::LoadScene("lifecycle-kill");
    tw.Step();
    // Destroy is deferred, so the victim still exists when its turn comes, yet it must get no
    // Awake. Having never awoken, it gets no OnDisable or OnDestroy either.
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(GameObject::Find("victim"), nullptr);
}

// Counts the per-frame calls it gets.
struct Ticker : Behaviour {
    int calls = 0;  // Update and LateUpdate
    int fixedCalls = 0;
    Ref<Behaviour> switchOff;  // switched off from inside this one's Update
    void FixedUpdate() override { ++fixedCalls; }
    void Update() override {
        ++calls;
        // Get answers null while no target is set, so a plain Ticker just counts.
        if (Behaviour* b = switchOff.Get()) b->SetEnabled(false);
    }
    void LateUpdate() override { ++calls; }
};

enum class SwitchBy { Enabled, OwnObject, Parent };

class SwitchedBehaviourTest : public ::testing::TestWithParam<SwitchBy> {
protected:
    // Three routes to the same silence: the behaviour's flag, its object's flag and an ancestor's
    // flag. The last one needs a Ticker whose object has a parent.
    static void Switch(Ticker* t, bool on) {
        switch (GetParam()) {
            case SwitchBy::Enabled:
                t->SetEnabled(on);
                break;
            case SwitchBy::OwnObject:
                t->gameObject()->SetActive(on);
                break;
            case SwitchBy::Parent:
                t->transform()->parent()->gameObject()->SetActive(on);
                break;
        }
    }
};

// Behaviours made before it are destroyed first, so its place in the world's list moves.
TEST_P(SwitchedBehaviourTest, StopsAndResumesItsCallsAfterEarlierOnesWentAway) {
    testing::TestWorld tw(1.0f / 60);
    std::vector<GameObject*> early;
    for (int i = 0; i < 3; ++i) {
        early.push_back(GameObject::Create("early"));
        early.back()->AddComponent<Ticker>();
    }
    GameObject* parent = GameObject::Create("parent");
    auto* t = GameObject::Create("t", parent->transform())->AddComponent<Ticker>();
    tw.Step();
    for (GameObject* o : early) Destroy(o);
    // This step carries out the destruction, leaving three vacated places ahead of t before it is
    // switched.
    tw.Step();
    ASSERT_GT(t->calls, 0);

    Switch(t, false);
    // Cleared after the switch, so the counts cover just the frames that follow.
    t->calls = t->fixedCalls = 0;
    tw.Step(3);
    EXPECT_EQ(t->calls, 0);
    EXPECT_EQ(t->fixedCalls, 0);
    Switch(t, true);
    tw.Step(3);
    EXPECT_EQ(t->calls, 6) << "its Update and LateUpdate, every frame";
    // Not an exact number, since fixed steps need not match frames one to one.
    EXPECT_GT(t->fixedCalls, 0);
}

TEST_F(LifecycleTest, ABehaviourSwitchedOffMidPassByAnEarlierOneIsSkippedAtOnce) {
    testing::TestWorld tw(1.0f / 60);
    auto* first = GameObject::Create("first")->AddComponent<Ticker>();
    auto* later = GameObject::Create("later")->AddComponent<Ticker>();
    tw.Step();
    first->switchOff = later;
    later->calls = 0;
    tw.Step();
    // The first behaviour updates before the later one, so the switch lands in the middle of the
    // pass. Whether a behaviour is on must be asked when its turn comes, not once at the start.
    EXPECT_EQ(later->calls, 0) << "neither this frame's Update nor its LateUpdate";
}

INSTANTIATE_TEST_SUITE_P(SwitchedBy, SwitchedBehaviourTest,
                         ::testing::Values(SwitchBy::Enabled, SwitchBy::OwnObject,
                                           SwitchBy::Parent),
                         [](const ::testing::TestParamInfo<SwitchBy>& info) {
                             switch (info.param) {
                                 case SwitchBy::Enabled:
                                     return "Enabled";
                                 case SwitchBy::OwnObject:
                                     return "OwnObject";
                                 case SwitchBy::Parent:
                                     return "Parent";
                             }
                             // None of the listed values gets here; it gives the function a result
                             // on every path.
                             return "Unknown";
                         });

// Writes its number on every Update and LateUpdate, so a frame shows who was called in what order.
struct Numbered : Behaviour {
    // Both list pointers must be set before the first frame, as Update and LateUpdate use them
    // without a check.
    int number = 0;
    std::vector<int>* updates = nullptr;
    std::vector<int>* lates = nullptr;
    void Update() override { updates->push_back(number); }
    void LateUpdate() override { lates->push_back(number); }
};

// Describes which of the made behaviours go. Those whose number divides by "every" are picked out,
// and keepOnlyEvery decides whether the picked ones are destroyed or are the sole survivors.
struct Thinning {
    const char* name;
    int made;
    int every;
    bool keepOnlyEvery;  // every n-th one stays rather than goes
};

class ThinnedBehavioursTest : public ::testing::TestWithParam<Thinning> {
protected:
    Numbered* Make(int number) {
        auto* n = GameObject::Create("n" + std::to_string(number))->AddComponent<Numbered>();
        n->number = number;
        n->updates = &updates;
        n->lates = &lates;
        return n;
    }
    // One frame's Update and LateUpdate calls; both must name the same behaviours in order.
    std::vector<int> Frame(testing::TestWorld& tw) {
        // Earlier steps may have left entries, so both lists are emptied to hold this frame alone.
        updates.clear();
        lates.clear();
        tw.Step();
        EXPECT_EQ(updates, lates);
        return updates;
    }

    std::vector<int> updates;
    std::vector<int> lates;
};

// Whether the holes that destroyed behaviours leave are closed at once or left for later, the
// frame calls keep creation order, skip the dead, reach new ones last, and switching a survivor
// off and on finds its slot.
TEST_P(ThinnedBehavioursTest, FrameCallsKeepCreationOrderAsBehavioursGo) {
    const Thinning& p = GetParam();
    testing::TestWorld tw(1.0f / 60);
    std::vector<Numbered*> made;
    for (int i = 0; i < p.made; ++i) made.push_back(Make(i));
    tw.Step();
    std::vector<int> alive;
    for (int i = 0; i < p.made; ++i) {
        // With keepOnlyEvery false the multiples go; with it true everything but the multiples
        // goes.
        if ((i % p.every == 0) != p.keepOnlyEvery) {
            Destroy(made[i]->gameObject());
        } else {
            alive.push_back(i);
        }
    }
    // Destruction happens during this step, in which the doomed may still be called. Frame clears
    // those entries before it looks.
    tw.Step();
    EXPECT_EQ(Frame(tw), alive);

    made.push_back(Make(p.made));
    // The new number equals its index in made, which lets the numbers in alive serve as indexes
    // below.
    alive.push_back(p.made);
    tw.Step();  // its Start
    EXPECT_EQ(Frame(tw), alive);

    Numbered* last = made[static_cast<size_t>(alive.back())];
    Numbered* first = made[static_cast<size_t>(alive.front())];
    // The two ends are switched by different means, one by its own flag and the other through its
    // object.
    last->SetEnabled(false);
    first->gameObject()->SetActive(false);
    // Cutting off both ends needs at least two survivors; the smallest case has five plus the new
    // one.
    std::vector<int> middle(alive.begin() + 1, alive.end() - 1);
    EXPECT_EQ(Frame(tw), middle);
    last->SetEnabled(true);
    first->gameObject()->SetActive(true);
    // Both must return to their old places rather than to the end of the list.
    EXPECT_EQ(Frame(tw), alive);
}

// The cases run from few holes to many: of 20 only number 0 goes, of 20 the ten even ones go, and
// of 40 just 0, 8, 16, 24 and 32 stay.
INSTANTIATE_TEST_SUITE_P(Destroyed, ThinnedBehavioursTest,
                         ::testing::Values(Thinning{"OneInTwenty", 20, 20, false},
                                           Thinning{"EveryOther", 20, 2, false},
                                           Thinning{"AllButOneInEight", 40, 8, true}),
                         [](const ::testing::TestParamInfo<Thinning>& info) {
                             return std::string(info.param.name);
                         });

// Per-frame calls that a behaviour gets from a class between it and Behaviour, or declares out
// of reach, still come, on copies too.
struct CountsUpdate : Behaviour {
    int updates = 0;
    void Update() override { ++updates; }
};
// Declares nothing itself, so its Update has to be found through the class above.
struct InheritsUpdate : CountsUpdate {};
class HidesLateUpdate : public Behaviour {
public:
    int lates = 0;

private:
    // Private here, yet a virtual call through Behaviour still reaches it.
    void LateUpdate() override { ++lates; }
};

TEST_F(LifecycleTest, CallsDeclaredAboveOrOutOfReachStillCome) {
    testing::TestWorld tw;
    auto* inherited = GameObject::Create("i")->AddComponent<InheritsUpdate>();
    auto* hidden = GameObject::Create("h")->AddComponent<HidesLateUpdate>();
    // Copied before the first step, while the count is still 0, so original and copy both reach
    // exactly 2.
    auto* copy = Instantiate(Ref<InheritsUpdate>(inherited));
    tw.Step(2);
    EXPECT_EQ(inherited->updates, 2);
    EXPECT_EQ(copy->updates, 2);
    EXPECT_EQ(hidden->lates, 2);
}

}  // namespace
}  // namespace engine
