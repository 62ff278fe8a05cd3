#include "engine/core/World.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"

namespace engine {

World* World::current_ = nullptr;
thread_local const CloneMap* CloneMap::current_ = nullptr;

namespace {
// Unused blocks, linked through their object pointer. Handles stay on the main thread, so the
// pool needs no lock; it is capped so a burst does not keep its memory for ever.
struct BlockPool {
    ControlBlock* head = nullptr;
    size_t size = 0;
    ~BlockPool() {
        while (head) {
            ControlBlock* next = reinterpret_cast<ControlBlock*>(head->object);
            delete head;
            head = next;
        }
    }
};
thread_local BlockPool g_blocks;
constexpr size_t kMaxPooledBlocks = 16384;
}  // namespace

ControlBlock* ControlBlock::New() {
    ControlBlock* cb = g_blocks.head;
    if (cb) {
        g_blocks.head = reinterpret_cast<ControlBlock*>(cb->object);
        --g_blocks.size;
        *cb = ControlBlock();
    } else {
        cb = new ControlBlock();
    }
    cb->refs = 1;  // the object's own reference
    return cb;
}

void ControlBlock::Recycle(ControlBlock* cb) noexcept {
    if (g_blocks.size >= kMaxPooledBlocks) {
        delete cb;
        return;
    }
    cb->object = reinterpret_cast<Object*>(g_blocks.head);
    g_blocks.head = cb;
    ++g_blocks.size;
}

Object::~Object() {
    if (cb_) {
        cb_->object = nullptr;
        cb_->destroyed = true;
        cb_->Release();
    }
}

void Object::BindControlBlock(ControlBlock* cb) {
    cb_ = cb;
    cb_->object = this;
}

void Object::MarkDestroyed() noexcept {
    if (cb_) cb_->destroyed = true;
}

RealClock SteadyRealClock() {
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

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
    return w && w->RoutineAlive(id);
}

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

namespace {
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
}  // namespace

World& World::Get() {
    if (!current_) throw std::logic_error("No world exists: create an engine::World first");
    return *current_;
}

World::World() : realClock_(SteadyRealClock()), scenes_(std::make_unique<SceneState>()) {
    previous_ = current_;
    current_ = this;
    realStart_ = lastReal_ = realClock_();
}

World::~World() {
    ending_ = true;
    for (auto& cb : endCallbacks_) {
        try {
            cb();
        } catch (const std::exception& e) {
            Debug::LogError(fmt::format("World end callback failed: {}", e.what()));
        }
    }
    // Scene objects first (with their callbacks), then templates.
    for (size_t i = 0; i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        if (o && !o->destroyed_ && !o->transform_->parent_) DestroyObjectNow(o);
    }
    for (size_t i = 0; i < templates_.size(); ++i) {
        GameObject* o = templates_[i].get();
        if (o && !o->destroyed_ && !o->transform_->parent_) DestroyObjectNow(o);
    }
    for (auto& slot : routines_) {
        if (slot.handle) slot.handle.destroy();
    }
    routines_.clear();
    delayedCalls_.clear();
    pendingStarts_.clear();
    destroyQueue_.clear();
    timedDestroys_.clear();
    graveyard_.clear();
    componentGraveyard_.clear();
    objects_.clear();
    templates_.clear();
    systems_.clear();
    if (current_ == this) current_ = previous_;
}

void World::SetRealClock(RealClock clock) {
    realClock_ = clock ? std::move(clock) : SteadyRealClock();
    realStart_ = lastReal_ = realClock_() - time_.realtime;
}

bool World::HasDrawingSystem() const {
    for (const auto& [type, system] : systems_) {
        if (system->Draws()) return true;
    }
    return false;
}

std::vector<GameObject*> World::SceneObjects() const {
    std::vector<GameObject*> out;
    out.reserve(liveSceneObjects_);
    ForEachSceneObject([&](GameObject& o) { out.push_back(&o); });
    return out;
}

// ---------------------------------------------------------------- frame loop

void World::Tick() {
    double now = realClock_();
    float dt = static_cast<float>(std::min<double>(now - lastReal_, time_.maximumDeltaTime));
    lastReal_ = now;
    Frame(std::max(dt, 0.0f), false);
}

void World::Tick(float deltaTime) {
    if (!std::isfinite(deltaTime)) {
        Debug::LogError(
            fmt::format("World.Tick: frame time {} is not a finite number; 0 is used", deltaTime));
        deltaTime = 0;
    }
    Frame(std::max(deltaTime, 0.0f), true);
}

template <typename Fn>
void World::ForEachRunning(Fn&& fn) {
    // By index: behaviours created during the pass are appended and wait for their Start.
    for (size_t i = 0; i < behaviours_.size(); ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->started_ && b->enableCalled_) fn(b);
    }
}

void World::Frame(float dt, bool fixedFrame) {
    World* outer = current_;
    current_ = this;
    inTick_ = true;

    // 1. time
    if (fixedFrame && syntheticReal_) {
        time_.realtime += dt;
    } else {
        time_.realtime = realClock_() - realStart_;
    }
    time_.unscaledDeltaTime = dt;
    time_.deltaTime = dt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += dt;
    ++time_.frameCount;

    // 2. starts
    RunStarts();
    // 3. fixed steps
    FixedSteps();
    // 4. input, UI events
    input_.Sample(time_.unscaledDeltaTime);
    CallSystems(&WorldSystem::OnInput);
    // 5. update
    RunStarts();
    ForEachRunning([](Behaviour* b) { Guarded("Update", b, [b] { b->Update(); }); });
    // 6. routines, delayed calls, tweens; web requests and thread-less timers advance first so
    // routines waiting on them see this frame's progress
    Application::PumpFrame();
    ResumeRoutines(Pass::Update);
    RunDelayedCalls();
    CallSystems(&WorldSystem::OnAfterRoutines);
    // 7. late update, destruction, cameras and layout
    ForEachRunning([](Behaviour* b) { Guarded("LateUpdate", b, [b] { b->LateUpdate(); }); });
    ProcessDestroyQueue();
    CallSystems(&WorldSystem::OnAfterDestroy);
    // 8. immediate-mode GUI, drawing
    CallSystems(&WorldSystem::OnBeforeGUI);
    ForEachRunning([](Behaviour* b) { Guarded("OnGUI", b, [b] { b->OnGUI(); }); });
    CallSystems(&WorldSystem::OnRender);
    // 9. end of frame, scene activation
    ResumeRoutines(Pass::EndOfFrame);
    scenes_->OnFrameEnd(*this);
    CallSystems(&WorldSystem::OnFrameEnd);
    Debug::ExpireLines(static_cast<float>(time_.time));

    Compact();
    inTick_ = false;
    FreeGraveyard();
    current_ = outer ? outer : this;
}

void World::CallSystems(void (WorldSystem::*hook)()) {
    // By index: a pass may create the first component of a new system.
    for (size_t i = 0; i < systems_.size(); ++i) (systems_[i].second.get()->*hook)();
}

void World::RunStarts() {
    // Starts may create behaviours that need a Start of their own: loop until none is left.
    while (!pendingStarts_.empty()) {
        std::vector<Ref<Behaviour>> batch;
        batch.swap(pendingStarts_);
        for (auto& ref : batch) {
            Behaviour* b = ref.Get();
            if (!b) continue;
            b->startQueued_ = false;
            if (b->started_ || !b->enableCalled_) continue;  // queued again on its next OnEnable
            b->started_ = true;
            Guarded("Start", b, [b] { b->Start(); });
        }
    }
}

void World::FixedSteps() {
    const double step = time_.fixedDeltaTime;
    accumulator_ += time_.deltaTime;
    int32_t steps = 0;
    while (accumulator_ + 1e-7 >= step && steps < time_.maximumFixedSteps) {
        accumulator_ -= step;
        ++steps;
        time_.fixedTime += step;
        time_.inFixedStep = true;
        ForEachRunning([](Behaviour* b) { Guarded("FixedUpdate", b, [b] { b->FixedUpdate(); }); });
        CallSystems(&WorldSystem::OnFixedStep);
        time_.inFixedStep = false;
        RunStarts();
        ResumeRoutines(Pass::Fixed);
    }
    // A long stall drops the time it could not catch up with rather than spiralling.
    // fixedTime skips the dropped time too, so FixedUpdate never lags game time by more than a
    // step.
    if (steps == time_.maximumFixedSteps && accumulator_ > step) {
        time_.fixedTime += accumulator_ - step;
        accumulator_ = step;
    }
    if (accumulator_ < 0) accumulator_ = 0;
}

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
    }
}

void World::OnComponentAdded(Component* c) {
    c->creationSeq_ = NextSequence();
    if (!c->controlBlock()) c->BindControlBlock(ControlBlock::New());
    c->controlBlock()->instanceId = ++nextInstanceId_;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        b->listIndexHint_ = behaviours_.size();
        behaviours_.push_back(b);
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
    batches_.emplace_back();
}

void World::EndBatch() {
    CallScope scope(*this);
    std::vector<Component*> batch = std::move(batches_.back());
    batches_.pop_back();
    // Awake code makes batches of its own: nothing of this batch stays open while it runs.
    std::vector<Ref<Component>> refs;
    refs.reserve(batch.size());
    for (Component* c : batch) {
        c->inBatch_ = false;
        refs.emplace_back(c);
    }
    for (auto& r : refs) {
        if (Component* c = r.Get()) AwakeAndEnable(c);
    }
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
    Guarded("OnEnable", c, [c] { c->OnEnable(); });
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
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
    Guarded("OnDisable", c, [c] { c->OnDisable(); });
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
    std::vector<GameObject*> changed;
    auto walk = [&](auto& self, GameObject* o, bool above) -> void {
        bool now = above && o->activeSelf_;
        if (now == o->activeInHierarchy_ && o != object) return;
        if (now != o->activeInHierarchy_) {
            o->activeInHierarchy_ = now;
            changed.push_back(o);
        }
        for (Transform* child : o->transform_->children_) self(self, child->gameObject(), now);
    };
    walk(walk, object, parentActive);
    // Callbacks may destroy components of the object at once: walk a snapshot.
    std::vector<Ref<Component>> components;
    for (GameObject* o : changed) {
        Ref<GameObject> keep(o);
        if (!keep) continue;
        components.clear();
        for (const auto& c : o->components_) components.emplace_back(c.get());
        for (size_t i = 0; i < components.size() && keep; ++i) {
            Component* c = components[i].Get();
            if (!c) continue;
            if (o->activeInHierarchy_) {
                if (!c->inBatch_) AwakeAndEnable(c);
            } else {
                CallDisable(c);
                if (auto* b = dynamic_cast<Behaviour*>(c)) StopRoutines(b);
            }
        }
    }
}

// ---------------------------------------------------------------- Instantiate

namespace {
class MapOfClones final : public CloneMap {
public:
    ControlBlock* Find(ControlBlock* original) const override {
        auto it = map.find(original);
        return it == map.end() ? nullptr : it->second;
    }
    std::unordered_map<ControlBlock*, ControlBlock*> map;
};

void CollectPreOrder(GameObject* o, std::vector<GameObject*>& out) {
    out.push_back(o);
    for (Transform* child : o->transform()->children()) CollectPreOrder(child->gameObject(), out);
}

[[noreturn]] void ThrowNothingToCopy() {
    throw std::invalid_argument("The Object you want to instantiate is null.");
}
}  // namespace

namespace {
struct InstantiateRequest {
    Transform* parent = nullptr;
    bool worldPositionStays = false;
    bool hasPose = false;
    Vector3 position;
    Quaternion rotation;
    ControlBlock* lookup = nullptr;  // an original whose copy the caller wants
    ControlBlock* found = nullptr;
};
}  // namespace

static GameObject* InstantiateImpl(World& world, GameObject* src, InstantiateRequest& req) {
    std::vector<GameObject*> originals;
    CollectPreOrder(src, originals);

    MapOfClones clones;
    for (GameObject* o : originals) {
        clones.map[o->controlBlock()] = ControlBlock::New();
        for (const auto& c : o->components()) clones.map[c->controlBlock()] = ControlBlock::New();
    }
    const bool asTemplate = req.parent && req.parent->gameObject()->isTemplate();

    World::Batch batch(world);
    std::vector<GameObject*> copies;
    copies.reserve(originals.size());
    {
        CloneMap::Scope scope(&clones);
        for (GameObject* o : originals) {
            GameObject* copy =
                world.CloneObjectShell(*o, clones.map[o->controlBlock()], asTemplate);
            world.CloneComponents(*o, *copy, clones.map);
            copies.push_back(copy);
        }
        // Pre-order: a child's parent was copied before it.
        for (size_t j = 1; j < originals.size(); ++j) {
            Transform* srcParent = originals[j]->transform()->parent();
            auto it = std::find(originals.begin(), originals.end(), srcParent->gameObject());
            world.LinkChild(copies[static_cast<size_t>(it - originals.begin())], copies[j]);
        }
    }
    GameObject* root = copies.front();
    if (req.lookup) {
        auto it = clones.map.find(req.lookup);
        if (it != clones.map.end()) req.found = it->second;
    }
    world.PlaceClone(*src, *root, req.parent, req.worldPositionStays, req.hasPose, req.position,
                     req.rotation);
    // Blocks made for components that could not be copied belong to nobody.
    for (auto& [original, made] : clones.map) {
        if (!made->object) {
            made->destroyed = true;
            made->Release();
        }
    }
    return root;
}

namespace {
InstantiateRequest UnderParent(Transform* parent, bool worldPositionStays) {
    InstantiateRequest req;
    req.parent = parent;
    req.worldPositionStays = worldPositionStays;
    return req;
}

InstantiateRequest AtPose(const Vector3& position, const Quaternion& rotation, Transform* parent) {
    InstantiateRequest req;
    req.parent = parent;
    req.hasPose = true;
    req.position = position;
    req.rotation = rotation;
    return req;
}

GameObject* CopyObject(World& world, const Ref<GameObject>& original, InstantiateRequest req) {
    GameObject* src = original.Get();
    if (!src) ThrowNothingToCopy();
    return InstantiateImpl(world, src, req);
}

// Copies the component's whole object and answers the copy's counterpart of the component.
Component* CopyComponent(World& world, const Ref<Component>& original, InstantiateRequest req) {
    Component* src = original.Get();
    if (!src) ThrowNothingToCopy();
    req.lookup = src->controlBlock();
    InstantiateImpl(world, src->gameObject(), req);
    ControlBlock* made = req.found;
    return made && made->Alive() ? static_cast<Component*>(made->object) : nullptr;
}
}  // namespace

GameObject* World::Instantiate(const Ref<GameObject>& original, Transform* parent,
                               bool worldPositionStays) {
    return CopyObject(*this, original, UnderParent(parent, worldPositionStays));
}

GameObject* World::Instantiate(const Ref<GameObject>& original, const Vector3& position,
                               const Quaternion& rotation, Transform* parent) {
    return CopyObject(*this, original, AtPose(position, rotation, parent));
}

Component* World::InstantiateComponent(const Ref<Component>& original, Transform* parent,
                                       bool worldPositionStays) {
    return CopyComponent(*this, original, UnderParent(parent, worldPositionStays));
}

Component* World::InstantiateComponent(const Ref<Component>& original, const Vector3& position,
                                       const Quaternion& rotation, Transform* parent) {
    return CopyComponent(*this, original, AtPose(position, rotation, parent));
}

GameObject* World::CloneObjectShell(const GameObject& original, ControlBlock* cb, bool asTemplate) {
    auto* copy = new GameObject();
    copy->SetName(original.name());
    copy->tag_ = original.tag_;
    copy->layer_ = original.layer_;
    copy->activeSelf_ = original.activeSelf_;
    copy->activeInHierarchy_ = false;  // settled once the copy is placed
    copy->BindControlBlock(cb);
    RegisterObject(copy, asTemplate);
    return copy;
}

void World::CloneComponents(const GameObject& original, GameObject& copy,
                            const std::unordered_map<ControlBlock*, ControlBlock*>& blocks) {
    for (size_t i = 0; i < original.components_.size(); ++i) {
        const Component* c = original.components_[i].get();
        Component* made = c->clone_ ? c->clone_(*c) : nullptr;
        if (!made) {
            Debug::LogError(
                fmt::format("Instantiate: a component of '{}' cannot be copied", original.name()));
            continue;
        }
        made->clone_ = c->clone_;
        made->gameObject_ = &copy;
        made->BindControlBlock(blocks.at(c->controlBlock()));
        copy.components_.emplace_back(made);
        if (auto* t = dynamic_cast<Transform*>(made)) copy.transform_ = t;
        OnComponentAdded(made);
    }
}

void World::LinkChild(GameObject* parent, GameObject* child) {
    child->transform_->parent_ = parent->transform_;
    parent->transform_->children_.push_back(child->transform_);
    child->transform_->MarkDirty();
}

void World::PlaceClone(const GameObject& original, GameObject& root, Transform* parent,
                       bool worldPositionStays, bool hasPose, const Vector3& position,
                       const Quaternion& rotation) {
    Transform* t = root.transform_;
    if (parent) t->AttachChild(parent, parent->childCount());
    if (hasPose) {
        t->SetPosition(position);
        t->SetRotation(rotation);
    } else if (worldPositionStays && parent) {
        t->SetRotation(original.transform_->rotation());
        t->SetPosition(original.transform_->position());
        Vector3 s = original.transform_->lossyScale();
        Vector3 ps = parent->lossyScale();
        auto safe = [](float a, float b) { return std::abs(b) > 1e-12f ? a / b : a; };
        t->SetLocalScale({safe(s.x, ps.x), safe(s.y, ps.y), safe(s.z, ps.z)});
    }
    bool above = parent ? parent->gameObject()->activeInHierarchy_ : true;
    auto settle = [&](auto& self, GameObject* o, bool parentActive) -> void {
        o->activeInHierarchy_ = parentActive && o->activeSelf_;
        for (Transform* child : o->transform_->children_) {
            self(self, child->gameObject(), o->activeInHierarchy_);
        }
    };
    settle(settle, &root, above);
}

// ---------------------------------------------------------------- destruction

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
        if (dynamic_cast<Transform*>(c)) {
            Debug::LogError(
                "Destroying the Transform of an object is not allowed: destroy the "
                "object instead");
            return;
        }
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
        if (dynamic_cast<Transform*>(c)) {
            Debug::LogError(
                "Destroying the Transform of an object is not allowed: destroy the "
                "object instead");
            return;
        }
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
    std::vector<GameObject*> doomed;
    CollectPreOrder(object, doomed);
    for (GameObject* o : doomed) o->destroyed_ = true;
    for (GameObject* o : doomed) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            CallDisable(c);
            if (auto* b = dynamic_cast<Behaviour*>(c)) {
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
        for (Transform* child : o->transform_->children_) {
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
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) ForgetBehaviour(b);
        }
        o->MarkDestroyed();
        if (o->isTemplate_) {
            for (auto& slot : templates_) {
                if (slot.get() == o) {
                    graveyard_.push_back(std::move(slot));
                    objectHoles_ = true;
                    break;
                }
            }
        } else {
            graveyard_.push_back(std::move(objects_[o->worldIndex_]));
            objectHoles_ = true;
            --liveSceneObjects_;
        }
    }
}

void World::DestroyComponentNow(Component* c) {
    if (dynamic_cast<Transform*>(c)) return;
    GameObject* go = c->gameObject_;
    // A component of an object being destroyed goes with it, in the object's order.
    if (go->destroyed_) return;
    CallScope scope(*this);
    CallDisable(c);
    auto* b = dynamic_cast<Behaviour*>(c);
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
    // Behaviour slots are cleared, not erased, so passes that are iterating stay valid.
    for (size_t i = b->listIndexHint_; i < behaviours_.size(); ++i) {
        if (behaviours_[i] == b) {
            behaviours_[i] = nullptr;
            behaviourHoles_ = true;
            return;
        }
    }
    for (size_t i = 0; i < behaviours_.size(); ++i) {
        if (behaviours_[i] == b) {
            behaviours_[i] = nullptr;
            behaviourHoles_ = true;
            return;
        }
    }
}

void World::Compact() {
    if (behaviourHoles_) {
        size_t w = 0;
        for (size_t r = 0; r < behaviours_.size(); ++r) {
            if (Behaviour* b = behaviours_[r]) {
                b->listIndexHint_ = w;
                behaviours_[w++] = b;
            }
        }
        behaviours_.resize(w);
        behaviourHoles_ = false;
    }
    if (objectHoles_) {
        size_t w = 0;
        for (size_t r = 0; r < objects_.size(); ++r) {
            if (objects_[r]) {
                objects_[r]->worldIndex_ = w;
                objects_[w++] = std::move(objects_[r]);
            }
        }
        objects_.resize(w);
        std::erase_if(templates_, [](const auto& t) { return !t; });
        objectHoles_ = false;
    }
}

void World::MaybeFreeGraveyard() {
    if (!inTick_ && !ending_ && callDepth_ == 0 && batches_.empty()) FreeGraveyard();
}

void World::FreeGraveyard() {
    // Freed outside every callback: a behaviour may have destroyed itself mid-call.
    while (!graveyard_.empty() || !componentGraveyard_.empty()) {
        auto objects = std::move(graveyard_);
        auto components = std::move(componentGraveyard_);
        graveyard_.clear();
        componentGraveyard_.clear();
        components.clear();
        objects.clear();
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

// ---------------------------------------------------------------- routines

Coroutine World::StartRoutine(Behaviour* owner, IEnumerator routine) {
    if (!routine.Valid()) return {};
    GameObject* go = owner->gameObject();
    if (!go || go->destroyed_ || !go->activeInHierarchy_ || go->isTemplate_) {
        Debug::LogError(
            fmt::format("Coroutine couldn't be started because the game object '{}' is inactive",
                        go ? go->name() : "?"));
        return {};
    }
    CallScope scope(*this);
    RoutineSlot slot;
    slot.id = ++nextRoutineId_;
    slot.handle = routine.Release();
    slot.owner = Ref<Behaviour>(owner);
    routines_.push_back(std::move(slot));
    ++owner->routineCount_;
    uint64_t id = routines_.back().id;
    Resume(routines_.size() - 1);
    return Coroutine(id);
}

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
        if (const uint64_t waiter = slot.awaitedBy) {
            slot.awaitedBy = 0;
            WakeWaiter(waiter, slot.id);
        }
    } else {
        slot.suspendFrame = time_.frameCount;
        slot.suspendSeq = ++passSeq_;
        const WaitState& w = h.promise().wait;
        if (w.kind == WaitKind::Routine) {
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
    if (!s || s->stopped || s->running || !s->owner) return;
    const WaitState& w = s->handle.promise().wait;
    if (w.kind != WaitKind::Routine || w.routine != ended) return;
    Resume(static_cast<size_t>(s - routines_.data()));
}

bool World::RoutineReady(const RoutineSlot& s, Pass pass, uint64_t passSeq) const {
    const WaitState& w = s.handle.promise().wait;
    if (pass == Pass::Fixed) return w.kind == WaitKind::FixedUpdate && s.suspendSeq < passSeq;
    if (pass == Pass::EndOfFrame) return w.kind == WaitKind::EndOfFrame && s.suspendSeq < passSeq;
    if (s.suspendFrame >= time_.frameCount) return false;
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
            return !w.predicate || w.predicate();
        case WaitKind::While:
            return !w.predicate || !w.predicate();
        case WaitKind::Operation:
            return !w.operation || w.operation->isDone();
        case WaitKind::Routine:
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

void World::SweepRoutines() {
    // Slots move when swept: never while a routine runs or a pass walks the list.
    if (resumeDepth_ > 0 || routinesInPass_) return;
    size_t w = 0;
    for (size_t r = 0; r < routines_.size(); ++r) {
        RoutineSlot& s = routines_[r];
        if (s.stopped && !s.running) {
            s.handle.destroy();
            if (Behaviour* b = s.owner.Get()) --b->routineCount_;
            continue;
        }
        if (w != r) routines_[w] = std::move(s);
        ++w;
    }
    routines_.resize(w);
}

void World::StopRoutine(Behaviour* owner, Coroutine routine) {
    for (auto& s : routines_) {
        if (s.id == routine.id() && s.owner.Get() == owner) s.stopped = true;
    }
    SweepRoutines();
}

void World::StopRoutines(Behaviour* owner) {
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
    delayedCalls_.push_back({Ref<Behaviour>(owner), std::move(call), time_.time + delay, repeat});
    ++owner->delayedCount_;
}

void World::CancelDelayedCalls(Behaviour* owner) {
    if (owner->delayedCount_ == 0) return;
    for (auto& d : delayedCalls_) {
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
            delayedCalls_[i].due += delayedCalls_[i].repeat;
        } else {
            delayedCalls_[i].cancelled = true;
        }
        Guarded("Invoke", owner, [&call] { call(); });
        if (repeats && !delayedCalls_[i].cancelled) delayedCalls_[i].call = std::move(call);
    }
    std::erase_if(delayedCalls_, [](const DelayedCall& d) {
        if (!d.cancelled) return false;
        if (Behaviour* b = d.owner.Get()) --b->delayedCount_;
        return true;
    });
}

// ---------------------------------------------------------------- free functions

GameObject* Instantiate(const Ref<GameObject>& original, Transform* parent,
                        bool worldPositionStays) {
    return World::Get().Instantiate(original, parent, worldPositionStays);
}
GameObject* Instantiate(const Ref<GameObject>& original, const Vector3& position,
                        const Quaternion& rotation, Transform* parent) {
    return World::Get().Instantiate(original, position, rotation, parent);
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
