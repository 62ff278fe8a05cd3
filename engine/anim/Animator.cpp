/*
 * Runs a state machine described by an AnimatorController: states with lengths and events, joined
 * by transitions that test named parameters. SetController validates the controller and resets the
 * animator's values and state; callers then change values through the setters, and AnimationSystem
 * calls Advance each frame to move the clock, fire events and take at most one transition. The
 * controller is shared and const, so whatever changes during play lives in the animator. Events
 * run outside code in the middle of Advance, which therefore checks that nothing was destroyed or
 * switched before it goes on.
 */
#include "engine/anim/Animator.h"

#include <algorithm>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
const char* TypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}
}  // namespace

// ---------------------------------------------------------------- controller

AnimatorController& AnimatorController::AddParameter(std::string n, AnimatorParameterType type) {
    AnimatorParameter p;
    p.name = std::move(n);
    p.type = type;
    parameters.push_back(std::move(p));
    return *this;
}

// Nothing is checked while building, so a transition may name a state that is added later;
// Validate looks at the names when SetController receives the controller.
AnimatorController& AnimatorController::AddState(AnimatorState state) {
    states.push_back(std::move(state));
    return *this;
}

AnimatorController& AnimatorController::AddTransition(std::string from, std::string to,
                                                      std::vector<AnimatorCondition> conditions,
                                                      float exitTime) {
    AnimatorTransition t;
    t.from = std::move(from);
    t.to = std::move(to);
    t.conditions = std::move(conditions);
    t.exitTime = exitTime;
    transitions.push_back(std::move(t));
    return *this;
}

AnimatorController& AnimatorController::AddAnyStateTransition(
    std::string to, std::vector<AnimatorCondition> conditions) {
    // The empty source name is what marks an any-state transition; Validate and Advance both test
    // for it.
    return AddTransition("", std::move(to), std::move(conditions));
}

int32_t AnimatorController::FindState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == n) return static_cast<int32_t>(i);
    }
    return -1;
}

const AnimatorParameter* AnimatorController::FindParameter(std::string_view n) const {
    for (const auto& p : parameters) {
        if (p.name == n) return &p;
    }
    return nullptr;
}

// Returns the first problem as text, or an empty string when there is none. Animator relies on
// this check: it divides by state lengths and uses the result of FindState on transition targets
// as an index without testing either.
std::string AnimatorController::Validate() const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name.empty()) return fmt::format("state {} has no name", i);
        // FindState gives the first match, so a repeated name yields a lower index than its own.
        if (FindState(states[i].name) != static_cast<int32_t>(i))
            return fmt::format("state '{}' is defined twice", states[i].name);
        // The negated comparison refuses a NaN length as well.
        if (!(states[i].length > 0))
            return fmt::format("state '{}' has a length of {} (must be > 0)", states[i].name,
                               states[i].length);
    }
    if (!defaultState.empty() && FindState(defaultState) < 0)
        return fmt::format("default state '{}' does not exist", defaultState);
    for (const auto& t : transitions) {
        if (!t.from.empty() && FindState(t.from) < 0)
            return fmt::format("transition from unknown state '{}'", t.from);
        if (FindState(t.to) < 0) return fmt::format("transition to unknown state '{}'", t.to);
        for (const auto& c : t.conditions) {
            if (!FindParameter(c.parameter))
                return fmt::format("transition {} -> {} reads unknown parameter '{}'",
                                   t.from.empty() ? "(any state)" : t.from, t.to, c.parameter);
        }
    }
    return {};
}

// ---------------------------------------------------------------- animator

Animator::Animator(const Animator& other)
    : Component(other), speed(other.speed), controller_(other.controller_) {
    // A copy shares the controller but starts in the default state with default values, not with
    // the other animator's current ones.
    ResetValues();
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    // Null skips the check and leaves the animator without states. A controller with a problem is
    // refused, and the present one keeps running untouched.
    if (controller) {
        std::string problem = controller->Validate();
        if (!problem.empty()) {
            Debug::LogError(
                fmt::format("Animator controller '{}' refused: {}", controller->name, problem));
            return;
        }
    }
    controller_ = std::move(controller);
    ResetValues();
}

// Drops every value, including those Prepare added for unknown names, and goes back to the default
// state, or to the first one when no default is named. Without a controller or states, state_
// stays -1 and Advance does nothing.
void Animator::ResetValues() {
    values_.clear();
    state_ = -1;
    stateTime_ = 0;
    fresh_ = true;
    if (!controller_) return;
    for (const auto& p : controller_->parameters) {
        Value v{p.name, p.type};
        v.f = p.defaultFloat;
        v.i = p.defaultInt;
        v.b = p.defaultBool;
        values_.push_back(std::move(v));
    }
    if (!controller_->states.empty()) {
        state_ = controller_->defaultState.empty()
                     ? 0
                     : controller_->FindState(controller_->defaultState);
    }
}

// The pointer leads into values_, so it holds only until Prepare adds an entry or ResetValues
// clears the list.
Animator::Value* Animator::Find(std::string_view n) {
    for (auto& v : values_) {
        if (v.name == n) return &v;
    }
    return nullptr;
}

const Animator::Value* Animator::Find(std::string_view n) const {
    // The other overload changes nothing itself, so the cast just lets both share one loop.
    return const_cast<Animator*>(this)->Find(n);
}

// Finds the value a setter is about to write. An unknown name is created with the setter's type,
// so it can be read back even without a controller. A known name of another type gives null, and
// the setter then changes nothing.
Animator::Value* Animator::Prepare(std::string_view n, AnimatorParameterType type) {
    Value* v = Find(n);
    if (!v) {
        // The name enters values_ below and is known from then on; warned_ keeps the warning from
        // repeating after a reset has cleared it.
        if (controller_ && std::find(warned_.begin(), warned_.end(), n) == warned_.end()) {
            warned_.emplace_back(n);
            Debug::LogWarning(fmt::format("Animator on '{}': parameter '{}' does not exist",
                                          gameObject() ? gameObject()->name() : "?", n));
        }
        values_.push_back({std::string(n), type});
        return &values_.back();
    }
    if (v->type != type) {
        Debug::LogWarning(fmt::format("Animator on '{}': parameter '{}' is a {}, not a {}",
                                      gameObject() ? gameObject()->name() : "?", n,
                                      TypeName(v->type), TypeName(type)));
        return nullptr;
    }
    return v;
}

void Animator::SetBool(std::string_view n, bool value) {
    if (Value* v = Prepare(n, AnimatorParameterType::Bool)) v->b = value;
}
bool Animator::GetBool(std::string_view n) const {
    const Value* v = Find(n);
    // The getters neither create nor warn: a missing parameter, or one of another type, reads as
    // false here and as 0 in the number getters.
    return v && v->type == AnimatorParameterType::Bool && v->b;
}
void Animator::SetFloat(std::string_view n, float value) {
    if (Value* v = Prepare(n, AnimatorParameterType::Float)) v->f = value;
}
float Animator::GetFloat(std::string_view n) const {
    const Value* v = Find(n);
    return v && v->type == AnimatorParameterType::Float ? v->f : 0.0f;
}
void Animator::SetInteger(std::string_view n, int32_t value) {
    if (Value* v = Prepare(n, AnimatorParameterType::Int)) v->i = value;
}
int32_t Animator::GetInteger(std::string_view n) const {
    const Value* v = Find(n);
    return v && v->type == AnimatorParameterType::Int ? v->i : 0;
}
void Animator::SetTrigger(std::string_view n) {
    // A trigger is a flag that stays set until a transition that reads it is taken, ResetTrigger
    // clears it or the values are reset.
    if (Value* v = Prepare(n, AnimatorParameterType::Trigger)) v->b = true;
}
void Animator::ResetTrigger(std::string_view n) {
    if (Value* v = Prepare(n, AnimatorParameterType::Trigger)) v->b = false;
}
bool Animator::IsTriggerSet(std::string_view n) const {
    const Value* v = Find(n);
    return v && v->type == AnimatorParameterType::Trigger && v->b;
}
bool Animator::HasParameter(std::string_view n) const {
    return Find(n) != nullptr;
}

std::string Animator::currentStateName() const {
    if (!controller_ || state_ < 0) return {};
    return controller_->states[static_cast<size_t>(state_)].name;
}

bool Animator::IsInState(std::string_view n) const {
    return controller_ && state_ >= 0 && controller_->states[static_cast<size_t>(state_)].name == n;
}

float Animator::normalizedTime() const {
    if (!controller_ || state_ < 0) return 0;
    // Not wrapped for a looping state: 3 seconds into a 2 second loop gives 1.5.
    return stateTime_ / controller_->states[static_cast<size_t>(state_)].length;
}

// Jumps to a state without testing conditions or using up triggers. The start is a fraction of the
// length: 0.5 in a 4 second state begins at 2 seconds, and a negative one begins at 0. An unknown
// name leaves the current state running.
void Animator::Play(std::string_view n, float normalized) {
    int32_t s = controller_ ? controller_->FindState(n) : -1;
    if (s < 0) {
        Debug::LogWarning(fmt::format("Animator on '{}': no state named '{}'",
                                      gameObject() ? gameObject()->name() : "?", n));
        return;
    }
    Enter(s, normalized * controller_->states[static_cast<size_t>(s)].length);
}

void Animator::Enter(int32_t s, float time) {
    state_ = s;
    stateTime_ = std::max(time, 0.0f);
    // The next Advance also fires events lying exactly at the start time, even when a state is
    // entered again from itself.
    fresh_ = true;
}

// Every condition must hold, and the exit time must be reached if there is one. An empty condition
// list passes, so such a transition depends on its exit time alone.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    using Mode = AnimatorCondition::Mode;
    for (const auto& c : t.conditions) {
        const Value* v = Find(c.parameter);
        if (!v) return false;
        // Integers are compared as floats, which is exact up to 16777216.
        float number = v->type == AnimatorParameterType::Float ? v->f : static_cast<float>(v->i);
        bool ok = false;
        switch (c.mode) {
            case Mode::If:
                ok = v->b;
                break;
            case Mode::IfNot:
                ok = !v->b;
                break;
            case Mode::Greater:
                ok = number > c.threshold;
                break;
            case Mode::Less:
                ok = number < c.threshold;
                break;
            case Mode::Equals:
                ok = number == c.threshold;
                break;
            case Mode::NotEqual:
                ok = number != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    // A negative exitTime means none. Since normalizedTime grows past 1 in a loop, an exitTime of
    // 0.75 holds back only the first lap.
    if (t.exitTime >= 0 && normalizedTime() < t.exitTime) return false;
    return true;
}

// Clears just the triggers this transition reads; others stay set for a later one. It runs after
// the whole transition has passed, because clearing during the test would lose a trigger whenever
// a later condition failed.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    for (const auto& c : t.conditions) {
        Value* v = Find(c.parameter);
        if (v && v->type == AnimatorParameterType::Trigger) v->b = false;
    }
}

void Animator::Advance(float dt) {
    if (!controller_ || state_ < 0) return;
    const AnimatorController& ctl = *controller_;  // handlers may swap the controller
    // This pointer keeps ctl and st valid through such a swap, and also serves to detect it
    // further down.
    auto keep = controller_;
    const AnimatorState& st = ctl.states[static_cast<size_t>(state_)];
    float from = stateTime_;
    // A negative product counts as 0, so the clock stands still rather than running back.
    float to = from + std::max(dt * speed * st.speed, 0.0f);
    // Held at the end, a finished state reads 1 as its normalized time and can still meet exit
    // times up to 1.
    if (!st.loop) to = std::min(to, st.length);
    bool includeStart = fresh_;
    fresh_ = false;
    // Stored before the events fire, so a handler that calls Play isn't overwritten.
    stateTime_ = to;
    int32_t stateAtStart = state_;
    // Event handlers may destroy this animator or its object.
    Ref<Animator> self(this);
    Ref<GameObject> owner(gameObject());
    // The handler is wrapped only for states with events: wrapping allocates.
    if (!st.events.empty()) {
        anim_detail::ForEachEventInWindow(
            st.events, st.length, st.loop, from, to, includeStart, [&](const AnimationEvent& e) {
                GameObject* go = owner.Get();
                // Once a handler has destroyed the animator or changed the state, the remaining
                // events of this window are dropped.
                if (!go || !self || state_ != stateAtStart) return;
                if (!anim_detail::DispatchAnimationEvent(*go, e)) {
                    Debug::LogWarning(fmt::format("Animation event '{}' on '{}' has no receiver",
                                                  e.functionName, go->name()));
                }
            });
    }
    // The references come first: members may be read only while this object still exists. A state
    // or controller changed by a handler leaves transitions to the next update.
    if (!owner || !self || controller_ != keep || state_ != stateAtStart) return;

    // One transition per update: any-state ones first, then those of the current state.
    for (int pass = 0; pass < 2; ++pass) {
        // List order is priority within a pass: the first transition that passes is taken.
        for (const auto& t : ctl.transitions) {
            bool any = t.from.empty();
            if ((pass == 0) != any) continue;
            if (!any && ctl.FindState(t.from) != state_) continue;
            int32_t target = ctl.FindState(t.to);
            // Otherwise an any-state transition whose condition stays true would restart its own
            // state on every update.
            if (any && target == state_ && !t.canTransitionToSelf) continue;
            if (!ConditionsHold(t)) continue;
            ConsumeTriggers(t);
            Enter(target, 0);
            return;
        }
    }
}

void Animator::OnEnable() {
    World::Get().GetSystem<AnimationSystem>().Add(this);
}

void Animator::OnDisable() {
    if (World* w = World::Current()) {
        if (auto* s = w->FindSystem<AnimationSystem>()) s->Remove(this);
    }
}

// ---------------------------------------------------------------- system

void AnimationSystem::Add(Animator* a) {
    Ref<Animator> r(a);
    // One entry per animator, since a second would advance it twice in a frame.
    if (std::find(animators_.begin(), animators_.end(), r) == animators_.end())
        animators_.push_back(r);
}
void AnimationSystem::Remove(Animator* a) {
    std::erase(animators_, Ref<Animator>(a));
}
void AnimationSystem::Add(Animation* a) {
    Ref<Animation> r(a);
    if (std::find(animations_.begin(), animations_.end(), r) == animations_.end())
        animations_.push_back(r);
}
void AnimationSystem::Remove(Animation* a) {
    std::erase(animations_, Ref<Animation>(a));
}

void AnimationSystem::OnAfterRoutines() {
    float dt = Time::deltaTime();
    std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
    std::erase_if(animations_, [](const Ref<Animation>& r) { return !r; });
    // Snapshots: event handlers may enable, disable or destroy animators. The buffers are kept
    // so that a steady frame allocates nothing.
    animatorSnapshot_.assign(animators_.begin(), animators_.end());
    // Each is tested at its turn, as an earlier animator's events may have disabled or destroyed
    // it. An animator added meanwhile waits for the next frame.
    for (auto& r : animatorSnapshot_) {
        Animator* a = r.Get();
        if (a && a->isActiveAndEnabled()) a->Advance(dt);
    }
    animatorSnapshot_.clear();
    // Taken after the animators have run, so a legacy Animation enabled by one of their events is
    // already stepped in this frame.
    animationSnapshot_.assign(animations_.begin(), animations_.end());
    for (auto& r : animationSnapshot_) {
        Animation* a = r.Get();
        if (a && a->isActiveAndEnabled()) a->Advance(dt);
    }
    animationSnapshot_.clear();
}

}  // namespace engine
