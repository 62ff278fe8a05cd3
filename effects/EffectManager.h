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
    std::vector<std::pair<int32_t, uint64_t>> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<int32_t, uint64_t>> out;
        out.swap(queued);
        return out;
    }
};

class EffectManager : public engine::Behaviour {
public:
    using TargetSheet = std::unordered_map<engine::Ref<engine::Transform>,
                                           std::map<std::string, engine::Ref<Effect>>>;

    EffectManager();
    // Authored fields only; containers, lists and the hand-over belong to one manager.
    EffectManager(const EffectManager& other);

    static EffectManager* Instance();
    // The registered manager, without making one.
    static EffectManager* Existing();

    static void AutoEffect(const engine::Ref<engine::Transform>& target, const std::string& name);
    static void AutoEffect(const engine::Vector3& position, const std::string& name);
    static void AutoEffect(const engine::Vector3& position, const engine::Quaternion& rotation,
                           const std::string& name);
    static void AutoEffect(EffectArgs args);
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
    static void ModifyEffect(const engine::Ref<engine::Transform>& target, const std::string& name,
                             std::any customArg = {});
    static void ModifyEffect(EffectArgs args);
    // Main thread only: the despawn timer's worker hands effects over through DespawnHandOver.
    static void AddToDespawnBuffer(Effect* effect);
    static void ClearNullTarget();
    static void Detach(const engine::Ref<engine::Transform>& target, const std::string& name);
    static void DetachAll(const engine::Ref<engine::Transform>& target);
    static void Finish(const engine::Ref<engine::Transform>& target, const std::string& name);
    static void FinishEffectOn(const engine::Ref<engine::Transform>& target);
    static void FinishAllEffect();
    static void DespawnEffectOn(const engine::Ref<engine::Transform>& target);
    static void DespawnAllEffect();
    static bool HasEffect(const engine::Ref<engine::Transform>& target, const std::string& name);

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
    void RemoveLiveAt(size_t index);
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
    TargetSheet targetSheet_;
    std::vector<engine::Ref<Effect>> despawnBuffer_;
    std::shared_ptr<DespawnHandOver> handOver_;
    float deltaTime_ = 0;
    int32_t frame_ = 0;
    bool initialized_ = false;
    bool warnedNoLibrary_ = false;
};

}  // namespace EffectControl
