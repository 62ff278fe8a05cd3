#pragma once
// Animator parameters and an optional small state machine with timed events.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationEvent.h"
#include "engine/core/Component.h"

namespace engine {

enum class AnimatorParameterType : int32_t { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultFloat = 0;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorCondition {
    enum class Mode : int32_t { If, IfNot, Greater, Less, Equals, NotEqual };
    Mode mode = Mode::If;
    std::string parameter;
    float threshold = 0;

    static AnimatorCondition BoolEquals(std::string name, bool value) {
        return {value ? Mode::If : Mode::IfNot, std::move(name), 0};
    }
    static AnimatorCondition Greater(std::string name, float value) {
        return {Mode::Greater, std::move(name), value};
    }
    static AnimatorCondition Less(std::string name, float value) {
        return {Mode::Less, std::move(name), value};
    }
    static AnimatorCondition IntEquals(std::string name, int32_t value) {
        return {Mode::Equals, std::move(name), static_cast<float>(value)};
    }
    // Set trigger; consumed when the transition is taken.
    static AnimatorCondition Trigger(std::string name) { return {Mode::If, std::move(name), 0}; }
};

struct AnimatorTransition {
    std::string from;  // empty: from any state
    std::string to;
    std::vector<AnimatorCondition> conditions;
    // Also waits until the state's normalised time reaches this (negative: no exit time).
    float exitTime = -1;
    // Any-state transitions skip their own destination unless this is set.
    bool canTransitionToSelf = false;
};

struct AnimatorState {
    std::string name;
    float length = 1;  // seconds at speed 1
    bool loop = false;
    float speed = 1;
    std::vector<AnimationEvent> events;
};

// The authored set-up, shared by every animator that uses it (and by Instantiate copies).
class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::string defaultState;  // empty: the first state

    AnimatorController& AddParameter(std::string name, AnimatorParameterType type);
    AnimatorController& AddState(AnimatorState state);
    AnimatorController& AddTransition(std::string from, std::string to,
                                      std::vector<AnimatorCondition> conditions,
                                      float exitTime = -1);
    AnimatorController& AddAnyStateTransition(std::string to,
                                              std::vector<AnimatorCondition> conditions);

    // -1 when absent.
    int32_t FindState(std::string_view name) const;
    const AnimatorParameter* FindParameter(std::string_view name) const;
    // Empty when usable; otherwise what is wrong, for the log.
    std::string Validate() const;
};

// Bool, float, int and trigger parameters by name; with a controller, also its states. Updated
// after routines each frame while enabled on an active object. Without a controller a parameter
// comes into being on its first Set.
class Animator : public Component {
public:
    Animator() = default;
    // Authored set-up copies; parameter values and the current state start afresh.
    Animator(const Animator& other);

    float speed = 1;

    // Refused with an error line (keeping the previous one) when it does not validate.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int32_t value);
    int32_t GetInteger(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name) const;
    // A trigger that is set and not yet consumed.
    bool IsTriggerSet(std::string_view name) const;

    // Empty without a controller.
    std::string currentStateName() const;
    bool IsInState(std::string_view name) const;
    // Seconds in the current state (scaled by speed) and the same as laps of its length.
    float stateTime() const { return stateTime_; }
    float normalizedTime() const;
    // Jumps to a state; logs and does nothing for an unknown name.
    void Play(std::string_view state, float normalizedTime = 0);

    // Advances the state machine by dt (the animation system calls this each frame).
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Value {
        std::string name;
        AnimatorParameterType type;
        float f = 0;
        int32_t i = 0;
        bool b = false;
    };
    Value* Find(std::string_view name);
    const Value* Find(std::string_view name) const;
    Value* Prepare(std::string_view name, AnimatorParameterType type);
    void ResetValues();
    void Enter(int32_t state, float time);
    bool ConditionsHold(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<Value> values_;
    std::vector<std::string> warned_;
    int32_t state_ = -1;
    float stateTime_ = 0;
    bool fresh_ = true;  // the first update of a state also fires events at its start time
};

}  // namespace engine
