// Destruction: the deferred queue, timed destroys, immediate destruction and freeing.
#include "engine/core/World.h"

#include <algorithm>
#include <vector>

#include "engine/core/detail/WorldParts.h"

namespace engine {

using detail::CollectPreOrder;
using detail::Guarded;

// ---------------------------------------------------------------- destruction

namespace {
// A Transform goes only with its object.
bool RefusedTransform(const Component* c) {
    if (!dynamic_cast<const Transform*>(c)) return false;
    Debug::LogError(
        "Destroying the Transform of an object is not allowed: destroy the object instead");
    return true;
}
}  // namespace

void World::Destroy(Object* object, float delay) {
    if (!object || !object->controlBlock() || !object->controlBlock()->Alive()) return;
    if (delay > 0) {
        timedDestroys_.push_back({Ref<Object>(object), time_.time + delay, ++timedSeq_});
        std::push_heap(timedDestroys_.begin(), timedDestroys_.end());
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        if (go->destroyPending_ || go->destroyed_) return;
        go->destroyPending_ = true;
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (RefusedTransform(c)) return;
        if (c->destroyPending_) return;
        c->destroyPending_ = true;
    }
    destroyQueue_.emplace_back(object);
}

void World::DestroyImmediate(Object* object) {
    if (!object || !object->controlBlock() || !object->controlBlock()->Alive()) return;
    CallScope scope(*this);  // freed once no callback of the object is running
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        DestroyObjectNow(go);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (RefusedTransform(c)) return;
        DestroyComponentNow(c);
    }
}

void World::ProcessDestroyQueue() {
    // Due ones leave the heap first, then are marked in the order they were asked for.
    dueDestroys_.clear();
    while (!timedDestroys_.empty() && time_.time + 1e-9 >= timedDestroys_.front().due) {
        std::pop_heap(timedDestroys_.begin(), timedDestroys_.end());
        dueDestroys_.push_back(std::move(timedDestroys_.back()));
        timedDestroys_.pop_back();
    }
    if (dueDestroys_.size() > 1) {
        std::sort(dueDestroys_.begin(), dueDestroys_.end(),
                  [](const TimedDestroy& a, const TimedDestroy& b) { return a.seq < b.seq; });
    }
    for (TimedDestroy& d : dueDestroys_) Destroy(d.target.Get());
    dueDestroys_.clear();
    // Objects marked during these OnDestroy calls wait for the next frame.
    size_t n = destroyQueue_.size();
    for (size_t i = 0; i < n; ++i) {
        Object* o = destroyQueue_[i].Get();
        if (!o) continue;
        if (auto* go = dynamic_cast<GameObject*>(o)) {
            DestroyObjectNow(go);
        } else if (auto* c = dynamic_cast<Component*>(o)) {
            DestroyComponentNow(c);
        }
    }
    destroyQueue_.erase(destroyQueue_.begin(),
                        destroyQueue_.begin() + static_cast<std::ptrdiff_t>(n));
}

void World::DestroyObjectNow(GameObject* object) {
    if (object->destroyed_) return;
    CallScope scope(*this);
    ++destroyCount_;
    static thread_local detail::SpareVectors<GameObject*> spare;
    std::vector<GameObject*> doomed = spare.Take();
    CollectPreOrder(object, doomed);
    for (GameObject* o : doomed) {
        o->destroyed_ = true;
        // Every component is read next, each a heap block of its own: asked for at once.
        for (const auto& c : o->components_) __builtin_prefetch(c.get());
    }
    for (GameObject* o : doomed) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            CallDisable(c);
            if (Behaviour* b = c->AsBehaviour()) {
                StopRoutines(b);
                CancelDelayedCalls(b);
            }
        }
        o->activeInHierarchy_ = false;
    }
    for (GameObject* o : doomed) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->awoken_) Guarded("OnDestroy", c, [c] { c->OnDestroy(); });
            for (size_t k = 0; k < systems_.size(); ++k)
                systems_[k].second->OnComponentDestroyed(c);
        }
    }
    // Objects made under a dying object during its callbacks go with it.
    std::vector<Ref<GameObject>> strays;
    for (GameObject* o : doomed) {
        for (Transform* child : o->transform_->children()) {
            if (!child->gameObject()->destroyed_) strays.emplace_back(child->gameObject());
        }
    }
    for (auto& stray : strays) {
        if (GameObject* s = stray.Get()) DestroyObjectNow(s);
    }
    if (object->transform_->parent_) object->transform_->DetachFromParent();
    for (GameObject* o : doomed) {
        for (auto& c : o->components_) {
            c->MarkDestroyed();
            if (Behaviour* b = c->AsBehaviour()) ForgetBehaviour(b);
        }
        o->MarkDestroyed();
        UnindexName(o);
        if (o->isTemplate_) {
            for (auto& slot : templates_) {
                if (slot.get() == o) {
                    graveyard_.push_back(std::move(slot));
                    templateHoles_ = true;
                    break;
                }
            }
        } else {
            graveyard_.push_back(std::move(objects_[o->worldIndex_]));
            ++objectHoles_;
            --liveSceneObjects_;
        }
    }
    spare.Give(std::move(doomed));
}

void World::DestroyComponentNow(Component* c) {
    if (dynamic_cast<Transform*>(c)) return;
    GameObject* go = c->gameObject_;
    // A component of an object being destroyed goes with it, in the object's order.
    if (go->destroyed_) return;
    CallScope scope(*this);
    ++destroyCount_;
    CallDisable(c);
    Behaviour* b = c->AsBehaviour();
    if (b) {
        StopRoutines(b);
        CancelDelayedCalls(b);
    }
    if (c->awoken_) Guarded("OnDestroy", c, [c] { c->OnDestroy(); });
    for (size_t k = 0; k < systems_.size(); ++k) systems_[k].second->OnComponentDestroyed(c);
    c->MarkDestroyed();
    if (b) ForgetBehaviour(b);
    auto& list = go->components_;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == c) {
            componentGraveyard_.push_back(std::move(list[i]));
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

void World::ForgetBehaviour(Behaviour* b) {
    // Slots are cleared, not erased, so passes that are iterating stay valid.
    for (int p = 0; p < detail::kFrameCallKinds; ++p) {
        if (!(b->frameCalls_ & (1u << p))) continue;
        RunList& list = passes_[p];
        const size_t i = b->passIndex_[p];
        if (i < list.slots.size() && list.slots[i].behaviour == b) {
            list.slots[i] = RunSlot{};
            ++list.holes;
        }
    }
}

namespace {
// Holes are closed only once they are a quarter of the list: closing moves every slot after the
// first hole and rewrites its owner's index, a touch of each object that would otherwise cost a
// cache miss on every frame in which a shot ends.
bool WorthClosing(size_t holes, size_t size) {
    return holes > 0 && holes * 4 >= size;
}
}  // namespace

void World::Compact() {
    // Only what lies past the first hole moves: the long-lived objects made first stay
    // untouched. Order is kept: it is the order of the frame calls.
    for (int p = 0; p < detail::kFrameCallKinds; ++p) {
        RunList& list = passes_[p];
        if (!WorthClosing(list.holes, list.slots.size())) continue;
        auto& slots = list.slots;
        size_t w = 0;
        while (w < slots.size() && slots[w].behaviour) ++w;
        for (size_t r = w; r < slots.size(); ++r) {
            if (Behaviour* b = slots[r].behaviour) {
                b->passIndex_[p] = static_cast<uint32_t>(w);
                slots[w++] = slots[r];
            }
        }
        slots.resize(w);
        list.holes = 0;
    }
    if (WorthClosing(objectHoles_, objects_.size())) {
        size_t w = 0;
        while (w < objects_.size() && objects_[w]) ++w;
        for (size_t r = w; r < objects_.size(); ++r) {
            if (objects_[r]) {
                objects_[r]->worldIndex_ = w;
                objects_[w++] = std::move(objects_[r]);
            }
        }
        objects_.resize(w);
        objectHoles_ = 0;
    }
    if (templateHoles_) {
        std::erase_if(templates_, [](const auto& t) { return !t; });
        templateHoles_ = false;
    }
}

void World::MaybeFreeGraveyard() {
    if (!inTick_ && !ending_ && callDepth_ == 0 && batches_.empty()) FreeGraveyard();
}

void World::FreeGraveyard() {
    // Freed outside every callback: a behaviour may have destroyed itself mid-call.
    // The lists' storage is kept for the next frame's dead.
    while (!graveyard_.empty() || !componentGraveyard_.empty()) {
        auto objects = std::move(graveyardSpare_);
        auto components = std::move(componentGraveyardSpare_);
        objects.swap(graveyard_);
        components.swap(componentGraveyard_);
        components.clear();
        objects.clear();
        graveyardSpare_ = std::move(objects);
        componentGraveyardSpare_ = std::move(components);
    }
}

void World::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    if (object->transform_->parent_) {
        Debug::LogWarning(fmt::format(
            "DontDestroyOnLoad only keeps root objects: '{}' goes with its root", object->name()));
    }
    object->persistent_ = true;
}

void World::ClearScene() {
    std::vector<Ref<GameObject>> roots;
    for (auto& o : objects_) {
        if (o && !o->destroyed_ && !o->transform_->parent_ && !o->persistent_)
            roots.emplace_back(o.get());
    }
    for (auto& r : roots) {
        if (GameObject* o = r.Get()) DestroyObjectNow(o);
    }
}

void Destroy(Object* object, float delay) {
    if (World* w = World::Current()) w->Destroy(object, delay);
}
void DestroyImmediate(Object* object) {
    if (World* w = World::Current()) w->DestroyImmediate(object);
}
void DontDestroyOnLoad(GameObject* object) {
    if (World* w = World::Current()) w->DontDestroyOnLoad(object);
}

}  // namespace engine
