/*
 * Drives three task lists from one real-time clock. FixedUpdate decides when a tick is due,
 * TickPass hands it to each list in turn, and SetTimerTick adds it up per task and fires.
 * Callbacks run inside that pass and may change the lists, so Advance walks them by position.
 */
#include "framework/TimerComponent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/platform/Guid.h"

namespace gk {

TimerAction::TimerAction(float tick, EventCallback<> fun, int32_t argInvokeTimes)
    : guid(engine::Guid::NewGuid().ToString()),
      Interval(tick),
      TaskFun(std::move(fun)),
      InvokeTimes(argInvokeTimes) {}

void TimerAction::SetTimerTick(float value) {
    _timerTick = value;
    if (value > Interval) {
        // With InvokeTimes 2, the first two passes of the interval call TaskFun and later ones are
        // only counted.
        if (InvokeTimes == 0 || _invokeNum < InvokeTimes) TaskFun();
        ++_invokeNum;
        // With Interval 0.5 the time grows 0.2, 0.4, 0.6; the third tick fires and the count
        // restarts from 0, not 0.1.
        _timerTick = 0;
    }
}

namespace {
void AddMerging(std::vector<TimerActionPtr>& list, TimerActionPtr task) {
    if (!task) return;
    if (std::find(list.begin(), list.end(), task) != list.end()) return;
    for (auto& existing : list) {
        if (existing && existing->TaskFun == task->TaskFun) {
            // The listed task keeps its accumulated time, count and limit; the new task object
            // itself is not listed.
            existing->Interval = task->Interval;
            return;
        }
    }
    list.push_back(std::move(task));
}

void RemoveAll(std::vector<TimerActionPtr>& list, const EventCallback<>& fun) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const TimerActionPtr& t) { return t && t->TaskFun == fun; }),
               list.end());
}
}  // namespace

void TimerComponent::Awake() {
    // Rounding down makes the first tick come early: a start at 12.7 stores 12. A start within the
    // first second stores 0, which FixedUpdate takes as a clock not yet started.
    lastRealTime = std::floor(engine::Time::realtimeSinceStartup());
}

void TimerComponent::AddTask(TimerActionPtr timerAction) {
    AddMerging(listTimerActions, std::move(timerAction));
}
void TimerComponent::AddPermanentTask(TimerActionPtr timerAction) {
    AddMerging(listPermanentActions, std::move(timerAction));
}
void TimerComponent::RemoveTask(const EventCallback<>& fun) {
    RemoveAll(listTimerActions, fun);
}
void TimerComponent::RemovePermanentTask(const EventCallback<>& fun) {
    RemoveAll(listPermanentActions, fun);
}

void TimerComponent::AddTimeOutDo(TimerActionPtr timerAction) {
    if (!timerAction) return;
    if (std::find(listTimeOut.begin(), listTimeOut.end(), timerAction) != listTimeOut.end()) return;
    listTimeOut.push_back(std::move(timerAction));
}

void TimerComponent::RemoveTimeOutDo(const EventCallback<>& fun) {
    for (auto it = listTimeOut.begin(); it != listTimeOut.end(); ++it) {
        if (*it && (*it)->TaskFun == fun) {
            (*it)->Interval = -1;
            // Erasing invalidates the iterator, so the loop must end here.
            listTimeOut.erase(it);
            return;
        }
    }
}

void TimerComponent::FixedUpdate() {
    if (listTimerActions.empty() && listTimeOut.empty() && listPermanentActions.empty()) return;
    float now = engine::Time::realtimeSinceStartup();
    if (lastRealTime == 0) {
        lastRealTime = now;
    } else if (now - lastRealTime >= kTickStep) {
        TickPass(kTickStep);
        // Set to now rather than moved on by one step, so a one-second stall counts as a single
        // 0.2 tick and isn't caught up.
        lastRealTime = now;
    }
}

void TimerComponent::Advance(std::vector<TimerActionPtr>& list, float step, bool timeOut) {
    actionCount = static_cast<int32_t>(list.size());
    // By position: a removal shifts later entries down, and the one moved into place waits
    // for the next pass; entries appended meanwhile are beyond actionCount.
    for (int32_t i = 0; i < actionCount && i < static_cast<int32_t>(list.size()); ++i) {
        // Holds its own reference, since the callback or the removal below may drop the list's
        // entry while the task is still in use.
        TimerActionPtr task = list[static_cast<size_t>(i)];
        if (!task) continue;
        task->SetTimerTick(task->TimerTick() + step);
        if (timeOut && task->InvokeNum() >= task->InvokeTimes) RemoveTimeOutDo(task->TaskFun);
    }
}

void TimerComponent::TickPass(float step) {
    Advance(listTimerActions, step, false);
    Advance(listPermanentActions, step, false);
    // Runs last, so a time-out task added by a callback from the first two lists already receives
    // this step.
    Advance(listTimeOut, step, true);
}

}  // namespace gk
