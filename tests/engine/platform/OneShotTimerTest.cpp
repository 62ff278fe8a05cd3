/*
 * Exercises a timer that runs its callback at most once, on a worker thread, through starting,
 * disposing, destroying, moving and throwing. Callbacks report back through promises and atomics,
 * and the test thread waits on those with a generous limit instead of guessing how long a firing
 * takes. Several tests lean on Dispose waiting for a running callback, since that is what makes
 * the state read afterwards final. Objects captured by reference have to outlive the timers that
 * use them, so the order of declarations matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/platform/OneShotTimer.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for a sanitizer build on a busy machine; the tests never wait this long when the
// timers work.
constexpr auto kPatience = 10s;

TEST(OneShotTimerTest, FiresOnceOnAWorkerThreadAfterTheInterval) {
    ASSERT_TRUE(OneShotTimer::usesWorkerThread());
    std::atomic<int> calls{0};
    std::promise<std::thread::id> ran;
    // Taken before the timer is built and started, so the measured time can only be longer than
    // the real wait and the 40 ms lower bound holds.
    const auto started = Clock::now();
    OneShotTimer timer(40, [&] {
        // A promise accepts one value and throws on a second, so a repeated firing only raises the
        // count, which is checked below.
        if (calls.fetch_add(1) == 0) ran.set_value(std::this_thread::get_id());
    });
    EXPECT_FALSE(timer.started());
    timer.Start();
    timer.Start();  // a second start changes nothing
    EXPECT_TRUE(timer.started());

    auto firedOn = ran.get_future();
    ASSERT_EQ(firedOn.wait_for(kPatience), std::future_status::ready);
    EXPECT_GE(Clock::now() - started, 40ms);
    EXPECT_NE(firedOn.get(), std::this_thread::get_id());
    // Longer than the 40 ms interval, to give a wrongly scheduled second firing time to show up in
    // the count.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(timer.fired());
    EXPECT_FALSE(timer.disposed());
    EXPECT_EQ(timer.callbackError(), "");
}

TEST(OneShotTimerTest, DisposedOrDestroyedOrNeverStartedTimersNeverFire) {
    std::atomic<int> calls{0};
    auto count = [&] { ++calls; };
    OneShotTimer disposed(20, count);
    disposed.Start();
    disposed.Dispose();
    disposed.Start();  // too late: disposed for good
    {
        OneShotTimer destroyed(20, count);
        destroyed.Start();
    }
    // With an interval of 0 this one would fire almost at once if construction alone scheduled it.
    OneShotTimer neverStarted(0, count);
    OneShotTimer inert;
    inert.Start();

    // A later timer proves the worker has passed the others' deadlines.
    std::promise<void> sentinel;
    // Its 80 ms lie well beyond the 20 ms of the timers above, and firing goes by deadline.
    OneShotTimer last(80, [&] { sentinel.set_value(); });
    last.Start();
    ASSERT_EQ(sentinel.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(disposed.disposed());
    EXPECT_FALSE(disposed.fired());
    EXPECT_FALSE(neverStarted.fired());
}

TEST(OneShotTimerTest, DisposingOrDestroyingFromInsideTheCallbackReturns) {
    std::promise<void> disposedInside;
    OneShotTimer timer;
    timer = OneShotTimer(0, [&] {
        // Dispose normally waits for a running callback, but here it is called by that callback,
        // so waiting would never end. The promise is set after it and so proves that it returned.
        timer.Dispose();
        disposedInside.set_value();
    });
    timer.Start();
    ASSERT_EQ(disposedInside.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(timer.fired());
    EXPECT_TRUE(timer.disposed());

    std::promise<void> destroyedInside;
    auto owned = std::make_unique<OneShotTimer>();
    *owned = OneShotTimer(0, [&] {
        // The timer goes away while its own callback is still running. The next line still reads a
        // captured reference, so the callback has to survive the destruction of its timer.
        owned.reset();
        destroyedInside.set_value();
    });
    owned->Start();
    ASSERT_EQ(destroyedInside.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(OneShotTimerTest, DisposingWhileTheCallbackRunsWaitsForIt) {
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    OneShotTimer timer(0, [&] {
        entered.set_value();
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    timer.Start();
    ASSERT_EQ(entered.get_future().wait_for(kPatience), std::future_status::ready);
    // The callback has been entered and is in its 100 ms sleep, so finished can only be true below
    // if this call blocked until the callback ended.
    timer.Dispose();
    EXPECT_TRUE(finished.load());
}

TEST(OneShotTimerTest, FiresInDeadlineOrder) {
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> allDone;
    // Declared after the mutex, the vector and the promise, so the timers are destroyed before the
    // things their callbacks use.
    std::vector<OneShotTimer> timers;
    // The intervals are out of order on purpose: firing in order of starting would give 200, 50,
    // 150, 100. The 50 ms gaps are far larger than the time needed to start all four.
    for (int interval : {200, 50, 150, 100}) {
        timers.emplace_back(interval, [&, interval] {
            std::lock_guard lock(mutex);
            order.push_back(interval);
            if (order.size() == 4) allDone.set_value();
        });
    }
    for (auto& timer : timers) timer.Start();
    ASSERT_EQ(allDone.get_future().wait_for(kPatience), std::future_status::ready);
    // The last callback sets allDone while it still holds the mutex, so this waits until it has
    // let go.
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{50, 100, 150, 200}));
}

TEST(OneShotTimerTest, ACallbackThatThrowsIsRecordedAndTheWorkerGoesOn) {
    std::promise<void> threw;
    OneShotTimer failing(0, [&] {
        // Set before the throw, so the test thread may wake up before the error has been recorded;
        // that is why callbackError() is read only after Dispose.
        threw.set_value();
        throw std::runtime_error("boom");
    });
    failing.Start();
    ASSERT_EQ(threw.get_future().wait_for(kPatience), std::future_status::ready);

    std::promise<void> next;
    OneShotTimer after(0, [&] { next.set_value(); });
    after.Start();
    ASSERT_EQ(next.get_future().wait_for(kPatience), std::future_status::ready);
    failing.Dispose();  // waits until the throwing callback has been unwound
    EXPECT_EQ(failing.callbackError(), "boom");
}

// Negative, NaN and infinite intervals and a null callback are refused by the constructor, before
// anything can be scheduled.
TEST(OneShotTimerTest, RejectsBadArguments) {
    auto noop = [] {};
    EXPECT_THROW(OneShotTimer(-1, noop), std::invalid_argument);
    EXPECT_THROW(OneShotTimer(std::numeric_limits<double>::quiet_NaN(), noop),
                 std::invalid_argument);
    EXPECT_THROW(OneShotTimer(std::numeric_limits<double>::infinity(), noop),
                 std::invalid_argument);
    EXPECT_THROW(OneShotTimer(10, nullptr), std::invalid_argument);
    // A huge interval is accepted; it just does not come due.
    OneShotTimer far(1e300, noop);
    far.Start();
    far.Dispose();
    EXPECT_FALSE(far.fired());
}

// Many timers started, fired and disposed from several threads at once. After Dispose returns,
// a timer's callback has either run to its end or will never run, so the counts agree with
// fired() exactly.
TEST(OneShotTimerTest, ManyTimersFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 150;
    // One timer with its own call count. Slots hold atomics and cannot be moved, so the vector
    // gets its full size of 4 * 150 = 600 up front and the references captured by the callbacks
    // stay valid.
    struct Slot {
        std::atomic<int> calls{0};
        std::unique_ptr<OneShotTimer> timer;
        bool disposeEarly = false;
    };
    std::vector<Slot> slots(kThreads * kPerThread);
    std::atomic<int> fired{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A fixed seed for each thread repeats the same choices on every run; only the
            // interleaving differs.
            std::mt19937 random(static_cast<unsigned>(t) + 1);
            for (int i = 0; i < kPerThread; ++i) {
                // Each thread owns a block of its own: t = 2 and i = 5 give slot 305, which no
                // other thread touches.
                Slot& slot = slots[static_cast<std::size_t>(t * kPerThread + i)];
                const unsigned mode = random() % 3;
                // Early disposals get an interval they cannot reach first.
                const double interval = mode == 0 ? 2000 : random() % 40;
                slot.timer = std::make_unique<OneShotTimer>(interval, [&slot, &fired] {
                    slot.calls.fetch_add(1);
                    fired.fetch_add(1);
                });
                slot.timer->Start();
                switch (mode) {
                    case 0:
                        slot.disposeEarly = true;
                        slot.timer->Dispose();
                        break;
                    case 1:  // after a moment, racing with the firing
                        std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
                        slot.timer->Dispose();
                        break;
                    default:
                        break;
                }
            }
        });
    }
    // After the joins the plain fields written by the threads, such as disposeEarly, can be read
    // here without a lock.
    for (auto& thread : threads) thread.join();

    int mustFire = 0;
    for (const Slot& slot : slots) {
        if (!slot.timer->disposed()) ++mustFire;
    }
    const auto deadline = Clock::now() + kPatience;
    int firedByDisposedOnes = 0;
    // Polls until the timers left alone have all fired, or gives up after kPatience and lets the
    // checks below report which slot is wrong.
    for (;;) {
        int undisposedFired = 0;
        for (const Slot& slot : slots) {
            if (!slot.timer->disposed() && slot.calls.load() == 1) ++undisposedFired;
        }
        if (undisposedFired == mustFire || Clock::now() > deadline) break;
        std::this_thread::sleep_for(5ms);
    }
    for (const Slot& slot : slots) {
        const int calls = slot.calls.load();
        ASSERT_LE(calls, 1);
        if (slot.disposeEarly) {
            EXPECT_EQ(calls, 0);
        } else if (slot.timer->disposed()) {
            // These were disposed while they might have been firing, so either outcome is fine as
            // long as fired() and the count agree.
            EXPECT_EQ(calls, slot.timer->fired() ? 1 : 0);
            firedByDisposedOnes += calls;
        } else {
            EXPECT_EQ(calls, 1);
        }
    }
    EXPECT_EQ(fired.load(), mustFire + firedByDisposedOnes);
    // The locals go in reverse order, so `fired` would be destroyed before `slots`; ending the
    // timers here keeps their callbacks from outliving it.
    for (Slot& slot : slots) slot.timer.reset();
}

TEST(OneShotTimerTest, MovedTimersKeepTheirSchedule) {
    std::promise<void> ran;
    OneShotTimer original(10, [&] { ran.set_value(); });
    original.Start();
    OneShotTimer moved(std::move(original));
    // Only `moved` owns the schedule now, so this must not cancel it.
    original.Dispose();  // the moved-from timer is inert
    ASSERT_EQ(ran.get_future().wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(moved.fired());
}

}  // namespace
}  // namespace engine
