#pragma once
// Stepped routines: C++20 coroutines owned by a behaviour and resumed only by the world's
// scheduler. Write every co_await as its own statement, and bind a wait that holds a lambda
// with captures to a named local first (g++ 12 mishandles such temporaries in co_await):
//     WaitUntil ready{[this] { return loaded; }};
//     co_await ready;
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/Coroutine.h"
#include "engine/core/detail/SmallBlocks.h"

namespace engine {

class AsyncOperation;

// Awaitables. Each is read by the scheduler from the routine's promise, so only routines of type
// IEnumerator can await them.
struct WaitForNextFrame {};
inline constexpr WaitForNextFrame NextFrame{};
struct WaitForSeconds {
    float seconds;
};
struct WaitForSecondsRealtime {
    float seconds;
};
struct WaitForEndOfFrame {};
struct WaitForFixedUpdate {};
struct WaitUntil {
    std::function<bool()> predicate;
};
struct WaitWhile {
    std::function<bool()> predicate;
};

// A started routine, as returned by StartCoroutine; awaiting it waits until it ends.
class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    bool operator==(const Coroutine&) const = default;

private:
    uint64_t id_ = 0;
};

enum class WaitKind : uint8_t {
    None,
    NextFrame,
    Seconds,
    SecondsRealtime,
    EndOfFrame,
    FixedUpdate,
    Until,
    While,
    Operation,
    Routine,
};

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;  // game or real time for the timed waits
    std::function<bool()> predicate;
    std::shared_ptr<AsyncOperation> operation;
    uint64_t routine = 0;
};

// Game time and real time at the moment of an await, and whether a routine is still running;
// provided by the world.
double RoutineNowGameTime();
double RoutineNowRealTime();
bool RoutineRunning(uint64_t id);

// Awaiting a routine that has already ended goes straight on.
struct RoutineAwaiter {
    bool ended = false;
    bool await_ready() const noexcept { return ended; }
    void await_suspend(co::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

class IEnumerator {
public:
    struct promise_type {
        WaitState wait;
        std::exception_ptr error;

        // Volleys and waits start and end routines all fight long: their frames are reused
        // blocks, so a steady fight does not touch the heap for them.
        static void* operator new(std::size_t size) { return detail::SmallBlockAllocate(size); }
        static void operator delete(void* p, std::size_t size) noexcept {
            detail::SmallBlockFree(p, size);
        }

        IEnumerator get_return_object() {
            return IEnumerator(co::coroutine_handle<promise_type>::from_promise(*this));
        }
        co::suspend_always initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        co::suspend_always await_transform(WaitForNextFrame) {
            wait = {};
            wait.kind = WaitKind::NextFrame;
            return {};
        }
        co::suspend_always await_transform(std::nullptr_t) {
            return await_transform(WaitForNextFrame{});
        }
        co::suspend_always await_transform(WaitForSeconds w) {
            wait = {};
            wait.kind = WaitKind::Seconds;
            wait.until = RoutineNowGameTime() + w.seconds;
            return {};
        }
        co::suspend_always await_transform(WaitForSecondsRealtime w) {
            wait = {};
            wait.kind = WaitKind::SecondsRealtime;
            wait.until = RoutineNowRealTime() + w.seconds;
            return {};
        }
        co::suspend_always await_transform(WaitForEndOfFrame) {
            wait = {};
            wait.kind = WaitKind::EndOfFrame;
            return {};
        }
        co::suspend_always await_transform(WaitForFixedUpdate) {
            wait = {};
            wait.kind = WaitKind::FixedUpdate;
            return {};
        }
        co::suspend_always await_transform(WaitUntil w) {
            wait = {};
            wait.kind = WaitKind::Until;
            wait.predicate = std::move(w.predicate);
            return {};
        }
        co::suspend_always await_transform(WaitWhile w) {
            wait = {};
            wait.kind = WaitKind::While;
            wait.predicate = std::move(w.predicate);
            return {};
        }
        co::suspend_always await_transform(std::shared_ptr<AsyncOperation> op) {
            wait = {};
            wait.kind = WaitKind::Operation;
            wait.operation = std::move(op);
            return {};
        }
        RoutineAwaiter await_transform(Coroutine routine) {
            wait = {};
            if (!RoutineRunning(routine.id())) return {true};
            wait.kind = WaitKind::Routine;
            wait.routine = routine.id();
            return {false};
        }
    };
    using Handle = co::coroutine_handle<promise_type>;

    IEnumerator() = default;
    explicit IEnumerator(Handle h) : handle_(h) {}
    IEnumerator(IEnumerator&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    IEnumerator& operator=(IEnumerator&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    IEnumerator(const IEnumerator&) = delete;
    IEnumerator& operator=(const IEnumerator&) = delete;
    ~IEnumerator() {
        if (handle_) handle_.destroy();
    }

    // The scheduler takes the frame over.
    Handle Release() { return std::exchange(handle_, {}); }
    bool Valid() const { return static_cast<bool>(handle_); }

private:
    Handle handle_;
};

}  // namespace engine
