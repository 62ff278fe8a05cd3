#pragma once
// The world: owns every scene object and template, and runs the frame loop.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace engine {

// Engine services that hook into the frame loop (physics, tweens, UI events, cameras, drawing).
class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    virtual void OnFixedStep() {}      // after FixedUpdate: the physics step and its events
    virtual void OnSampleInput() {}    // the frame's input sample (engine/input)
    virtual void OnInput() {}          // after the input sample: UI event dispatch
    virtual void OnAfterRoutines() {}  // after routines and delayed calls: tweens
    virtual void OnAfterDestroy() {}   // after late update and destruction: cameras, layout
    virtual void OnBeforeGUI() {}      // before the OnGUI pass
    virtual void OnRender() {}         // only systems that draw
    virtual void OnFrameEnd() {}
    // A component is about to be destroyed (OnDestroy has run); drop any reference to it.
    virtual void OnComponentDestroyed(Component*) {}
    // Called when systems want to know whether anything is drawn this frame.
    virtual bool Draws() const { return false; }
};

struct SceneState;
namespace detail {
struct WorldAccess;
}

class World {
public:
    // Creating a world makes it the current one; destroying it ends every object in it and
    // makes the previous world current again.
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- the current world
    // The world that engine calls act on: the most recently created live world (null if none).
    static World* Current() noexcept { return current_; }
    // The current world; raises std::logic_error when there is none.
    static World& Get();

    // ---- frames
    // One frame timed by the real clock (capped at maximumDeltaTime).
    void Tick();
    // One frame of the given length. With a synthetic real clock, real time advances by it too.
    void Tick(float deltaTime);
    // Replaces the real clock (null restores the steady clock); real time carries on from now.
    void SetRealClock(RealClock clock);
    // When on, fixed-length ticks advance real time by their length instead of reading the clock.
    void UseSyntheticRealClock(bool on) { syntheticReal_ = on; }
    // The world's time state (what Time:: reads). Its input is a system:
    // GetSystem<InputSystem>() (engine/input/Input.h).
    TimeState& time() noexcept { return time_; }
    const TimeState& time() const noexcept { return time_; }
    // Game time and real time since start-up, in seconds.
    double now() const noexcept { return time_.time; }
    double realNow() const noexcept { return time_.realtime; }
    // True during Tick: scene loads asked for now wait for the frame's end.
    bool inTick() const noexcept { return inTick_; }
    // True while the world is being torn down: nothing new should be created in it.
    bool ending() const noexcept { return ending_; }

    // ---- engine systems (physics, tweens, UI events, cameras, drawing)
    // The world's system of type T, created on first use.
    template <typename T>
    T& GetSystem();
    // The system of type T if it exists, else null.
    template <typename T>
    T* FindSystem() const;
    // Whether any system draws frames (a renderer is attached).
    bool HasDrawingSystem() const;

    // ---- scene objects
    // Live scene objects (not templates) in creation order: a snapshot, and one walk of them.
    std::vector<GameObject*> SceneObjects() const;
    size_t SceneObjectCount() const noexcept { return liveSceneObjects_; }
    template <typename Fn>
    void ForEachSceneObject(Fn&& fn) const {
        for (const auto& o : objects_) {
            if (o && !o->destroyed_) fn(*o);
        }
    }

    // ---- creation
    // Creation batches: components made inside are awakened together when their batch closes
    // (an Instantiate's just before it returns, even inside a scene build). Code inside an Awake
    // or OnEnable runs with no batch open.
    class Batch {
    public:
        explicit Batch(World& w) : world_(w) { world_.BeginBatch(); }
        ~Batch() { world_.EndBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        World& world_;
    };
    // Deep copies of an object's hierarchy, under `parent` or at a pose; an empty handle raises
    // std::invalid_argument. The component forms answer the copy's counterpart of the component.
    GameObject* Instantiate(const Ref<GameObject>& original, Transform* parent,
                            bool worldPositionStays);
    GameObject* Instantiate(const Ref<GameObject>& original, const Vector3& position,
                            const Quaternion& rotation, Transform* parent);
    Component* InstantiateComponent(const Ref<Component>& original, Transform* parent,
                                    bool worldPositionStays);
    Component* InstantiateComponent(const Ref<Component>& original, const Vector3& position,
                                    const Quaternion& rotation, Transform* parent);

    // ---- destruction
    // Marks an object or component for destruction at this frame's destruction point (or after
    // `delay` seconds of game time); harmless twice.
    void Destroy(Object* object, float delay = 0);
    // Destroys now, with OnDisable and OnDestroy; memory goes once no callback of it runs.
    void DestroyImmediate(Object* object);
    // Keeps a root object (and its hierarchy) through scene loads.
    void DontDestroyOnLoad(GameObject* object);
    // Runs when the world ends, before its objects go: managers clear their single instances.
    void OnEnd(std::function<void()> callback) { endCallbacks_.push_back(std::move(callback)); }

    // The scene manager's state for this world.
    SceneState& scenes() { return *scenes_; }

    // ---- the platform's share of a frame
    // Every world's frame calls `pump` after Update, before routines resume, so routines waiting
    // on web requests or thread-less timers see this frame's progress. The platform installs it
    // when it first has such work in flight; until then there is nothing to pump. Process-wide;
    // null removes it.
    static void SetFramePump(void (*pump)()) noexcept;

private:
    // The engine's own plumbing, reached through detail::WorldAccess (engine/core/detail).
    friend struct detail::WorldAccess;
    struct RoutineSlot;
    struct DelayedCall;
    struct TimedDestroy;
    enum class Pass { Update, Fixed, EndOfFrame };
    // Held while engine code that may call back into gameplay is on the stack: objects freed by
    // DestroyImmediate outside a frame wait until the outermost such call returns.
    class CallScope {
    public:
        explicit CallScope(World& w) : world_(w) { ++world_.callDepth_; }
        ~CallScope() {
            if (--world_.callDepth_ == 0) world_.MaybeFreeGraveyard();
        }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        World& world_;
    };

    // objects and activation (WorldObjects.cpp)
    void RegisterObject(GameObject* object, bool isTemplate);
    void OnComponentAdded(Component* component);
    void SetComponentEnabled(Component* component, bool enabled);
    void SetObjectActive(GameObject* object, bool active);
    // Settles activeInHierarchy below an object that moved in the hierarchy.
    void RefreshActivation(GameObject* object);
    void BeginBatch();
    void EndBatch();
    void AwakeAndEnable(Component* c);
    void CallEnable(Component* c);
    void CallDisable(Component* c);
    // Re-reads whether the behaviour gets per-frame calls, after its Start or enable state changed.
    void UpdateRunning(Behaviour* b);
    uint64_t NextSequence() noexcept { return ++creationSeq_; }
    // Scene objects by name, for Find: each name's objects in no particular order.
    void IndexName(GameObject* object);
    void UnindexName(GameObject* object);
    const std::vector<GameObject*>* Named(std::string_view name) const;

    // Instantiate (WorldInstantiate.cpp)
    GameObject* CloneObjectShell(const GameObject& original, ControlBlock* cb, bool asTemplate);
    void CloneComponents(const GameObject& original, GameObject& copy, const CloneMap& blocks);
    void LinkChild(GameObject* parent, GameObject* child);
    void PlaceClone(const GameObject& original, GameObject& root, Transform* parent,
                    bool worldPositionStays, bool hasPose, const Vector3& position,
                    const Quaternion& rotation);

    // routines and delayed calls (WorldRoutines.cpp)
    Coroutine StartRoutine(Behaviour* owner, IEnumerator routine);
    void StopRoutine(Behaviour* owner, Coroutine routine);
    void StopRoutines(Behaviour* owner);
    bool RoutineAlive(uint64_t id) const;
    void AddDelayedCall(Behaviour* owner, std::function<void()> call, float delay, float repeat);
    void CancelDelayedCalls(Behaviour* owner);
    bool HasDelayedCalls(const Behaviour* owner) const;
    void ResumeRoutines(Pass pass);
    void Resume(size_t index);
    RoutineSlot* FindRoutine(uint64_t id);
    void WakeWaiter(uint64_t waiter, uint64_t ended);
    bool RoutineReady(const RoutineSlot& slot, Pass pass, uint64_t passSeq) const;
    void SweepRoutines();
    void RunDelayedCalls();

    // destruction (WorldDestroy.cpp)
    // Destroys every scene object not marked persistent (scene loads).
    void ClearScene();
    void ProcessDestroyQueue();
    void DestroyObjectNow(GameObject* object);
    void DestroyComponentNow(Component* component);
    void ForgetBehaviour(Behaviour* b);
    void Compact();
    void FreeGraveyard();
    void MaybeFreeGraveyard();

    // the frame loop (World.cpp)
    void Frame(float deltaTime, bool fixedFrame);
    void CallSystems(void (WorldSystem::*hook)());
    void RunStarts();
    void FixedSteps();
    template <typename Fn>
    void ForEachRunning(int pass, Fn&& fn);

    static World* current_;
    static std::atomic<void (*)()> framePump_;
    World* previous_ = nullptr;

    TimeState time_;
    RealClock realClock_;
    double realStart_ = 0;
    double lastReal_ = 0;
    bool syntheticReal_ = false;
    double accumulator_ = 0;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::map<std::string, std::vector<GameObject*>, std::less<>> byName_;
    std::vector<std::unique_ptr<GameObject>> templates_;
    std::vector<std::unique_ptr<GameObject>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    std::vector<std::unique_ptr<GameObject>> graveyardSpare_;  // emptied, kept for its storage
    std::vector<std::unique_ptr<Component>> componentGraveyardSpare_;
    size_t liveSceneObjects_ = 0;
    size_t objectHoles_ = 0;  // closed up like the behaviour lists' holes
    bool templateHoles_ = false;

    // One list a frame call (fixed update, update, late update, GUI) of the behaviours whose type
    // declares it, in creation order, with whether each gets calls now (started and enabled): a
    // pass visits only its own kind and skips idle ones (pooled effects, templates) without
    // touching them. A behaviour that goes leaves a hole; holes are closed once they are a
    // quarter of the list, since closing rewrites the index of every behaviour after the first.
    struct RunSlot {
        Behaviour* behaviour = nullptr;
        bool running = false;
    };
    struct RunList {
        std::vector<RunSlot> slots;
        size_t holes = 0;
    };
    RunList passes_[detail::kFrameCallKinds];
    std::vector<Ref<Behaviour>> pendingStarts_;
    std::vector<Ref<Behaviour>> startsSpare_;  // emptied, kept for its storage

    std::vector<std::vector<Component*>> batches_;
    std::vector<Ref<Object>> destroyQueue_;
    std::vector<TimedDestroy> timedDestroys_;  // a heap, soonest first
    std::vector<TimedDestroy> dueDestroys_;
    uint64_t timedSeq_ = 0;

    std::vector<RoutineSlot> routines_;
    uint64_t nextRoutineId_ = 0;
    uint64_t passSeq_ = 0;
    bool routinesInPass_ = false;
    int32_t resumeDepth_ = 0;
    int32_t callDepth_ = 0;
    std::vector<DelayedCall> delayedCalls_;

    std::vector<std::pair<std::type_index, std::unique_ptr<WorldSystem>>> systems_;
    std::vector<std::function<void()>> endCallbacks_;
    std::unique_ptr<SceneState> scenes_;

    uint64_t creationSeq_ = 0;
    // Grows with every object or component destroyed: a pass that saw it unchanged knows that
    // every pointer it holds is still alive.
    uint64_t destroyCount_ = 0;
    int32_t nextInstanceId_ = 0;
    bool inTick_ = false;
    bool ending_ = false;
};

template <typename T>
T& World::GetSystem() {
    if (T* found = FindSystem<T>()) return *found;
    auto made = std::make_unique<T>(*this);
    T* raw = made.get();
    systems_.emplace_back(std::type_index(typeid(T)), std::move(made));
    return *raw;
}

template <typename T>
T* World::FindSystem() const {
    for (const auto& [type, system] : systems_) {
        if (type == std::type_index(typeid(T))) return static_cast<T*>(system.get());
    }
    return nullptr;
}

// The engine calls gameplay code uses, acting on the current world.
// Deep copies of a template or live object, under `parent` or at a pose; see World::Instantiate.
GameObject* Instantiate(const Ref<GameObject>& original, Transform* parent = nullptr,
                        bool worldPositionStays = false);
GameObject* Instantiate(const Ref<GameObject>& original, const Vector3& position,
                        const Quaternion& rotation, Transform* parent = nullptr);
// Copies the component's whole object and answers the copy's matching component.
template <typename T, typename = std::enable_if_t<std::is_base_of_v<Component, T>>>
T* Instantiate(const Ref<T>& original, Transform* parent = nullptr,
               bool worldPositionStays = false) {
    return static_cast<T*>(World::Get().InstantiateComponent(original, parent, worldPositionStays));
}
template <typename T, typename = std::enable_if_t<std::is_base_of_v<Component, T>>>
T* Instantiate(const Ref<T>& original, const Vector3& position, const Quaternion& rotation,
               Transform* parent = nullptr) {
    return static_cast<T*>(World::Get().InstantiateComponent(original, position, rotation, parent));
}
// Deferred destruction (at this frame's destruction point, or after `delay` seconds).
void Destroy(Object* object, float delay = 0);
template <typename T>
void Destroy(const Ref<T>& object, float delay = 0) {
    Destroy(detail::ToObject(object.Get()), delay);
}
// Destruction now, callbacks included.
void DestroyImmediate(Object* object);
template <typename T>
void DestroyImmediate(const Ref<T>& object) {
    DestroyImmediate(detail::ToObject(object.Get()));
}
// Keeps a root object through scene loads.
void DontDestroyOnLoad(GameObject* object);

}  // namespace engine
