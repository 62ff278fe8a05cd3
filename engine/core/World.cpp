// The world: its lifetime, systems and the frame loop.
#include "engine/core/World.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "engine/core/Scene.h"
#include "engine/core/detail/WorldParts.h"

namespace engine {

using detail::CollectPreOrder;
using detail::Guarded;

World* World::current_ = nullptr;
std::atomic<void (*)()> World::framePump_{nullptr};

namespace {
// The frame-call lists, by the bit of each call (detail::FrameCall).
constexpr int kFixedUpdatePass = 0;
constexpr int kUpdatePass = 1;
constexpr int kLateUpdatePass = 2;
constexpr int kOnGUIPass = 3;
static_assert(detail::kFixedUpdateCall == 1 << kFixedUpdatePass &&
              detail::kUpdateCall == 1 << kUpdatePass &&
              detail::kLateUpdateCall == 1 << kLateUpdatePass &&
              detail::kOnGUICall == 1 << kOnGUIPass);
}  // namespace

RealClock SteadyRealClock() {
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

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

void World::SetFramePump(void (*pump)()) noexcept {
    framePump_.store(pump, std::memory_order_release);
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
void World::ForEachRunning(int pass, Fn&& fn) {
    auto& slots = passes_[pass].slots;
    // Each behaviour is a heap block of its own: asking for it a few slots ahead hides the
    // wait for memory behind the calls before it.
    constexpr size_t kAhead = 8;
    // By index: behaviours created during the pass are appended and wait for their Start.
    for (size_t i = 0; i < slots.size(); ++i) {
        if (i + kAhead < slots.size()) {
            // The engine's fields and the first of the derived type's own, which sit on another
            // line: a shot's flight state is there.
            const char* ahead = reinterpret_cast<const char*>(slots[i + kAhead].behaviour);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(Behaviour));
        }
        // Half as far ahead the behaviour has arrived: the pose of its transform, which most
        // move, next.
        if (i + kAhead / 2 < slots.size()) {
            if (const Behaviour* soon = slots[i + kAhead / 2].behaviour) {
                if (const Transform* t = soon->transform_) t->PrefetchPose();
            }
        }
        // The slot's flag is the behaviour's started and enabled state: it is not read again.
        if (!slots[i].running) continue;
        if (Behaviour* b = slots[i].behaviour) fn(b);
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
    CallSystems(&WorldSystem::OnSampleInput);
    CallSystems(&WorldSystem::OnInput);
    // 5. update
    RunStarts();
    ForEachRunning(kUpdatePass, [](Behaviour* b) { Guarded("Update", b, [b] { b->Update(); }); });
    // 6. routines, delayed calls, tweens; web requests and thread-less timers advance first so
    // routines waiting on them see this frame's progress
    if (void (*pump)() = framePump_.load(std::memory_order_acquire)) pump();
    ResumeRoutines(Pass::Update);
    RunDelayedCalls();
    CallSystems(&WorldSystem::OnAfterRoutines);
    // 7. late update, destruction, cameras and layout
    ForEachRunning(kLateUpdatePass,
                   [](Behaviour* b) { Guarded("LateUpdate", b, [b] { b->LateUpdate(); }); });
    ProcessDestroyQueue();
    CallSystems(&WorldSystem::OnAfterDestroy);
    // 8. immediate-mode GUI, drawing
    CallSystems(&WorldSystem::OnBeforeGUI);
    ForEachRunning(kOnGUIPass, [](Behaviour* b) { Guarded("OnGUI", b, [b] { b->OnGUI(); }); });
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
        // The list's storage comes back for the next frame's starts.
        std::vector<Ref<Behaviour>> batch = std::move(startsSpare_);
        batch.swap(pendingStarts_);
        for (auto& ref : batch) {
            Behaviour* b = ref.Get();
            if (!b) continue;
            b->startQueued_ = false;
            if (b->started_ || !b->enableCalled_) continue;  // queued again on its next OnEnable
            b->started_ = true;
            UpdateRunning(b);
            Guarded("Start", b, [b] { b->Start(); });
        }
        batch.clear();
        startsSpare_ = std::move(batch);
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
        ForEachRunning(kFixedUpdatePass,
                       [](Behaviour* b) { Guarded("FixedUpdate", b, [b] { b->FixedUpdate(); }); });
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

}  // namespace engine
