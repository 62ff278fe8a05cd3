#pragma once
// Internal to engine/core: what the world's source files share (its routine, delayed-call and
// timed-destroy records, and the guard that keeps one behaviour's exception from stopping a pass).
#include <exception>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/World.h"

namespace engine {

struct World::RoutineSlot {
    uint64_t id = 0;
    uint64_t awaitedBy = 0;  // the routine waiting for this one to end
    IEnumerator::Handle handle;
    Ref<Behaviour> owner;
    int32_t suspendFrame = 0;
    uint64_t suspendSeq = 0;
    bool stopped = false;
    bool running = false;
};

struct World::DelayedCall {
    Ref<Behaviour> owner;
    std::function<void()> call;
    double due = 0;
    float repeat = 0;
    bool cancelled = false;
};

struct World::TimedDestroy {
    Ref<Object> target;
    double due = 0;
    uint64_t seq = 0;
    // A min-heap on due time, then request order.
    bool operator<(const TimedDestroy& o) const { return due != o.due ? due > o.due : seq > o.seq; }
};

namespace detail {
// Destruction, activation and per-frame calls must not let one behaviour's exception stop the
// loop: it is logged with the behaviour's object and the frame goes on.
template <typename Fn>
void Guarded(const char* what, Component* c, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Debug::LogError(fmt::format("{} of '{}' failed: {}", what,
                                    c && c->gameObject() ? c->gameObject()->name() : "?",
                                    e.what()));
    } catch (...) {
        Debug::LogError(fmt::format("{} of '{}' failed with an unknown error", what,
                                    c && c->gameObject() ? c->gameObject()->name() : "?"));
    }
}

// Vectors that a pass borrows and gives back with their capacity, so that steady frames allocate
// nothing; a stack of them, since passes nest (an Awake that spawns, an OnDestroy that destroys).
template <typename T>
class SpareVectors {
public:
    std::vector<T> Take() {
        if (spare_.empty()) return {};
        std::vector<T> v = std::move(spare_.back());
        spare_.pop_back();
        return v;
    }
    void Give(std::vector<T>&& v) {
        v.clear();
        if (v.capacity() > 0) spare_.push_back(std::move(v));
    }

private:
    std::vector<std::vector<T>> spare_;
};

// The object and its descendants, parents before children.
inline void CollectPreOrder(GameObject* o, std::vector<GameObject*>& out) {
    out.push_back(o);
    for (Transform* child : o->transform()->children()) CollectPreOrder(child->gameObject(), out);
}
}  // namespace detail

}  // namespace engine
