#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "framework/TimerComponent.h"

namespace gk {
namespace {

using engine::testing::TestWorld;

// Counts its calls; each counter's operation is a distinct callback.
class Counter : public engine::Behaviour {
public:
    int calls = 0;
    void Fire() { ++calls; }
    void FireOther() { ++calls; }
};

class Timers : public ::testing::Test {
protected:
    // One physics step per frame.
    Timers() : tw(0.02f) {
        timer = ComponentManager::Instance()->GetGKComponent<ITimerComponent>();
    }
    Counter* MakeCounter() { return engine::GameObject::Create("c")->AddComponent<Counter>(); }
    // Each call moves real time on by `seconds` (and the frame) and runs one physics step.
    void Tick(int n, double seconds = 0.2) {
        for (int i = 0; i < n; ++i) {
            tw.AdvanceRealClock(seconds);
            tw.Step();
        }
    }
    // The first step with a task only notes the time.
    void Prime() { tw.Step(); }

    TestWorld tw;
    ITimerComponent* timer = nullptr;
};

TEST_F(Timers, FloatAccumulationDecidesWhenTasksFire) {
    struct Case {
        float interval;
        std::vector<int> callsAfterTick;  // calls after ticks 1, 2, ...
    };
    const std::vector<Case> cases = {
        {0.5f, {0, 0, 1, 1, 1, 2}},
        {1.0f, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2}},  // after five ticks exactly 1.0: not yet
        {0.0f, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Counter* counter = MakeCounter();
        auto task =
            std::make_shared<TimerAction>(c.interval, EventCallback<>(counter, &Counter::Fire), 0);
        timer->AddTask(task);
        Prime();
        for (size_t i = 0; i < c.callsAfterTick.size(); ++i) {
            Tick(1);
            EXPECT_EQ(counter->calls, c.callsAfterTick[i])
                << "interval " << c.interval << " tick " << i + 1;
        }
        timer->RemoveTask(task->TaskFun);
    }
}

TEST_F(Timers, LimitedTasksStayListedButTimeOutTasksLeave) {
    Counter* ordinary = MakeCounter();
    Counter* timeout = MakeCounter();
    auto a = std::make_shared<TimerAction>(0.0f, EventCallback<>(ordinary, &Counter::Fire), 2);
    auto b = std::make_shared<TimerAction>(0.0f, EventCallback<>(timeout, &Counter::Fire), 2);
    timer->AddTask(a);
    timer->AddTimeOutDo(b);
    timer->AddTimeOutDo(b);  // the same object once
    auto* service = static_cast<TimerComponent*>(timer);
    EXPECT_EQ(service->listTimeOut.size(), 1u);
    Prime();
    Tick(4);
    EXPECT_EQ(ordinary->calls, 2);
    EXPECT_EQ(a->InvokeNum(), 4);
    EXPECT_EQ(service->listTimerActions.size(), 1u);
    EXPECT_EQ(timeout->calls, 2);
    EXPECT_TRUE(service->listTimeOut.empty());
    EXPECT_EQ(b->Interval, -1.0f);
}

TEST_F(Timers, ARemovalDuringAPassSkipsTheTaskMovedIntoItsPlace) {
    Counter* once = MakeCounter();
    Counter* unlimited = MakeCounter();
    Counter* slow = MakeCounter();
    auto a = std::make_shared<TimerAction>(0.0f, EventCallback<>(once, &Counter::Fire), 1);
    // InvokeTimes 0 leaves the time-out list on the first tick that reaches the task.
    auto b = std::make_shared<TimerAction>(0.0f, EventCallback<>(unlimited, &Counter::Fire), 0);
    auto c = std::make_shared<TimerAction>(0.5f, EventCallback<>(slow, &Counter::Fire), 0);
    for (const auto& t : {a, b, c}) timer->AddTimeOutDo(t);
    auto* service = static_cast<TimerComponent*>(timer);
    Prime();
    Tick(1);  // a fires and leaves; b moves into its place and waits; c is advanced
    EXPECT_EQ(once->calls, 1);
    EXPECT_EQ(unlimited->calls, 0);
    EXPECT_EQ(slow->calls, 0);
    ASSERT_EQ(service->listTimeOut.size(), 1u);
    EXPECT_EQ(service->listTimeOut[0], b);
    EXPECT_EQ(c->Interval, -1.0f);  // c had InvokeTimes 0 too: gone without firing
    Tick(1);
    EXPECT_EQ(unlimited->calls, 1);
    EXPECT_TRUE(service->listTimeOut.empty());
    // A removed task carries Interval -1: added again, the next tick counts as a firing.
    timer->AddTimeOutDo(c);
    Tick(1);
    EXPECT_EQ(slow->calls, 1);
    EXPECT_TRUE(service->listTimeOut.empty());
}

TEST(TimerActionValue, StartsAtZeroWithAFreshGuid) {
    TimerAction a(1.0f, EventCallback<>(), 3);
    TimerAction b(1.0f, EventCallback<>(), 3);
    EXPECT_EQ(a.guid.size(), 36u);
    EXPECT_NE(a.guid, b.guid);
    EXPECT_EQ(a.InvokeNum(), 0);
    EXPECT_EQ(a.TimerTick(), 0.0f);
    a.SetTimerTick(0.5f);  // not past the interval: only stored
    EXPECT_EQ(a.TimerTick(), 0.5f);
    EXPECT_EQ(a.InvokeNum(), 0);
}

TEST_F(Timers, AddingAnEqualFunctionOnlyChangesTheInterval) {
    Counter* c = MakeCounter();
    auto first = std::make_shared<TimerAction>(5.0f, EventCallback<>(c, &Counter::Fire), 0);
    timer->AddTask(first);
    timer->AddTask(std::make_shared<TimerAction>(0.0f, EventCallback<>(c, &Counter::Fire), 0));
    auto* service = static_cast<TimerComponent*>(timer);
    ASSERT_EQ(service->listTimerActions.size(), 1u);
    EXPECT_EQ(first->Interval, 0.0f);
    // Another operation of the same receiver is another task.
    timer->AddTask(std::make_shared<TimerAction>(0.0f, EventCallback<>(c, &Counter::FireOther), 0));
    EXPECT_EQ(service->listTimerActions.size(), 2u);
    timer->RemoveTask(EventCallback<>(c, &Counter::Fire));
    EXPECT_EQ(service->listTimerActions.size(), 1u);
}

TEST_F(Timers, TicksFollowRealTimeNotTheStepsTaken) {
    Counter* c = MakeCounter();
    timer->AddPermanentTask(
        std::make_shared<TimerAction>(0.0f, EventCallback<>(c, &Counter::Fire), 0));
    Prime();
    tw.Step(9);  // 0.18 s of real time: no tick yet
    EXPECT_EQ(c->calls, 0);
    tw.Step(2);
    EXPECT_EQ(c->calls, 1);
    Tick(1, 0.5);  // a long gap is still one tick
    EXPECT_EQ(c->calls, 2);
}

TEST_F(Timers, AfterALongIdleTheFirstStepTicksAtOnce) {
    Counter* c = MakeCounter();
    EventCallback<> fire(c, &Counter::Fire);
    timer->AddTask(std::make_shared<TimerAction>(0.0f, fire, 0));
    Prime();
    Tick(1);
    ASSERT_EQ(c->calls, 1);
    timer->RemoveTask(fire);
    tw.AdvanceRealClock(30);
    tw.Step(3);
    timer->AddTask(std::make_shared<TimerAction>(0.0f, fire, 0));
    tw.Step();
    EXPECT_EQ(c->calls, 2);
}

}  // namespace
}  // namespace gk
