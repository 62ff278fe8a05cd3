#pragma once
// A timer that runs a callback once after an interval of wall-clock time (not game time), on a
// worker thread. One worker serves every timer, in due order; a slow callback delays the others.
//
// Where the build has no threads (the browser build) the callbacks run on the main thread instead,
// from PumpMainThread(), which the frame loop calls through Application::PumpFrame() (installed
// as the world's frame pump when a timer starts).
//
// Disposing:
//  - before the timer fires, it never fires;
//  - from inside its own callback, it returns at once;
//  - from another thread while the callback runs, it waits for the callback to return, so the
//    callback never outlives what it captured. Do not hold a lock the callback needs meanwhile.
// The destructor disposes.
#include <functional>
#include <memory>
#include <string>

namespace engine {

class OneShotTimer {
public:
    using Callback = std::function<void()>;

    OneShotTimer() = default;  // inert: starting it does nothing
    // Throws std::invalid_argument for a negative or non-finite interval or an empty callback.
    OneShotTimer(double intervalMilliseconds, Callback callback);
    ~OneShotTimer();
    OneShotTimer(OneShotTimer&& other) noexcept;
    OneShotTimer& operator=(OneShotTimer&& other) noexcept;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Starts the interval; later calls, and calls after Dispose, do nothing.
    void Start();
    void Dispose();

    double intervalMilliseconds() const { return interval_; }
    bool started() const;
    bool fired() const;  // the callback has begun
    bool disposed() const;
    // What the callback threw, if it threw; empty otherwise. The worker keeps going either way.
    std::string callbackError() const;

    // Runs the callbacks that are due, on the calling thread, where there is no worker; does
    // nothing where there is one.
    static void PumpMainThread();
    static bool usesWorkerThread();

    struct State;

private:
    double interval_ = 0;
    std::shared_ptr<State> state_;
};

}  // namespace engine
