#pragma once
// Runs every live effect: starts effects by name on targets, registers maintained ones under
// (target, name), finishes and counts them down, and returns them to the pool.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "effects/Effect.h"
#include "effects/EffectGeneric.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace EffectControl {

class EffectLibrary;
class EffectPool;

// Raised to the caller of any request made with an empty target handle: the target sheet cannot
// hold an absent key.
class EffectTargetError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Effects handed over from the despawn timer's worker thread, by instance id and start count.
// The main thread drains it before it empties the despawn buffer.
struct DespawnHandOver {
    std::mutex mutex;
    std::vector<std::pair<int32_t, uint64_t>> queued;

    void Push(int32_t id, uint64_t generation) {
        std::lock_guard<std::mutex> lock(mutex);
        queued.emplace_back(id, generation);
    }
    // Swaps the queue with `out` (emptied first), so both keep their room.
    void TakeInto(std::vector<std::pair<int32_t, uint64_t>>& out) {
        out.clear();
        std::lock_guard<std::mutex> lock(mutex);
        out.swap(queued);
    }
};

class EffectManager : public engine::Behaviour {
public:
    using NameSheet = std::map<std::string, engine::Ref<Effect>>;
    using TargetSheet = std::unordered_map<engine::Ref<engine::Transform>, NameSheet>;

    EffectManager();
    // Authored fields only; containers, lists and the hand-over belong to one manager.
    EffectManager(const EffectManager& other);

    // ---- the manager ----
    // The registered manager, made on demand when there is none (on its own object, kept across
    // scene loads).
    static EffectManager* Instance();
    // The registered manager, or null: never makes one.
    static EffectManager* Existing();

    // ---- starting and updating: the calls gameplay makes ----
    // A maintained effect (Effect::maintain) is registered under (target, name) and runs until it
    // is finished; any other effect plays once and goes back to the pool. The target forms throw
    // EffectTargetError for an empty handle; the position forms place the manager's temporary
    // target and do nothing while no manager exists.

    // Start `name` on the target, or, if a maintained `name` already runs there, hand it the new
    // arguments (as ModifyEffect does): safe to call every frame a condition holds.
    static void AutoEffect(const engine::Ref<engine::Transform>& target, const std::string& name);
    static void AutoEffect(const engine::Vector3& position, const std::string& name);
    static void AutoEffect(const engine::Vector3& position, const engine::Quaternion& rotation,
                           const std::string& name);
    static void AutoEffect(EffectArgs args);
    // Start `name` unless a maintained `name` already runs on the target (then nothing changes).
    // `timeRemnant` ends a maintained effect after that many seconds; `customArgs` reaches the
    // effect's Initialize.
    static void NewEffect(const engine::Vector3& position, const std::string& name,
                          std::optional<float> timeRemnant = std::nullopt,
                          std::any customArgs = {});
    static void NewEffect(const engine::Vector3& position, const engine::Quaternion& rotation,
                          const std::string& name, std::optional<float> timeRemnant = std::nullopt,
                          std::any customArgs = {});
    static void NewEffect(const engine::Ref<engine::Transform>& target, const std::string& name,
                          std::optional<float> timeRemnant = std::nullopt,
                          std::any customArgs = {});
    static void NewEffect(EffectArgs args);
    // Hand new arguments to the maintained `name` running on the target; never starts one.
    static void ModifyEffect(const engine::Ref<engine::Transform>& target, const std::string& name,
                             std::any customArg = {});
    static void ModifyEffect(EffectArgs args);
    // True while a maintained `name` is registered on the target.
    static bool HasEffect(const engine::Ref<engine::Transform>& target, const std::string& name);

    // ---- ending ----
    // Finish the maintained `name` on the target: it leaves the register, plays out, and goes
    // back to the pool after its despawn countdown.
    static void Finish(const engine::Ref<engine::Transform>& target, const std::string& name);
    // Finish every maintained effect on the target.
    static void FinishEffectOn(const engine::Ref<engine::Transform>& target);
    // Finish every maintained effect that runs.
    static void FinishAllEffect();
    // Stop the maintained `name` following the target. It stays registered there, unless it
    // finishes when it loses its target: then it finishes now.
    static void Detach(const engine::Ref<engine::Transform>& target, const std::string& name);
    // Detach every effect registered on the target.
    static void DetachAll(const engine::Ref<engine::Transform>& target);
    // Finish the target's effects; those still registered there (detached ones) go back to the
    // pool now, the finished ones after their despawn countdown.
    static void DespawnEffectOn(const engine::Ref<engine::Transform>& target);
    // Finish every effect and return every live one to the pool now.
    static void DespawnAllEffect();

    // ---- housekeeping ----
    // Return the effect to the pool when this frame's update ends. Main thread only: the
    // despawn timer's worker hands effects over through DespawnHandOver.
    static void AddToDespawnBuffer(Effect* effect);
    // Drop the registrations of destroyed targets now (the manager also does it every 1000
    // frames).
    static void ClearNullTarget();

    // The engine calls these: registration, start-up, the per-frame pass and the late pass.
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

    // Read access for tools and tests.
    const std::vector<engine::Ref<Effect>>& effects() const noexcept { return effects_; }
    const TargetSheet& targetSheet() const noexcept { return targetSheet_; }
    engine::Transform* active() const noexcept { return active_.Get(); }
    engine::Transform* tempTarget() const noexcept { return tempTarget_.Get(); }
    EffectLibrary* library() const noexcept { return library_.Get(); }
    EffectPool* pool() const noexcept { return pool_.Get(); }
    int32_t frame() const noexcept { return frame_; }
    const std::shared_ptr<DespawnHandOver>& handOver() const noexcept { return handOver_; }

private:
    friend class Effect;  // an effect's despawn timer registers the effect for its expiry

    Effect* GetEffect(const EffectArgs& args) const;
    void AddEffect(EffectArgs args);
    void FinishCheck(Effect& effect);
    static bool TimeUpFinish(const Effect& effect);
    static bool NullTargetFinish(const Effect& effect);
    void UpdateTimeRemnant(Effect& effect) const;
    void Finish(Effect& effect);
    void UpdateFinished(Effect& effect);
    void RegularClearNullTarget();
    void DetachInternal(Effect& effect);
    void ClearDespawnBuffer();
    void ClearNullTargetInternal();
    void Unregister(Effect& effect);
    void DropDestroyedRegistration(const EffectArgs& args);
    bool Register(const engine::Ref<engine::Transform>& target, const std::string& name,
                  Effect& effect);
    void ReleaseRegistration(TargetSheet::iterator outer, NameSheet::iterator inner);
    void AddLive(Effect& effect);
    void RemoveLiveAt(size_t index);
    void PrefetchAhead(size_t index) const noexcept;
    bool IsLive(const Effect& effect) const;

    void EnsureStarted();
    void InitializeAffiliateComponent();
    void PrepareActiveContainer();
    void PrepareTempTargetContainer();
    void OnManagerInitialize();

    static void RequireTarget(const engine::Ref<engine::Transform>& target);
    static void PlaceTempTarget(EffectManager& manager, const engine::Vector3& position,
                                const engine::Quaternion* rotation);

    static engine::Ref<EffectManager> instance_;

    engine::Ref<engine::Transform> active_;
    engine::Ref<engine::Transform> tempTarget_;
    engine::Ref<EffectLibrary> library_;
    engine::Ref<EffectPool> pool_;
    std::vector<engine::Ref<Effect>> effects_;
    // Beside each live effect, in the same order: what the per-frame pass reads (its block for
    // its liveness, the effect, its own transform, whose update it runs and, for the general
    // kind, what its following reads), so that the pass finds them without a chain of loads,
    // asks for their memory well ahead, and reads of the effect only its few per-frame fields.
    struct LiveEffect {
        const engine::ControlBlock* block = nullptr;
        Effect* effect = nullptr;
        engine::Transform* self = nullptr;
        Effect::UpdateFrom updateFrom = Effect::UpdateFrom::Own;
        EffectGeneric::Follower follower;
    };
    std::vector<LiveEffect> live_;
    TargetSheet targetSheet_;
    std::vector<engine::Ref<Effect>> despawnBuffer_;
    // Sheet nodes of ended registrations, reused for the next ones: shots register an effect on
    // each new target, and fresh nodes would allocate for every shot.
    std::vector<TargetSheet::node_type> spareTargets_;
    std::vector<NameSheet::node_type> spareNames_;
    // Nodes made for each sheet so far, in use or spare.
    size_t targetNodes_ = 0;
    size_t nameNodes_ = 0;
    // Effects with a running despawn timer, by instance id: an expiry finds its effect at once.
    std::unordered_map<int32_t, engine::Ref<Effect>> timed_;
    std::vector<std::pair<int32_t, uint64_t>> expired_;
    std::shared_ptr<DespawnHandOver> handOver_;
    float deltaTime_ = 0;
    // Live effects whose type declares EffectLateUpdate. One destroyed behind the manager's back
    // leaves it high (its type is gone with it): the late pass then only looks more than needed.
    int32_t lateUpdaters_ = 0;
    int32_t frame_ = 0;
    bool initialized_ = false;
    bool warnedNoLibrary_ = false;
};

}  // namespace EffectControl
