/*
 * Drives scene loading, resource templates, layer masks and input through a TestWorld, which holds
 * the running world and moves it on one frame per Step. Scenes and templates are registered as
 * builder functions before the world is made, and the tests judge a load by which objects can then
 * be found by name. The input tests queue events between steps, and probe behaviours write down
 * what Update sees in each frame. Their expected strings therefore spell out a whole timeline, one
 * group of characters per frame.
 */
#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

TEST(SceneTest, LoadReplacesEverythingButPersistentObjects) {
    SceneManager::RegisterScene("scene-a", [] { GameObject::Create("from-a"); });
    SceneManager::RegisterScene("scene-b", [] { GameObject::Create("from-b"); });
    testing::TestWorld tw;
    // No Step runs in this test, so a load asked for outside a frame must be complete when the
    // call returns.
    ASSERT_TRUE(SceneManager::LoadScene("scene-a"));
    GameObject* keeper = GameObject::Create("keeper");
    GameObject::Create("keeper-child", keeper->transform());
    // Only the parent is marked, after the child was attached; the child must survive with it and
    // still be found under its path.
    DontDestroyOnLoad(keeper);
    ASSERT_TRUE(SceneManager::LoadScene("scene-b"));
    EXPECT_EQ(GameObject::Find("from-a"), nullptr);
    EXPECT_NE(GameObject::Find("from-b"), nullptr);
    EXPECT_NE(GameObject::Find("keeper"), nullptr);
    EXPECT_NE(GameObject::Find("keeper/keeper-child"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "scene-b");
    EXPECT_TRUE(SceneManager::GetActiveScene().isLoaded);
}

TEST(SceneTest, ALoadInsideAFrameHappensAtTheFramesEnd) {
    struct Switcher : Behaviour {
        bool sawOld = false;
        void Update() override {
            SceneManager::LoadScene("scene-b");
            // Read right after the request: the old scene's objects must still be there for the
            // rest of this frame.
            sawOld = GameObject::Find("from-a") != nullptr;
        }
    };
    SceneManager::RegisterScene("scene-a", [] { GameObject::Create("from-a"); });
    SceneManager::RegisterScene("scene-b", [] { GameObject::Create("from-b"); });
    testing::TestWorld tw;
    SceneManager::LoadScene("scene-a");
    GameObject* s = GameObject::Create("switcher");
    // Without this the load would take the switcher away with the old scene, and sawOld would be
    // read from a destroyed component.
    DontDestroyOnLoad(s);
    auto* sw = s->AddComponent<Switcher>();
    tw.Step();
    EXPECT_TRUE(sw->sawOld);
    EXPECT_NE(GameObject::Find("from-b"), nullptr);
}

TEST(SceneTest, UnknownNamesAndPathsLogAndChangeNothing) {
    testing::TestWorld tw;
    GameObject::Create("stays");
    EXPECT_FALSE(SceneManager::LoadScene("no-such-scene"));
    // The asynchronous form has no bool to return, so a null result is how it refuses an unknown
    // name.
    EXPECT_EQ(SceneManager::LoadSceneAsync("no-such-scene"), nullptr);
    EXPECT_TRUE(tw.Logged("no-such-scene", LogLevel::Error));
    EXPECT_NE(GameObject::Find("stays"), nullptr);

    EXPECT_FALSE(Resources::Load("Prefab/Missing"));
    EXPECT_TRUE(tw.Logged("Prefab/Missing", LogLevel::Error));
}

struct TryLoadCase : voltwing::testing::NamedCase {
    const char* scene;
    SceneLoadResult::Status status;
    const char* message;
};

class SceneTryLoad : public ::testing::TestWithParam<TryLoadCase> {};

// The caller learns what came of the load from the answer alone: no log sink is read here.
TEST_P(SceneTryLoad, AnswersWhatCameOfTheLoadWithTheLoggedMessage) {
    SceneManager::RegisterScene("try-fine", [] { GameObject::Create("built"); });
    // This builder fails halfway, after it has already made an object. The exception must not
    // leave TryLoadScene: it comes back as BuildFailed, with its text placed after the "Building
    // scene ... failed: " prefix.
    SceneManager::RegisterScene("try-broken", [] {
        GameObject::Create("half-built");
        throw std::runtime_error("the set-up lacks the template 'Prefab/Nobody'");
    });
    testing::TestWorld tw;
    const TryLoadCase& c = GetParam();
    const SceneLoadResult result = SceneManager::TryLoadScene(c.scene);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.message, c.message);
    // The expected message doubles as the expected verdict: failed() must be true exactly when
    // there is a text to report.
    EXPECT_EQ(result.failed(), *c.message != '\0');
}

using Status = SceneLoadResult::Status;
// Covers the outcomes that are known as soon as the call returns. Queued needs a running frame, so
// a separate test makes that request from an Update.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneTryLoad,
    ::testing::Values(
        TryLoadCase{{"Built"}, "try-fine", Status::Loaded, ""},
        TryLoadCase{{"BuildThrows"},
                    "try-broken",
                    Status::BuildFailed,
                    "Building scene 'try-broken' failed: the set-up lacks the template "
                    "'Prefab/Nobody'"},
        TryLoadCase{{"Unknown"},
                    "try-missing",
                    Status::Unknown,
                    "Scene 'try-missing' couldn't be loaded: no scene of that name is registered"}),
    voltwing::testing::CaseName());

TEST(SceneTest, ATryLoadInsideAFrameIsQueuedAndItsFailureLoggedAtTheFramesEnd) {
    struct Switcher : Behaviour {
        SceneLoadResult result;
        bool asked = false;
        void Update() override {
            // Keeps the request to a single one, so a later frame could not overwrite the stored
            // answer.
            if (asked) return;
            asked = true;
            result = SceneManager::TryLoadScene("try-broken-later");
        }
    };
    SceneManager::RegisterScene("try-broken-later",
                                [] { throw std::runtime_error("nothing to build"); });
    testing::TestWorld tw;
    GameObject* s = GameObject::Create("switcher");
    // The stored result is read after the step, so the switcher has to outlive whatever the queued
    // load removes.
    DontDestroyOnLoad(s);
    auto* sw = s->AddComponent<Switcher>();
    tw.Step();
    EXPECT_EQ(sw->result.status, SceneLoadResult::Status::Queued);
    // Queued is not a failure even though the builder will throw: at the time of the call it has
    // not run yet. The caller's answer is never updated, so the later error can be seen only in
    // the log.
    EXPECT_FALSE(sw->result.failed());
    EXPECT_TRUE(
        tw.Logged("Building scene 'try-broken-later' failed: nothing to build", LogLevel::Error));
}

TEST(ResourcesTest, LoadBuildsATemplateOncePerWorld) {
    int builds = 0;
    // The builder counts its own runs, which tells a kept template from one that was built again
    // and merely looks the same.
    Resources::Register("Test/Box", [&builds] {
        ++builds;
        return GameObject::CreateTemplate("Box");
    });
    testing::TestWorld tw;
    Ref<GameObject> first = Resources::Load("Test/Box");
    Ref<GameObject> second = Resources::Load("Test/Box");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isTemplate());
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(tw->SceneObjectCount(), 0u) << "templates are not scene objects";
}

TEST(LayerTest, NamedLayersAndMasks) {
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(LayerMask::NameToLayer("Enemy"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("Player"), 9);
    EXPECT_EQ(LayerMask::NameToLayer("nothing"), -1);
    // A mask has bit n set for layer n: Enemy is layer 8, so 1 << 8 = 256, and adding Player,
    // layer 9, gives 256 + 512 = 768.
    EXPECT_EQ(LayerMask::GetMask("Enemy"), 256);
    EXPECT_EQ(LayerMask::GetMask("Enemy", "Player"), 768);
}

// ---------------------------------------------------------------- input

struct PointerProbe : Behaviour {
    // One group per frame: D for down, H for held, U for up, a dash for each that is false, then a
    // space. "DH- " is the frame of a press.
    std::string frames;
    void Update() override {
        frames += Input::GetMouseButtonDown(0) ? 'D' : '-';
        frames += Input::GetMouseButton(0) ? 'H' : '-';
        frames += Input::GetMouseButtonUp(0) ? 'U' : '-';
        frames += ' ';
    }
};

TEST(InputTest, DownHeldAndUpFrames) {
    testing::TestWorld tw;
    auto* probe = GameObject::Create("probe")->AddComponent<PointerProbe>();
    tw.Step();
    tw.Press({100, 200});
    // The first of these frames shows the press as down and held together, the second as held
    // only; down lasts a single frame.
    tw.Step(2);
    tw.Release();
    tw.Step(2);
    EXPECT_EQ(probe->frames, "--- DH- -H- --U --- ");
    EXPECT_EQ(Input::mousePosition(), Vector3(100, 200, 0));
}

TEST(InputTest, APressAndReleaseInOneFrameStillShowsEachFrame) {
    testing::TestWorld tw;
    auto* probe = GameObject::Create("probe")->AddComponent<PointerProbe>();
    tw.Press({1, 1});
    tw.Release();
    // Both events wait before the first step. The release is held over, so frame 1 gives "DH-",
    // frame 2 "--U" and frame 3 "---"; taking both at once would hide the press from code that
    // polls the held state.
    tw.Step(3);
    EXPECT_EQ(probe->frames, "DH- --U --- ");
}

TEST(InputTest, TheFirstTouchDrivesButtonZeroAndTouchesCarryPhases) {
    testing::TestWorld tw;
    auto* probe = GameObject::Create("probe")->AddComponent<PointerProbe>();
    tw.input().TouchBegin(3, {10, 10});
    tw.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);

    tw.input().TouchBegin(4, {50, 50});
    tw.input().TouchMove(3, {20, 10});
    tw.Step();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The delta is measured from the previous frame's position: (20, 10) - (10, 10) = (10, 0).
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, 0));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    EXPECT_EQ(Input::mousePosition(), Vector3(20, 10, 0)) << "the first finger moves the pointer";

    tw.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    tw.input().TouchEnd(4);  // the second finger lifting does not release button 0
    tw.Step();
    tw.input().TouchEnd(3);
    tw.Step();
    // A lifted finger stays in the list for one more frame so that Ended can be seen; the next
    // step drops it.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    tw.Step();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(probe->frames, "DH- -H- -H- -H- --U --- ");
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

// A tap that begins and ends between two samples still shows a Began frame, then an Ended one;
// a finger lifted and put down again in one frame becomes a new touch a frame later.
TEST(InputTest, ATapWithinOneFrameKeepsEveryPhase) {
    testing::TestWorld tw;
    auto* probe = GameObject::Create("probe")->AddComponent<PointerProbe>();
    std::string phases;
    struct PhaseProbe : Behaviour {
        std::string* out = nullptr;
        void Update() override {
            // A frame without touches adds just the space, which is why the expected text ends in
            // two spaces.
            for (const Touch& t : Input::touches()) *out += TouchPhaseName(t.phase);
            *out += ' ';
        }
    };
    GameObject::Create("phases")->AddComponent<PhaseProbe>()->out = &phases;
    tw.input().TouchBegin(1, {5, 5});
    tw.input().TouchEnd(1);
    tw.input().TouchBegin(1, {6, 6});
    tw.input().TouchEnd(1);
    // Four events of one finger need four frames, one phase each, and the fifth shows that nothing
    // is left over.
    tw.Step(5);
    EXPECT_EQ(phases, "Began Ended Began Ended  ");
    EXPECT_EQ(probe->frames, "DH- --U DH- --U --- ");
}

// A recorder relies on this: each event from any source is shown once, in the frame it was
// delivered, even when the sample holds it over to the next frame.
TEST(InputTest, TheWatcherSeesEachDeliveredEventOnceInItsDeliveryFrame) {
    testing::TestWorld tw;
    auto second = std::make_shared<ScriptedInputSource>();
    tw->GetSystem<engine::InputSystem>().AddSource(second);
    std::vector<std::pair<int64_t, InputEvent::Kind>> seen;
    tw->GetSystem<engine::InputSystem>().SetWatcher(
        [&](const InputEvent& e) { seen.emplace_back(tw->time().frameCount, e.kind); });
    tw.Press({1, 1});
    tw.Release();  // held over to frame 2, but delivered in frame 1
    second->TouchBegin(7, {2, 2});
    // Frame 2 handles the held-over release but must add nothing to the list, since the watcher
    // was told of it in frame 1.
    tw.Step(2);
    second->TouchEnd(7);
    tw.Step();
    using K = InputEvent::Kind;
    // Press accounts for both the move and the down. Within frame 1 the first source's events come
    // before those of the source added later.
    const std::vector<std::pair<int64_t, K>> expected = {{1, K::MouseMove},
                                                         {1, K::MouseDown},
                                                         {1, K::MouseUp},
                                                         {1, K::TouchBegin},
                                                         {3, K::TouchEnd}};
    EXPECT_EQ(seen, expected);

    // An empty function takes the watcher off, so the press that follows must leave the list at
    // its five entries.
    tw->GetSystem<engine::InputSystem>().SetWatcher({});
    tw.Press({1, 1});
    tw.Step();
    EXPECT_EQ(seen.size(), expected.size());
}

// A driver or a doctored replay can hand the input anything a float holds: gameplay, and the
// watcher that records the run, see positions within reach and finite.
TEST(InputTest, PositionsBeyondReachAreClampedAndOnesThatAreNotFiniteStayPut) {
    testing::TestWorld tw;
    std::vector<Vector2> watched;
    tw->GetSystem<engine::InputSystem>().SetWatcher(
        [&](const InputEvent& e) { watched.push_back(e.position); });
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector2 given;
        Vector3 pointer;
    };
    // The order matters, as each case starts where the last one left the pointer: the NaN keeps x
    // from the second case, and the infinity keeps y = 5 from the third. Each axis is judged
    // alone. 3.4e38 is still a finite float, so it is clamped and not ignored.
    const Case cases[] = {
        {{3.4e38f, 20}, {kPointerReach, 20, 0}},
        {{-3.4e38f, -3.4e38f}, {-kPointerReach, -kPointerReach, 0}},
        {{nan, 5}, {-kPointerReach, 5, 0}},  // x stays where the pointer was
        {{640, inf}, {640, 5, 0}},
        {{640, 360}, {640, 360, 0}},
    };
    for (const Case& c : cases) {
        tw.input().MoveTo(c.given);
        tw.Step();
        EXPECT_EQ(Input::mousePosition(), c.pointer) << c.given.x << ", " << c.given.y;
        // The watcher must be given the corrected position, not the raw one, or a recorded run
        // would differ from what gameplay saw.
        EXPECT_EQ(Vector3(watched.back().x, watched.back().y, 0), c.pointer);
    }
    // Touches too, and their deltas stay finite.
    tw.input().TouchBegin(2, {3.4e38f, 0});
    tw.Step();
    tw.input().TouchMove(2, {-3.4e38f, 0});
    tw.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(-kPointerReach, 0));
    // The delta is taken between clamped positions: -reach - reach = -2 * reach. From the raw
    // values, -3.4e38 - 3.4e38 would overflow a float to minus infinity.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(-2 * kPointerReach, 0));
    // A scroll step that is not finite is no step.
    tw.input().Push({InputEvent::Kind::Scroll, 0, {nan, inf}});
    tw.Step();
    // A NaN that got through would fail here, because it compares unequal to everything, itself
    // included.
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0));
}

}  // namespace
}  // namespace engine
