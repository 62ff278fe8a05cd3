/*
 * Checks tweens by stepping a world with a fixed frame length, so progress is simply frames times
 * that length against the duration. A tween is started by a static call, shaped by chained setters
 * and then advanced by the world, while the returned handle can ask after it or kill it. The tests
 * cover motion along the way, the exact end, completion callbacks, early ends and starts from
 * different places in a frame. The easing curves are plain functions and are checked without a
 * world.
 */
#include <gtest/gtest.h>

#include "engine/anim/Tween.h"
#include "engine/core/Coroutine.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

// Used for end points; the checks made midway along the path pass a looser 1e-3.
constexpr float kTol = 1e-4f;

void ExpectNear(const Vector3& a, const Vector3& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, tol) << a << " vs " << b;
    EXPECT_NEAR(a.z, b.z, tol) << a << " vs " << b;
}

TEST(TweenTest, PathEndsOnItsLastPointFacingAlongTheLastSegment) {
    testing::TestWorld tw(0.02f);
    Transform* t = GameObject::Create("bullet")->transform();
    t->SetPosition({0, 0, 0});
    bool done = false;
    // The current position is the path's start, so these three points make three segments of 10
    // units each.
    Tween::Path(t, {{0, 0, 10}, {0, 10, 10}, {10, 10, 10}}, 0.8f, PathType::Linear,
                PathMode::Full3D, 10)
        .SetLookAt(0)
        .SetEase(Ease::Linear)
        .OnComplete([&] { done = true; });

    // A quarter of the 30-unit path: halfway along the first segment, facing +z.
    tw.StepSeconds(0.2f);
    // 0.2 s of 0.8 s is a quarter of 30 units, which is 7.5 of the first segment's 10.
    ExpectNear(t->position(), {0, 0, 7.5f}, 1e-3f);
    ExpectNear(t->forward(), {0, 0, 1});
    // Half way: the middle of the upward segment.
    tw.StepSeconds(0.2f);
    // Half of the path is 15 units: the whole first segment and 5 of the second.
    ExpectNear(t->position(), {0, 5, 10}, 1e-3f);
    ExpectNear(t->forward(), {0, 1, 0});
    EXPECT_FALSE(done);

    tw.StepSeconds(0.4f);
    EXPECT_TRUE(done);
    ExpectNear(t->position(), {10, 10, 10});
    // At the end there is no path left to look along, so the facing has to be kept from the last
    // segment.
    ExpectNear(t->forward(), {1, 0, 0});
}

TEST(TweenTest, LocalRotateTurnsTheShortWay) {
    testing::TestWorld tw(0.1f);
    Transform* t = GameObject::Create("r")->transform();
    // From 350 to 10 is 20 degrees through 0 but 340 degrees back through 180.
    t->SetLocalEulerAngles({0, 350, 0});
    Tween::LocalRotate(t, {0, 10, 0}, 1.0f).SetEase(Ease::Linear);
    tw.Step(5);  // half way: through 0, not through 180
    // The angle may read as just under 360 or just over 0, and DeltaAngle treats both as close to
    // 0.
    EXPECT_NEAR(Mathf::DeltaAngle(t->localEulerAngles().y, 0), 0, 1e-2f);
    // One frame more than the five that remain, so rounding in the sum of 0.1 s steps cannot leave
    // it short of the end.
    tw.Step(6);
    EXPECT_NEAR(Mathf::DeltaAngle(t->localEulerAngles().y, 10), 0, 1e-3f);
}

TEST(TweenTest, FloatCallsItsSetterToTheEndAndCompletesOnce) {
    testing::TestWorld tw(0.1f);
    // A value outside 0 to 1, so even one early call of the setter would show.
    float value = -1;
    int completions = 0;
    Tween tween = Tween::Float(0, 1, 0.5f, [&](float v) { value = v; })
                      .SetEase(Ease::Linear)
                      .SetDelay(0.25f)
                      .OnComplete([&] { ++completions; });
    tw.Step(2);
    EXPECT_EQ(value, -1) << "nothing happens during the delay";
    tw.Step(3);
    // 0.5 s have passed, 0.25 s of them as delay, so the tween is 0.25 s into its 0.5 s.
    EXPECT_NEAR(value, 0.5f, 1e-4f);
    tw.Step(10);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(tween.IsComplete());
    EXPECT_FALSE(tween.IsActive());
    tween.Kill(true);  // already over: no second completion
    EXPECT_EQ(completions, 1);
}

TEST(TweenTest, KillStopsQuietlyOrJumpsToTheEnd) {
    testing::TestWorld tw(0.1f);
    Transform* a = GameObject::Create("a")->transform();
    Transform* b = GameObject::Create("b")->transform();
    int completions = 0;
    Tween ta = Tween::LocalMove(a, {10, 0, 0}, 1).OnComplete([&] { ++completions; });
    Tween tb = Tween::LocalMove(b, {10, 0, 0}, 1).OnComplete([&] { ++completions; });
    tw.Step(2);
    // No ease is set here, so the stopping point is read and not calculated.
    Vector3 stoppedAt = a->localPosition();
    ta.Kill();
    // Kill(true) moves to the end and runs the completion, while the plain Kill above does
    // neither, which leaves one completion in total.
    tb.Kill(true);
    // Two seconds, twice the duration, so a tween that had survived would have moved on and
    // completed.
    tw.Step(20);
    EXPECT_EQ(a->localPosition(), stoppedAt);
    EXPECT_EQ(b->localPosition(), Vector3(10, 0, 0));
    EXPECT_EQ(completions, 1);
}

TEST(TweenTest, TweenOnADestroyedTargetEndsWithoutCallingAnything) {
    testing::TestWorld tw(0.1f);
    GameObject* go = GameObject::Create("gone");
    int calls = 0;
    Tween move = Tween::LocalMove(go->transform(), {1, 1, 1}, 1).OnComplete([&] { ++calls; });
    // A move is tied to the transform it moves, but a float tween knows only its setter. SetTarget
    // is what ties it to the object's life.
    Tween linked = Tween::Float(0, 1, 1, [&](float) { ++calls; }).SetTarget(go);
    Destroy(go);
    tw.Step();  // still live until the end of this frame
    // The float setter may still have run in that last frame, so counting starts again from here.
    calls = 0;
    tw.Step(20);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(linked.IsActive());
    // Ended tweens must also leave the system, or they would pile up as objects are destroyed.
    EXPECT_EQ(tw->GetSystem<TweenSystem>().activeCount(), 0u);
}

TEST(TweenTest, MissingTargetOrEmptyPathIsRefusedWithAMessage) {
    testing::TestWorld tw;
    // The setter is called on a refused tween, so chained setters must accept a handle with
    // nothing running behind it.
    Tween none = Tween::LocalMove(nullptr, {1, 0, 0}, 1).SetEase(Ease::InQuad);
    EXPECT_FALSE(none.IsActive());
    EXPECT_TRUE(tw.Logged("target transform is missing", LogLevel::Error));
    Tween empty = Tween::Path(GameObject::Create("p")->transform(), {}, 1);
    EXPECT_FALSE(empty.IsActive());
    EXPECT_TRUE(tw.Logged("no points", LogLevel::Error));
}

// Where in a frame a tween is started: it lasts its duration of game time either way.
enum class StartedIn { BetweenFrames, Update, Routine, LateUpdate, AnotherTweensCompletion };

struct StartCase : voltwing::testing::NamedCase {
    StartedIn where;
};

// Starts a half-second tween in frame 3, from the place the case names, and notes the game time
// at its start and at its completion.
class TweenStarter : public Behaviour {
public:
    StartedIn where = StartedIn::Update;
    // Negative means not yet, which the test checks before it subtracts the two times.
    double startedAt = -1;
    double completedAt = -1;

    void StartTween() {
        startedAt = Time::time();
        // The callback holds this object, so the starter has to outlive its tween.
        Tween::Float(0, 1, 0.5f, [](float) {}).OnComplete([this] { completedAt = Time::time(); });
    }
    void Update() override {
        // Without this the tween would be started again on each frame and overwrite the noted
        // times.
        if (Time::frameCount() != 3) return;
        if (where == StartedIn::Update) StartTween();
        if (where == StartedIn::Routine) StartCoroutine(StartNow());
        if (where == StartedIn::AnotherTweensCompletion) {
            // A tween of no length completes by itself, and its completion then starts the one
            // being measured while tweens are being advanced.
            Tween::Float(0, 1, 0, [](float) {}).OnComplete([this] { StartTween(); });
        }
    }
    void LateUpdate() override {
        if (Time::frameCount() == 3 && where == StartedIn::LateUpdate) StartTween();
    }
    IEnumerator StartNow() {
        // The wait moves the start to the next frame, when the routine is resumed and not first
        // called.
        co_await NextFrame;
        StartTween();
    }
};

class TweenStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(TweenStartTest, RunsItsWholeDurationWhereverItWasStarted) {
    // The half second is exactly four of these frames, which lets the test ask for a match within
    // 1e-6.
    testing::TestWorld tw(0.125f);
    auto* starter = GameObject::Create("Starter")->AddComponent<TweenStarter>();
    starter->where = GetParam().where;
    tw.Step(2);
    if (GetParam().where == StartedIn::BetweenFrames) starter->StartTween();
    // 1.5 s leave room for the starts that come a frame or more later.
    tw.Step(12);
    ASSERT_GE(starter->startedAt, 0);
    ASSERT_GE(starter->completedAt, 0);
    EXPECT_NEAR(starter->completedAt - starter->startedAt, 0.5, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Places, TweenStartTest,
                         ::testing::Values(StartCase{"BetweenFrames", StartedIn::BetweenFrames},
                                           StartCase{"Update", StartedIn::Update},
                                           StartCase{"Routine", StartedIn::Routine},
                                           StartCase{"LateUpdate", StartedIn::LateUpdate},
                                           StartCase{"AnotherTweensCompletion",
                                                     StartedIn::AnotherTweensCompletion}),
                         voltwing::testing::CaseName());

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The loop runs up to InOutBounce, so a curve added after it would not be checked.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        auto ease = static_cast<Ease>(e);
        EXPECT_EQ(EaseValue(ease, 0), 0) << EaseName(ease);
        // Exact equality, because a tween must land on its end value itself and not merely near
        // it.
        EXPECT_EQ(EaseValue(ease, 1), 1) << EaseName(ease);
    }
    struct Case {
        Ease ease;
        float t, expected;
    };
    // Values worked out by hand: InOutQuad at 0.25 is 2 * 0.0625 = 0.125, OutCubic at 0.5 is 1 -
    // 0.125 = 0.875, and OutSine at a third is the sine of 30 degrees.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},  {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},  {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InCubic, 0.5f, 0.125f}, {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutSine, 0.5f, 0.5f}, {Ease::OutSine, 1.0f / 3, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f) << EaseName(c.ease);
    // Eased values can therefore leave the range 0 to 1 on the way, and code that uses them must
    // allow for that.
    EXPECT_GT(EaseValue(Ease::OutBack, 0.7f), 1.0f) << "OutBack overshoots";
}

}  // namespace
}  // namespace engine
