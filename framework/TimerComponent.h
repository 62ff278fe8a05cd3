#pragma once
// Timer service: advances every task together in fixed ticks of 0.2 s of real time, checked on
// each physics step. Ordinary and permanent tasks stay listed until removed; a time-out task
// leaves by itself once it has run its allotted number of times.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "framework/EventCallback.h"
#include "framework/IComponent.h"

namespace gk {

// One task: runs TaskFun each time its accumulated time passes Interval, up to InvokeTimes times.
// The caller keeps the task; the service's lists only refer to it.
class TimerAction {
public:
    // `tick` is the interval in seconds; `argInvokeTimes` 0 lets it run without limit.
    TimerAction(float tick, EventCallback<> fun, int32_t argInvokeTimes);

    std::string guid;
    float Interval = 0;
    EventCallback<> TaskFun;
    int32_t InvokeTimes = 0;  // 0: without limit

    // The time accumulated since the task last fired.
    float TimerTick() const { return _timerTick; }
    // Fires the task when the accumulated time passes Interval (strictly), then starts over;
    // the surplus is dropped.
    void SetTimerTick(float value);
    // How many times the accumulated time has passed Interval, fired or not.
    int32_t InvokeNum() const { return _invokeNum; }

private:
    int32_t _invokeNum = 0;
    float _timerTick = 0;
};

using TimerActionPtr = std::shared_ptr<TimerAction>;

// The timer service as the registry hands it out; these defaults do nothing.
class ITimerComponent : public engine::Behaviour, public IComponent {
public:
    virtual void AddTask(TimerActionPtr) {}
    virtual void RemoveTask(const EventCallback<>&) {}
    virtual void AddTimeOutDo(TimerActionPtr) {}
    virtual void RemoveTimeOutDo(const EventCallback<>&) {}
    virtual void AddPermanentTask(TimerActionPtr) {}
    virtual void RemovePermanentTask(const EventCallback<>&) {}
};

class TimerComponent : public ITimerComponent {
public:
    static constexpr float kTickStep = 0.2f;

    // List an ordinary task until RemoveTask; a listed task with the same function only takes
    // the new one's Interval. Any time, also from inside a task.
    void AddTask(TimerActionPtr timerAction) override;
    // Unlist every ordinary task that runs `fun`.
    void RemoveTask(const EventCallback<>& fun) override;
    // List a task that leaves by itself once it has run InvokeTimes times (at its first tick
    // when InvokeTimes is 0). Tasks with the same function are kept apart.
    void AddTimeOutDo(TimerActionPtr timerAction) override;
    // Unlist the first time-out task that runs `fun`; its Interval becomes -1.
    void RemoveTimeOutDo(const EventCallback<>& fun) override;
    // As AddTask and RemoveTask, over the permanent tasks.
    void AddPermanentTask(TimerActionPtr timerAction) override;
    void RemovePermanentTask(const EventCallback<>& fun) override;

    // Start the real-time clock (whole seconds); then, on each physics step, take at most one
    // tick of kTickStep once that much real time has passed.
    void Awake() override;
    void FixedUpdate() override;

    // The lists hold the callers' tasks, in the order added.
    std::vector<TimerActionPtr> listTimerActions;
    std::vector<TimerActionPtr> listTimeOut;
    std::vector<TimerActionPtr> listPermanentActions;
    int32_t actionCount = 0;
    float lastRealTime = 0;

private:
    void TickPass(float step);
    void Advance(std::vector<TimerActionPtr>& list, float step, bool timeOut);
};

}  // namespace gk
