// Stepped routines and delayed calls: starting, resuming by pass, stopping.
#include "engine/core/World.h"

#include <algorithm>

#include "engine/core/Scene.h"

#include "engine/core/detail/WorldAccess.h"
#include "engine/core/detail/WorldParts.h"

namespace engine {

using detail::CollectPreOrder;
using detail::Guarded;

// Waits are timed against the current world's clocks. With no current world both clocks read 0.0,
// and RoutineRunning below reports false for every id.
double RoutineNowGameTime() {
    World* w = World::Current();
    return w ? w->now() : 0.0;
}
double RoutineNowRealTime() {
    World* w = World::Current();
    return w ? w->realNow() : 0.0;
}
bool RoutineRunning(uint64_t id) {
    World* w = World::Current();
    return w && detail::WorldAccess::RoutineAlive(*w, id);
}

// ---------------------------------------------------------------- routines

Coroutine World::StartRoutine(Behaviour* owner, IEnumerator routine) {
    // An empty routine gives back a default Coroutine without logging; an inactive, destroyed or
    // template owner gives the same result but logs an error.
    if (!routine.Valid()) return {};
    GameObject* go = owner->gameObject();
    if (!go || go->destroyed_ || !go->activeInHierarchy_ || go->isTemplate_) {
        Debug::LogError(
            fmt::format("Coroutine couldn't be started because the game object '{}' is inactive",
                        go ? go->name() : "?"));
        return {};
    }
    // The first step may destroy the owner. Objects destroyed inside the scope keep their memory
    // until it ends.
    CallScope scope(*this);
    RoutineSlot slot;
    slot.id = ++nextRoutineId_;
    // From here the slot owns the coroutine frame, and SweepRoutines destroys it.
    slot.handle = routine.Release();
    slot.owner = Ref<Behaviour>(owner);
    routines_.push_back(std::move(slot));
    ++owner->routineCount_;
    // The id is read before Resume, because a routine that ends in its first step may already be
    // swept from the list when Resume returns.
    uint64_t id = routines_.back().id;
    // The first step runs at once, inside the call that starts the routine, rather than in the
    // next pass.
    Resume(routines_.size() - 1);
    return Coroutine(id);
}

// Runs one routine up to its next wait or its end, then records where it stopped. The index stays
// valid while the routine runs because resumeDepth_ holds off SweepRoutines; slots can only be
// appended meanwhile.
void World::Resume(size_t index) {
    IEnumerator::Handle h = routines_[index].handle;
    routines_[index].running = true;
    ++resumeDepth_;
    h.resume();
    --resumeDepth_;
    // The vector may have grown while the routine ran; look the slot up again.
    RoutineSlot& slot = routines_[index];
    slot.running = false;
    if (h.done()) {
        // The promise kept the exception; rethrowing it here is how its message is read. A failed
        // routine then ends like a finished one, so its waiter still wakes.
        if (auto err = h.promise().error) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& e) {
                Debug::LogError(fmt::format(
                    "Coroutine of '{}' failed: {}",
                    slot.owner && slot.owner->gameObject() ? slot.owner->gameObject()->name() : "?",
                    e.what()));
            } catch (...) {
                Debug::LogError("Coroutine failed with an unknown error");
            }
        }
        slot.stopped = true;
        // The waiter is copied and cleared first, since waking it resumes another routine and may
        // sweep this slot away. The slot must not be touched after WakeWaiter.
        if (const uint64_t waiter = slot.awaitedBy) {
            slot.awaitedBy = 0;
            WakeWaiter(waiter, slot.id);
        }
    } else {
        // The frame number holds back per-frame waits, and the sequence number holds back the
        // fixed and end-of-frame ones. RoutineReady compares both.
        slot.suspendFrame = time_.frameCount;
        slot.suspendSeq = ++passSeq_;
        const WaitState& w = h.promise().wait;
        if (w.kind == WaitKind::Routine) {
            // The inner slot remembers one waiter, the latest. A waiter it does not know goes on
            // through RoutineReady once the inner routine is no longer alive.
            if (RoutineSlot* inner = FindRoutine(w.routine)) inner->awaitedBy = slot.id;
        }
    }
    SweepRoutines();
}

World::RoutineSlot* World::FindRoutine(uint64_t id) {
    // Slots stay in start order, and ids grow with it.
    auto it = std::lower_bound(routines_.begin(), routines_.end(), id,
                               [](const RoutineSlot& s, uint64_t v) { return s.id < v; });
    return it != routines_.end() && it->id == id ? &*it : nullptr;
}

void World::WakeWaiter(uint64_t waiter, uint64_t ended) {
    // The outer routine goes on in the frame the inner one ends, so nested waits gain no frames.
    RoutineSlot* s = FindRoutine(waiter);
    // The waiter may have been stopped, lost its owner or moved on since it registered, so it is
    // resumed only if it still waits for exactly the routine that ended.
    if (!s || s->stopped || s->running || !s->owner) return;
    const WaitState& w = s->handle.promise().wait;
    if (w.kind != WaitKind::Routine || w.routine != ended) return;
    Resume(static_cast<size_t>(s - routines_.data()));
}

// Tells whether a suspended routine may go on in this pass. It calls user predicates, which may
// throw or change the routine list, so callers must not rely on a slot reference afterwards.
bool World::RoutineReady(const RoutineSlot& s, Pass pass, uint64_t passSeq) const {
    const WaitState& w = s.handle.promise().wait;
    // Passes and suspensions draw from one counter. A routine resumed in pass 10 that waits again
    // gets 11, and 11 < 10 fails, so it cannot run twice in that pass; the next pass, numbered 12
    // or more, takes it.
    if (pass == Pass::Fixed) return w.kind == WaitKind::FixedUpdate && s.suspendSeq < passSeq;
    if (pass == Pass::EndOfFrame) return w.kind == WaitKind::EndOfFrame && s.suspendSeq < passSeq;
    // Every other wait lasts at least until the next frame: suspended in frame 7, a routine goes
    // on in frame 8 at the earliest, even for a wait of zero seconds.
    if (s.suspendFrame >= time_.frameCount) return false;
    // Rounding must not cost a frame: at time 0.9999995 a wait until 1.0 counts as over.
    constexpr double eps = 1e-6;
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::Seconds:
            return time_.time + eps >= w.until;
        case WaitKind::SecondsRealtime:
            return time_.realtime + eps >= w.until;
        case WaitKind::Until:
            // A missing predicate or operation counts as fulfilled, so the routine cannot hang on
            // it.
            return !w.predicate || w.predicate();
        case WaitKind::While:
            return !w.predicate || !w.predicate();
        case WaitKind::Operation:
            return !w.operation || w.operation->isDone();
        case WaitKind::Routine:
            // Also covers an inner routine that was stopped rather than finished, for which
            // WakeWaiter is not called.
            return !RoutineAlive(w.routine);
        case WaitKind::EndOfFrame:
        case WaitKind::FixedUpdate:
            return false;
    }
    return false;
}

void World::ResumeRoutines(Pass pass) {
    uint64_t seq = ++passSeq_;
    routinesInPass_ = true;
    // Routines started during the pass have already run their first step, so they are left for a
    // later pass. The list may grow and move meanwhile, which is why later steps index it afresh.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineSlot& s = routines_[i];
        if (s.stopped || s.running) continue;
        if (!s.owner) {
            s.stopped = true;
            continue;
        }
        bool ready = false;
        try {
            ready = RoutineReady(s, pass, seq);
        } catch (const std::exception& e) {
            Debug::LogError(fmt::format("Coroutine wait condition failed: {}", e.what()));
            // A throwing condition ends its own routine only; the pass goes on with the next slot.
            routines_[i].stopped = true;
        } catch (...) {
            Debug::LogError("Coroutine wait condition failed with an unknown error");
            routines_[i].stopped = true;
        }
        // The wait condition itself may have stopped the routine or destroyed its owner.
        if (ready && !routines_[i].stopped && routines_[i].owner) Resume(i);
    }
    routinesInPass_ = false;
    SweepRoutines();
}

// Destroys the frames of stopped routines and closes the gaps in place. The order of the remaining
// slots is kept, since FindRoutine and RoutineAlive search by ascending id.
void World::SweepRoutines() {
    // Slots move when swept: never while a routine runs or a pass walks the list.
    if (resumeDepth_ > 0 || routinesInPass_) return;
    size_t w = 0;
    for (size_t r = 0; r < routines_.size(); ++r) {
        RoutineSlot& s = routines_[r];
        if (s.stopped && !s.running) {
            // Destroying the frame also runs the destructors of the routine's locals. The
            // coroutine must be suspended for this, hence the test of running.
            s.handle.destroy();
            if (Behaviour* b = s.owner.Get()) --b->routineCount_;
            continue;
        }
        if (w != r) routines_[w] = std::move(s);
        ++w;
    }
    routines_.resize(w);
}

// Only marks the slot, so a routine may stop itself: it runs on to its next wait and is then
// swept. An id that belongs to another owner is ignored.
void World::StopRoutine(Behaviour* owner, Coroutine routine) {
    for (auto& s : routines_) {
        if (s.id == routine.id() && s.owner.Get() == owner) s.stopped = true;
    }
    SweepRoutines();
}

void World::StopRoutines(Behaviour* owner) {
    // The count covers slots not yet swept, so zero proves there is nothing to search for.
    if (owner->routineCount_ == 0) return;
    bool any = false;
    for (auto& s : routines_) {
        if (!s.stopped && s.owner.controlBlock() == owner->controlBlock()) {
            s.stopped = true;
            any = true;
        }
    }
    if (any) SweepRoutines();
}

bool World::RoutineAlive(uint64_t id) const {
    auto it = std::lower_bound(routines_.begin(), routines_.end(), id,
                               [](const RoutineSlot& s, uint64_t v) { return s.id < v; });
    return it != routines_.end() && it->id == id && !it->stopped;
}

// ---------------------------------------------------------------- delayed calls

void World::AddDelayedCall(Behaviour* owner, std::function<void()> call, float delay,
                           float repeat) {
    // Due times follow time_.time. A repeat of zero or less means the call runs once.
    delayedCalls_.push_back({Ref<Behaviour>(owner), std::move(call), time_.time + delay, repeat});
    ++owner->delayedCount_;
}

void World::CancelDelayedCalls(Behaviour* owner) {
    if (owner->delayedCount_ == 0) return;
    for (auto& d : delayedCalls_) {
        // Entries are only marked, because this may be called from inside a delayed call while
        // RunDelayedCalls walks the list. The owner's count drops when they are erased there.
        if (d.owner.controlBlock() == owner->controlBlock()) d.cancelled = true;
    }
}

bool World::HasDelayedCalls(const Behaviour* owner) const {
    if (owner->delayedCount_ == 0) return false;
    for (const auto& d : delayedCalls_) {
        if (!d.cancelled && d.owner.controlBlock() == owner->controlBlock()) return true;
    }
    return false;
}

void World::RunDelayedCalls() {
    // Calls added during the loop wait for the next run, even with a delay of zero, so a call that
    // adds itself again cannot loop forever.
    size_t n = delayedCalls_.size();
    for (size_t i = 0; i < n; ++i) {
        if (delayedCalls_[i].cancelled || time_.time + 1e-6 < delayedCalls_[i].due) continue;
        Behaviour* owner = delayedCalls_[i].owner.Get();
        if (!owner) {
            delayedCalls_[i].cancelled = true;
            continue;
        }
        // Moved out (a copy could allocate every frame): the call may add delayed calls and
        // move the vector, which only grows during this loop.
        std::function<void()> call = std::move(delayedCalls_[i].call);
        const bool repeats = delayedCalls_[i].repeat > 0;
        if (repeats) {
            // Counted from the due time, not from now, so lateness does not add up: due at 1.0
            // with a repeat of 0.5 and run at 1.02, the next is due at 1.5. An entry runs at most
            // once per loop.
            delayedCalls_[i].due += delayedCalls_[i].repeat;
        } else {
            // Marked before the call runs, so HasDelayedCalls no longer counts it from inside the
            // call.
            delayedCalls_[i].cancelled = true;
        }
        Guarded("Invoke", owner, [&call] { call(); });
        // The call may have cancelled its own repetition; only a live entry gets its function
        // back.
        if (repeats && !delayedCalls_[i].cancelled) delayedCalls_[i].call = std::move(call);
    }
    std::erase_if(delayedCalls_, [](const DelayedCall& d) {
        if (!d.cancelled) return false;
        if (Behaviour* b = d.owner.Get()) --b->delayedCount_;
        return true;
    });
}

}  // namespace engine
