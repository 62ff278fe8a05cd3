// The world's objects: registration, creation batches, Awake and OnEnable, activation.
#include "engine/core/World.h"

#include <vector>

#include "engine/core/detail/WorldAccess.h"
#include "engine/core/detail/WorldParts.h"

namespace engine {

using detail::CollectPreOrder;
using detail::Guarded;

namespace {
thread_local detail::SpareVectors<Component*> t_batchLists;
thread_local detail::SpareVectors<Ref<Component>> t_batchRefs;
// Activation runs for every pooled effect that is spawned or put away: its lists are borrowed.
thread_local detail::SpareVectors<GameObject*> t_changedLists;
}  // namespace

// ---------------------------------------------------------------- objects and lifecycle

void World::RegisterObject(GameObject* object, bool isTemplate) {
    object->world_ = this;
    object->isTemplate_ = isTemplate;
    object->creationSeq_ = NextSequence();
    if (!object->controlBlock()) object->BindControlBlock(ControlBlock::New());
    object->controlBlock()->instanceId = ++nextInstanceId_;
    if (isTemplate) {
        templates_.emplace_back(object);
    } else {
        object->worldIndex_ = objects_.size();
        objects_.emplace_back(object);
        ++liveSceneObjects_;
        IndexName(object);
    }
}

void World::IndexName(GameObject* object) {
    auto it = byName_.find(object->name());
    if (it == byName_.end()) it = byName_.emplace(object->name(), std::vector<GameObject*>()).first;
    object->nameIndex_ = it->second.size();
    it->second.push_back(object);
    object->indexed_ = true;
}

void World::UnindexName(GameObject* object) {
    if (!object->indexed_) return;
    object->indexed_ = false;
    auto it = byName_.find(object->name());
    if (it == byName_.end()) return;
    auto& list = it->second;
    // Swapped out: Find picks the earliest created itself.
    list[object->nameIndex_] = list.back();
    list[object->nameIndex_]->nameIndex_ = object->nameIndex_;
    list.pop_back();
}

const std::vector<GameObject*>* World::Named(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() || it->second.empty() ? nullptr : &it->second;
}

void detail::WorldAccess::Rename(World& w, GameObject* o, std::string name) {
    w.UnindexName(o);
    o->Object::SetName(std::move(name));
    w.IndexName(o);
}

void World::OnComponentAdded(Component* c) {
    c->creationSeq_ = NextSequence();
    if (!c->controlBlock()) c->BindControlBlock(ControlBlock::New());
    c->controlBlock()->instanceId = ++nextInstanceId_;
    if (Behaviour* b = c->AsBehaviour()) {
        for (int p = 0; p < detail::kFrameCallKinds; ++p) {
            if (!(c->frameCalls_ & (1u << p))) continue;
            auto& slots = passes_[p].slots;
            b->passIndex_[p] = static_cast<uint32_t>(slots.size());
            slots.push_back({b, false});
        }
    }
    if (c->gameObject_->isTemplate_) return;  // templates are inert
    if (!batches_.empty()) {
        c->inBatch_ = true;
        batches_.back().push_back(c);
    } else {
        AwakeAndEnable(c);
    }
}

void World::BeginBatch() {
    batches_.push_back(t_batchLists.Take());
}

void World::EndBatch() {
    CallScope scope(*this);
    std::vector<Component*> batch = std::move(batches_.back());
    batches_.pop_back();
    // Awake code makes batches of its own: nothing of this batch stays open while it runs.
    std::vector<Ref<Component>> refs = t_batchRefs.Take();
    refs.reserve(batch.size());
    for (Component* c : batch) {
        c->inBatch_ = false;
        refs.emplace_back(c);
    }
    t_batchLists.Give(std::move(batch));
    for (auto& r : refs) {
        if (Component* c = r.Get()) AwakeAndEnable(c);
    }
    t_batchRefs.Give(std::move(refs));
}

void World::AwakeAndEnable(Component* c) {
    GameObject* go = c->gameObject_;
    if (!go || go->destroyed_ || go->destroyPending_ || c->destroyPending_) return;
    if (!go->activeInHierarchy_ || go->isTemplate_) return;
    CallScope scope(*this);
    // Code inside an Awake or OnEnable makes batches of its own that close at once, even while a
    // scene build around this call keeps its batch open.
    struct HideBatches {
        explicit HideBatches(std::vector<std::vector<Component*>>& b) : batches(b) {
            outer.swap(batches);
        }
        ~HideBatches() { batches.swap(outer); }
        std::vector<std::vector<Component*>>& batches;
        std::vector<std::vector<Component*>> outer;
    } hidden(batches_);
    if (!c->awoken_) {
        c->awoken_ = true;
        Guarded("Awake", c, [c] { c->Awake(); });
        if (!c->controlBlock() || !c->controlBlock()->Alive() || c->destroyPending_) return;
        if (go->destroyPending_ || !go->activeInHierarchy_) return;
    }
    if (c->enabled_ && !c->enableCalled_) CallEnable(c);
}

void World::CallEnable(Component* c) {
    c->enableCalled_ = true;
    Behaviour* b = c->AsBehaviour();
    if (b) UpdateRunning(b);
    Guarded("OnEnable", c, [c] { c->OnEnable(); });
    if (b) {
        if (!b->started_ && !b->startQueued_ && b->enableCalled_) {
            b->startQueued_ = true;
            pendingStarts_.emplace_back(b);
        }
    }
}

void World::CallDisable(Component* c) {
    if (!c->enableCalled_) return;
    CallScope scope(*this);
    c->enableCalled_ = false;
    if (Behaviour* b = c->AsBehaviour()) UpdateRunning(b);
    Guarded("OnDisable", c, [c] { c->OnDisable(); });
}

void World::UpdateRunning(Behaviour* b) {
    const bool running = b->started_ && b->enableCalled_;
    for (int p = 0; p < detail::kFrameCallKinds; ++p) {
        if (!(b->frameCalls_ & (1u << p))) continue;
        auto& slots = passes_[p].slots;
        const size_t i = b->passIndex_[p];
        if (i < slots.size() && slots[i].behaviour == b) slots[i].running = running;
    }
}

void World::SetComponentEnabled(Component* c, bool enabled) {
    if (c->enabled_ == enabled) return;
    CallScope scope(*this);
    c->enabled_ = enabled;
    GameObject* go = c->gameObject_;
    if (!go || go->isTemplate_ || go->destroyed_ || c->inBatch_) return;
    if (enabled) {
        if (go->activeInHierarchy_) AwakeAndEnable(c);
    } else {
        CallDisable(c);
    }
}

void World::SetObjectActive(GameObject* object, bool active) {
    if (object->destroyed_) return;
    object->activeSelf_ = active;
    if (object->isTemplate_) {
        object->activeInHierarchy_ = active;
        return;
    }
    RefreshActivation(object);
}

void World::RefreshActivation(GameObject* object) {
    CallScope scope(*this);
    Transform* parent = object->transform_->parent_;
    bool parentActive = parent ? parent->gameObject()->activeInHierarchy_ : true;
    std::vector<GameObject*> changed = t_changedLists.Take();
    auto walk = [&](auto& self, GameObject* o, bool above) -> void {
        bool now = above && o->activeSelf_;
        if (now == o->activeInHierarchy_ && o != object) return;
        if (now != o->activeInHierarchy_) {
            o->activeInHierarchy_ = now;
            changed.push_back(o);
        }
        for (Transform* child : o->transform_->children()) self(self, child->gameObject(), now);
    };
    walk(walk, object, parentActive);
    // Callbacks may destroy components and objects at once: their memory stays until the scope
    // above ends, and only once something has been destroyed since the walk need handles be
    // read (a pooled effect's spawn then touches none of its components' control blocks).
    const uint64_t destroysBefore = destroyCount_;
    auto gone = [&](const Object* x) {
        return destroyCount_ != destroysBefore && !x->controlBlock()->Alive();
    };
    // A snapshot: callbacks may add and remove components of the object.
    std::vector<Component*> components = t_batchLists.Take();
    for (GameObject* o : changed) {
        if (gone(o)) continue;
        components.clear();
        // Each component is a heap block of its own that its callback reads first: asked for
        // all at once, their waits overlap instead of following one another.
        for (const auto& c : o->components_) {
            __builtin_prefetch(c.get());
            components.push_back(c.get());
        }
        for (size_t i = 0; i < components.size() && !gone(o); ++i) {
            Component* c = components[i];
            if (gone(c)) continue;
            if (o->activeInHierarchy_) {
                if (!c->inBatch_) AwakeAndEnable(c);
            } else {
                CallDisable(c);
                if (Behaviour* b = c->AsBehaviour()) StopRoutines(b);
            }
        }
    }
    t_batchLists.Give(std::move(components));
    t_changedLists.Give(std::move(changed));
}

}  // namespace engine
