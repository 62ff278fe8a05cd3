#pragma once
// The base of every pooled visual effect and the request record effects are started with.
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {
class OneShotTimer;
}

namespace EffectControl {

class EffectManager;
class EffectGeneric;

// Marker for custom start arguments; an argument need not implement it.
class ICustomArgument {
public:
    virtual ~ICustomArgument() = default;
};

// What a caller asks for: which effect, on which object, for how long, with what extra data.
struct EffectArgs {
    std::string name;
    engine::Ref<engine::Transform> target;
    std::optional<float> timeRemnant;
    std::any customArg;

    EffectArgs() = default;
    EffectArgs(std::string name_, engine::Ref<engine::Transform> target_,
               std::optional<float> timeRemnant_, std::any custom)
        : name(std::move(name_)),
          target(std::move(target_)),
          timeRemnant(timeRemnant_),
          customArg(std::move(custom)) {}
    EffectArgs(std::string name_, engine::Ref<engine::Transform> target_, std::any custom)
        : name(std::move(name_)), target(std::move(target_)), customArg(std::move(custom)) {}
};

// Effects are passive: the effect manager owns the live ones and calls these operations in a
// fixed order (Initialize, activation, Play, then EffectUpdate/EffectLateUpdate each frame).
class Effect : public engine::Behaviour {
public:
    Effect();
    // Authored fields only: the run-time state and the despawn timer belong to one instance.
    Effect(const Effect& other);
    ~Effect() override;

    const std::string& Name() const noexcept { return effectName_; }
    void SetName(std::string name) override;
    const std::optional<float>& TimeRemnant() const noexcept { return timeRemnant_; }
    // Sets the seconds a maintained effect has left before the manager finishes it (none: until
    // it is finished by name); kinds call it from Initialize or Modify with the request's value.
    void SetTimeRemnant(std::optional<float> value) { timeRemnant_ = value; }

    // Called once on the library's template of each kind when the manager starts.
    virtual void ManagerInitialize() {}
    // Called on each start, before the object is activated: take the target and the request's
    // data here (the target may be the manager's temporary one, which is cleared afterwards).
    virtual void Initialize(EffectArgs args) { (void)args; }
    // Called on each start, right after the object is activated: begin emitting or animating.
    virtual void Play() {}
    // Called when a maintained effect ends (its time is up, its target is lost, or it is finished
    // by name or target), before its despawn countdown: stop emitting here; the object goes back
    // to the pool when the countdown runs out.
    virtual void Finish() {}
    // Called instead of a new start when a maintained effect is asked for again on its target,
    // and by ModifyEffect.
    virtual void Modify(EffectArgs args) { (void)args; }
    virtual void EffectUpdate() {}
    virtual void EffectLateUpdate() {}

    // Whose EffectUpdate the type runs: the empty one, the general kind's (which only follows
    // the target) or one of its own.
    enum class UpdateFrom : uint8_t { Nobody, Generic, Own };

    // AddComponent calls it with the effect's own type: the manager's late pass visits only
    // effects whose type declares EffectLateUpdate (a hidden one counts as declared), and its
    // per-frame pass calls EffectUpdate only where it does something.
    template <typename T>
    void ReadDeclaredCalls() noexcept {
        constexpr bool inheritedLate = requires {
            requires std::is_same_v<decltype(&T::EffectLateUpdate), void (Effect::*)()>;
        };
        lateUpdates_ = !inheritedLate;
        constexpr bool emptyUpdate = requires {
            requires std::is_same_v<decltype(&T::EffectUpdate), void (Effect::*)()>;
        };
        constexpr bool genericUpdate = requires {
            requires std::is_same_v<decltype(&T::EffectUpdate), void (EffectGeneric::*)()>;
        };
        updateFrom_ = emptyUpdate     ? UpdateFrom::Nobody
                      : genericUpdate ? UpdateFrom::Generic
                                      : UpdateFrom::Own;
    }
    bool lateUpdates() const noexcept { return lateUpdates_; }
    UpdateFrom updateFrom() const noexcept { return updateFrom_; }

private:
    friend class EffectManager;

    // Fields the manager's per-frame pass never reads come first; those it reads every frame
    // close the object, so that with the general kind's follow fields after them a shot's body
    // costs the pass two lines of the effect instead of five.
    std::string effectName_;
    std::unique_ptr<engine::OneShotTimer> despawnTimer_;
    // Position in the manager's live list (-1 when not live) and a count of starts, so that a
    // late timer hand-over from an earlier life never despawns a reused instance.
    int32_t managerIndex_ = -1;
    uint64_t generation_ = 0;
    // The (target, name) pair the manager registered this effect under, if any.
    engine::Ref<engine::Transform> registeredTarget_;
    bool registered_ = false;
    // True unless the type was read and leaves EffectLateUpdate empty.
    bool lateUpdates_ = true;

public:
    engine::Ref<engine::Transform> Target;
    float despawnCountdown = 0;
    float despawnCountdownRemnant = 0;
    bool finished = false;
    bool maintain = false;
    bool FinishWhenLostTarget = false;
    bool DetachWhenFinish = false;

private:
    std::optional<float> timeRemnant_;
    UpdateFrom updateFrom_ = UpdateFrom::Own;

protected:
    // Ends the effect after despawnCountdown seconds of wall-clock time (0: at the next emptying
    // of the despawn buffer).
    void AutoDespawn();
    void SetParent(engine::Transform* parent);
    static void SetTransform(engine::Transform* origin, const engine::Transform* target);
};

}  // namespace EffectControl
