/*
 * Checks in which frame, and at which point of the frame, coroutines resume, and what ends them.
 * The routines of `Runner` write entries such as "step@1", a name and a frame number, into a log
 * that the tests read after stepping the world. A routine runs at once up to its first wait when
 * it is started, so work started before any step is logged under frame 0. Later tests cover
 * stopping, restarting, deactivation, destruction, scene loading and delayed calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

// Wraps the flag in a type of its own, so calls to `Nested` pass it in braces and an empty pair
// means off.
struct EndOfFrame_t {
    bool on = false;
};

// Records which frame each step of a routine ran in and in which phase.
struct Runner : Behaviour {
    std::vector<std::string> log;
    bool flag = false;
    Coroutine other;
    std::vector<std::string>* mirror = nullptr;  // outlives the behaviour

    void Note(const std::string& what) {
        log.push_back(what + "@" + std::to_string(Time::frameCount()));
        // The second copy can still be read once the behaviour and its own log are gone.
        if (mirror) mirror->push_back(log.back());
    }
    void LateUpdate() override { Note("late"); }

    IEnumerator NextFrames(int n) {
        for (int i = 0; i < n; ++i) {
            Note("step");
            co_await NextFrame;
        }
        Note("done");
    }
    IEnumerator Seconds(float s) {
        co_await WaitForSeconds{s};
        Note("seconds");
    }
    IEnumerator Realtime(float s) {
        co_await WaitForSecondsRealtime{s};
        Note("realtime");
    }
    IEnumerator EndOfFrame() {
        co_await WaitForEndOfFrame{};
        Note("eof");
    }
    IEnumerator Fixed() {
        co_await WaitForFixedUpdate{};
        Note("fixed");
    }
    IEnumerator Until() {
        // The condition is a local of the routine and so lives in its frame, which keeps the
        // lambda alive for as long as the wait lasts.
        WaitUntil flagged{[this] { return flag; }};
        co_await flagged;
        Note("until");
    }
    IEnumerator Forever() {
        for (;;) {
            Note("tick");
            co_await NextFrame;
        }
    }
    IEnumerator StopEverything() {
        co_await NextFrame;
        StopAllCoroutines();
        // Still runs although the routine has just stopped itself: stopping prevents later
        // resumption, but does not cut off the code already running.
        Note("stopped-all");
        co_return;
    }
    IEnumerator Restarter() {
        co_await NextFrame;
        // Uses `other` as it is at this moment, so the test has to store the handle before this
        // routine resumes.
        StopCoroutine(other);
        other = StartCoroutine(Forever());
        Note("restarted");
    }
    IEnumerator AwaitOther(Coroutine inner) {
        co_await inner;
        Note("joined");
    }
    // Waits `frames` frames at the bottom of a chain `depth` routines deep.
    IEnumerator Nested(int depth, int frames, EndOfFrame_t atEnd) {
        if (depth == 0) {
            // With `frames` at 0 and the flag off there is no wait at all, so the routine ends
            // inside the `StartCoroutine` call that began it.
            for (int i = 0; i < frames; ++i) co_await NextFrame;
            if (atEnd.on) co_await WaitForEndOfFrame{};
        } else {
            Coroutine inner = StartCoroutine(Nested(depth - 1, frames, atEnd));
            // The inner routine may have ended already, in which case this must carry on without
            // losing a frame.
            co_await inner;
        }
        Note("level" + std::to_string(depth));
    }
};

int Count(const std::vector<std::string>& log, const std::string& prefix) {
    int n = 0;
    // `rfind` from position 0 matches only at the start of the entry. "tick" counts all frames and
    // "tick@1" a single one, as long as a test stays below frame 10, where "tick@10" would match
    // too.
    for (auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
}

TEST(CoroutineTest, NextFrameRunsOncePerFrameStartingWithTheCall) {
    testing::TestWorld tw;
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    r->StartCoroutine(r->NextFrames(2));  // frame 0: runs up to its first wait at once
    tw.Step(3);
    std::vector<std::string> steps;
    for (auto& l : r->log) {
        // `LateUpdate` adds an entry each frame, which is left out here.
        if (l.rfind("late", 0) != 0) steps.push_back(l);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"step@0", "step@1", "done@2"}));
}

TEST(CoroutineTest, TimedWaitsUseGameTimeAndRealTime) {
    testing::TestWorld tw(0.1f);
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    // A frame of 0.1 s is then 0.05 s of game time: 0.2 s takes two frames in real time but four
    // in game time.
    Time::SetTimeScale(0.5f);  // game time runs at half speed; real time does not
    r->StartCoroutine(r->Seconds(0.2f));
    r->StartCoroutine(r->Realtime(0.2f));
    tw.Step(2);
    EXPECT_EQ(Count(r->log, "realtime@2"), 1);
    EXPECT_EQ(Count(r->log, "seconds"), 0);
    tw.Step(2);
    EXPECT_EQ(Count(r->log, "seconds@4"), 1);
}

TEST(CoroutineTest, EndOfFrameRunsAfterLateUpdateAndFixedAfterAFixedStep) {
    testing::TestWorld tw(0.05f);
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    tw.Step();
    // Drops the entry that the first frame's `LateUpdate` left, so the log holds just the three
    // entries of frame 2.
    r->log.clear();
    r->StartCoroutine(r->EndOfFrame());
    r->StartCoroutine(r->Fixed());
    tw.Step();
    ASSERT_EQ(r->log.size(), 3u);
    EXPECT_EQ(r->log[0], "fixed@2");
    EXPECT_EQ(r->log[1], "late@2");
    EXPECT_EQ(r->log[2], "eof@2");
}

TEST(CoroutineTest, WaitUntilAndAwaitingAnotherRoutine) {
    testing::TestWorld tw;
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    Coroutine until = r->StartCoroutine(r->Until());
    r->StartCoroutine(r->AwaitOther(until));
    tw.Step(3);
    EXPECT_EQ(Count(r->log, "until"), 0);
    EXPECT_EQ(Count(r->log, "joined"), 0);
    r->flag = true;
    tw.Step();
    EXPECT_EQ(Count(r->log, "until@4"), 1);
    // The waiting routine may go on in frame 4 or in frame 5; this test accepts both.
    tw.Step();
    EXPECT_EQ(Count(r->log, "joined"), 1);
}

TEST(CoroutineTest, AChainOfNestedWaitsGainsNoFrames) {
    // Each pass builds a new world, which starts again at frame 0, so the same expected frames
    // hold for both kinds of ending.
    for (bool atEnd : {false, true}) {
        testing::TestWorld tw;
        auto* r = GameObject::Create("r")->AddComponent<Runner>();
        r->StartCoroutine(r->Nested(3, 2, {atEnd}));
        // More frames than the chain needs, so a level that lost a frame would show up with a
        // higher number, not as a missing entry.
        tw.Step(4);
        // Started outside a frame, the innermost waits through frames 1 and 2; every level above
        // goes on in that frame, right after the one below ends.
        std::vector<std::string> levels;
        for (const auto& line : r->log) {
            if (line.rfind("level", 0) == 0) levels.push_back(line);
        }
        EXPECT_EQ(levels,
                  (std::vector<std::string>{"level0@2", "level1@2", "level2@2", "level3@2"}))
            << (atEnd ? "ending at the end of the frame" : "ending in the routine pass");
    }
}

TEST(CoroutineTest, AwaitingARoutineThatHasEndedGoesStraightOn) {
    testing::TestWorld tw;
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    r->flag = true;
    r->StartCoroutine(r->Nested(2, 0, {}));  // the innermost ends before anything waits
    // Read without a single step: the whole chain has to finish within the `StartCoroutine` call.
    EXPECT_EQ(r->log, (std::vector<std::string>{"level0@0", "level1@0", "level2@0"}));
}

TEST(CoroutineTest, AsyncSceneLoadIsHeldUntilActivationIsAllowed) {
    struct Loader : Behaviour {
        std::shared_ptr<AsyncOperation> op;
        bool resumed = false;
        float progressSeen = 0;
        IEnumerator Load() {
            op = SceneManager::LoadSceneAsync("coroutine-target");
            // Has to follow the request directly, before the routine waits, or a frame could
            // activate the scene first.
            op->allowSceneActivation = false;
            co_await op;
            resumed = true;
        }
    };
    SceneManager::RegisterScene("coroutine-target", [] { GameObject::Create("arrived"); });
    testing::TestWorld tw;
    GameObject* keeper = GameObject::Create("keeper");
    // Activating the new scene would otherwise destroy the loader together with the routine that
    // waits for the load.
    DontDestroyOnLoad(keeper);
    auto* loader = keeper->AddComponent<Loader>();
    loader->StartCoroutine(loader->Load());
    tw.Step(5);
    EXPECT_FALSE(loader->op->isDone());
    // Loading is finished but held back, which is reported as 0.9; the rest comes with activation.
    EXPECT_FLOAT_EQ(loader->op->progress(), 0.9f);
    EXPECT_FALSE(loader->resumed);
    EXPECT_EQ(GameObject::Find("arrived"), nullptr);
    loader->op->allowSceneActivation = true;
    tw.Step();
    EXPECT_TRUE(loader->op->isDone());
    EXPECT_NE(GameObject::Find("arrived"), nullptr);
    // The frame above activates the scene; the routine is given one more to notice and resume.
    tw.Step();
    EXPECT_TRUE(loader->resumed);
}

TEST(CoroutineTest, ARoutineMayStopEveryRoutineOfItsOwnerItselfIncluded) {
    testing::TestWorld tw;
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    // Started first, so in frame 1 it ticks once more before the second routine stops them both.
    r->StartCoroutine(r->Forever());
    r->StartCoroutine(r->StopEverything());
    tw.Step(4);
    EXPECT_EQ(Count(r->log, "stopped-all"), 1);
    EXPECT_EQ(Count(r->log, "tick"), 2) << "ticks at frames 0 and 1 only";
}

TEST(CoroutineTest, ARoutineStoppedAndRestartedFromAnother) {
    testing::TestWorld tw;
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    r->other = r->StartCoroutine(r->Forever());
    r->StartCoroutine(r->Restarter());
    tw.Step(3);
    EXPECT_EQ(Count(r->log, "restarted@1"), 1);
    // The old routine ticked in frame 1 before it was stopped, the new one at its start; after
    // that only the new one ticks.
    EXPECT_EQ(Count(r->log, "tick@1"), 2);
    EXPECT_EQ(Count(r->log, "tick@2"), 1);
    EXPECT_EQ(Count(r->log, "tick@3"), 1);
}

TEST(CoroutineTest, RoutinesEndWithDeactivationAndDestructionButNotDisabling) {
    testing::TestWorld tw;
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    r->StartCoroutine(r->Forever());
    // Ticks at frames 0, 1 and 2 make the three expected below, two of them after the component
    // was disabled.
    r->SetEnabled(false);
    tw.Step(2);
    EXPECT_EQ(Count(r->log, "tick"), 3) << "disabling keeps routines running";

    r->gameObject()->SetActive(false);
    // Activating the object again does not bring the stopped routine back.
    r->gameObject()->SetActive(true);
    tw.Step(2);
    EXPECT_EQ(Count(r->log, "tick"), 3) << "deactivation stopped it";

    std::vector<std::string> after;
    r->mirror = &after;
    r->StartCoroutine(r->Forever());
    // Destruction waits for the end of the frame, so the routine started in frame 4 still ticks in
    // frame 5. After that `r` must not be used, hence the separate log.
    Destroy(r->gameObject());
    tw.Step(3);
    EXPECT_EQ(Count(after, "tick"), 2) << "it ran at start and once more before destruction";
}

TEST(CoroutineTest, StartingOnAnInactiveObjectIsRefusedWithALogLine) {
    testing::TestWorld tw;
    GameObject* go = GameObject::Create("sleepy");
    auto* r = go->AddComponent<Runner>();
    go->SetActive(false);
    // The refused start returns a handle that tests as false, and the log line names the object.
    EXPECT_FALSE(r->StartCoroutine(r->Forever()));
    EXPECT_TRUE(tw.Logged("sleepy", LogLevel::Error));
}

TEST(CoroutineTest, InvokeRunsAfterItsDelayAndEndsWithItsBehaviour) {
    testing::TestWorld tw(0.1f);
    auto* r = GameObject::Create("r")->AddComponent<Runner>();
    int calls = 0;
    r->Invoke([&] { ++calls; }, 0.25f);
    // Adding 10 keeps the two apart in one number: the tens count repeats, the units count the
    // single call. At 0.2 s there were two repeats, giving 20; at 0.3 s there is a third and the
    // 0.25 s call is due, giving 31.
    r->InvokeRepeating([&] { calls += 10; }, 0.1f, 0.1f);
    tw.Step(2);
    EXPECT_EQ(calls, 20);
    tw.Step(1);
    EXPECT_EQ(calls, 31);
    // The single call is over by now, so it is the repeating one that is still pending.
    EXPECT_TRUE(r->IsInvoking());
    DestroyImmediate(r->gameObject());
    tw.Step(3);
    EXPECT_EQ(calls, 31);
}

}  // namespace
}  // namespace engine
