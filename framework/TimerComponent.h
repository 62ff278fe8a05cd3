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

class TimerAction {
public:
    TimerAction(float tick, EventCallback<> fun, int32_t argInvokeTimes);

    std::string guid;
    float Interval = 0;
    EventCallback<> TaskFun;
    int32_t InvokeTimes = 0;  // 0: without limit

    float TimerTick() const { return _timerTick; }
    // Fires the task when the accumulated time passes Interval (strictly), then starts over;
    // the surplus is dropped.
    void SetTimerTick(float value);
    int32_t InvokeNum() const { return _invokeNum; }

private:
    int32_t _invokeNum = 0;
    float _timerTick = 0;
};

using TimerActionPtr = std::shared_ptr<TimerAction>;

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

    void AddTask(TimerActionPtr timerAction) override;
    void RemoveTask(const EventCallback<>& fun) override;
    void AddTimeOutDo(TimerActionPtr timerAction) override;
    void RemoveTimeOutDo(const EventCallback<>& fun) override;
    void AddPermanentTask(TimerActionPtr timerAction) override;
    void RemovePermanentTask(const EventCallback<>& fun) override;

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
