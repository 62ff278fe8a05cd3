/*
 * Runs each timer's callback at most once, when its deadline passes. Start puts the shared state
 * in a queue ordered by deadline, and a detached worker thread sleeps until the front entry is
 * due; a browser build without threads has no worker and fires due timers from PumpMainThread
 * instead. One mutex guards the queue and every state but is released while a callback runs, so
 * callbacks may start or dispose timers. Dispose removes a waiting timer, or waits for a callback
 * running on another thread.
 */
#include "engine/platform/OneShotTimer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/platform/Application.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define VOLTWING_TIMER_WORKER 0
#else
#define VOLTWING_TIMER_WORKER 1
#endif

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;
using Queue = std::multimap<Clock::time_point, std::shared_ptr<OneShotTimer::State>>;

// Idle, Scheduled, Running, Done in that order; Dispose moves only the first two to Disposed. A
// timer disposed while running still ends as Done, hence the separate `disposed` flag.
enum class Phase { Idle, Scheduled, Running, Done, Disposed };

// Longer intervals are clamped so the deadline stays inside the clock's range; ~31 years.
constexpr double kLongestIntervalMs = 1e12;

}  // namespace

// Everything here is guarded by the scheduler's mutex.
struct OneShotTimer::State {
    Callback callback;
    Phase phase = Phase::Idle;
    bool started = false;
    bool fired = false;
    bool disposed = false;
    std::thread::id runner;
    std::string error;
    // Valid only while the phase is Scheduled; adding or erasing other multimap entries leaves it
    // intact.
    Queue::iterator slot;
};

namespace {

class Scheduler {
public:
    // Never destroyed: timers may still be disposed from static destructors at exit, and the
    // worker may be blocked in a wait when the process ends.
    static Scheduler& Get() {
        static Scheduler* scheduler = new Scheduler();
        return *scheduler;
    }

    void Schedule(const std::shared_ptr<OneShotTimer::State>& state, double intervalMs) {
        std::lock_guard lock(mutex_);
        // A second Start, or one after firing or disposal, changes nothing.
        if (state->phase != Phase::Idle) return;
        const auto delay = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(intervalMs));
        state->started = true;
        state->phase = Phase::Scheduled;
        state->slot = queue_.emplace(Clock::now() + delay, state);
#if VOLTWING_TIMER_WORKER
        if (!workerStarted_) {
            std::thread([this] { WorkerLoop(); }).detach();
            workerStarted_ = true;
        }
        // Only a new front entry shortens the worker's sleep. If it waits for a timer due in 500
        // ms, one due in 100 ms must wake it; one due in 900 ms is found on a later pass.
        if (state->slot == queue_.begin()) wake_.notify_one();
#endif
    }

    void Dispose(const std::shared_ptr<OneShotTimer::State>& state) {
        OneShotTimer::Callback released;
        std::unique_lock lock(mutex_);
        if (state->disposed) return;
        state->disposed = true;
        switch (state->phase) {
            case Phase::Scheduled:
                queue_.erase(state->slot);
                [[fallthrough]];
            case Phase::Idle:
                state->phase = Phase::Disposed;
                released = std::move(state->callback);
                break;
            case Phase::Running:
                // A callback that disposes its own timer must not wait here, since it would be
                // waiting for itself to return.
                if (state->runner != std::this_thread::get_id()) {
                    finished_.wait(lock, [&] { return state->phase != Phase::Running; });
                }
                break;
            case Phase::Done:
            case Phase::Disposed:
                break;
        }
        lock.unlock();
        // `released` dies here, outside the lock: its captures may own other timers.
    }

    template <typename Read>
    auto Inspect(const std::shared_ptr<OneShotTimer::State>& state, Read read) {
        std::lock_guard lock(mutex_);
        return read(*state);
    }

    // Fires the timers due by `now`, on this thread.
    void RunDue(Clock::time_point now) {
        std::unique_lock lock(mutex_);
        while (RunFirstIfDue(lock, now)) {
        }
    }

private:
    // Enter with the lock held; it is held again on return but was released around the callback,
    // so after true the queue may have changed.
    bool RunFirstIfDue(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
        if (queue_.empty() || queue_.begin()->first > now) return false;
        std::shared_ptr<OneShotTimer::State> state = queue_.begin()->second;
        queue_.erase(queue_.begin());
        // Set before unlocking, so a concurrent Dispose sees Running and waits.
        state->phase = Phase::Running;
        state->fired = true;
        state->runner = std::this_thread::get_id();
        OneShotTimer::Callback callback = std::move(state->callback);
        lock.unlock();

        std::string error;
        try {
            callback();
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown exception";
        }
        // Captures go before anyone waiting in Dispose is released.
        callback = nullptr;

        lock.lock();
        state->phase = Phase::Done;
        state->error = std::move(error);
        // All timers share this condition, so every waiter is woken and checks its own phase.
        finished_.notify_all();
        return true;
    }

#if VOLTWING_TIMER_WORKER
    [[noreturn]] void WorkerLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (RunFirstIfDue(lock, Clock::now())) continue;
            if (queue_.empty()) {
                wake_.wait(lock);
            } else {
                // A copy: the queue entry may be erased while this thread waits.
                const Clock::time_point next = queue_.begin()->first;
                wake_.wait_until(lock, next);
            }
        }
    }
    bool workerStarted_ = false;
    std::condition_variable wake_;
#endif

    std::mutex mutex_;
    std::condition_variable finished_;
    Queue queue_;
};

}  // namespace

OneShotTimer::OneShotTimer(double intervalMilliseconds, Callback callback)
    : interval_(intervalMilliseconds) {
    // NaN would pass the `< 0` test alone, as comparisons with it are false.
    if (!std::isfinite(intervalMilliseconds) || intervalMilliseconds < 0) {
        throw std::invalid_argument(
            "one-shot timer: the interval must be a finite number of milliseconds, zero or more");
    }
    if (!callback) throw std::invalid_argument("one-shot timer: the callback is empty");
    state_ = std::make_shared<State>();
    state_->callback = std::move(callback);
}

OneShotTimer::~OneShotTimer() {
    Dispose();
}

OneShotTimer::OneShotTimer(OneShotTimer&& other) noexcept
    : interval_(other.interval_), state_(std::move(other.state_)) {}

OneShotTimer& OneShotTimer::operator=(OneShotTimer&& other) noexcept {
    if (this != &other) {
        // The queue holds its own reference to the state, so without this the replaced timer would
        // still fire.
        Dispose();
        interval_ = other.interval_;
        state_ = std::move(other.state_);
    }
    return *this;
}

void OneShotTimer::Start() {
    if (!state_) return;
    Application::InstallFramePump();
    // An interval of 1e15 ms becomes 1e12 ms, or 1e18 ns, which fits a signed 64-bit nanosecond
    // count (about 9.2e18); 1e21 ns would not.
    Scheduler::Get().Schedule(state_, std::min(interval_, kLongestIntervalMs));
}

void OneShotTimer::Dispose() {
    if (state_) Scheduler::Get().Dispose(state_);
}

bool OneShotTimer::started() const {
    return state_ && Scheduler::Get().Inspect(state_, [](const State& s) { return s.started; });
}

bool OneShotTimer::fired() const {
    return state_ && Scheduler::Get().Inspect(state_, [](const State& s) { return s.fired; });
}

bool OneShotTimer::disposed() const {
    return state_ && Scheduler::Get().Inspect(state_, [](const State& s) { return s.disposed; });
}

// Empty until the callback has finished, and afterwards unless it threw.
std::string OneShotTimer::callbackError() const {
    if (!state_) return {};
    return Scheduler::Get().Inspect(state_, [](const State& s) { return s.error; });
}

void OneShotTimer::PumpMainThread() {
#if !VOLTWING_TIMER_WORKER
    Scheduler::Get().RunDue(Clock::now());
#endif
}

bool OneShotTimer::usesWorkerThread() {
    return VOLTWING_TIMER_WORKER != 0;
}

}  // namespace engine
