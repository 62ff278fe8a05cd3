#pragma once
// Timed events of animator states and legacy clips, and the behaviours that answer them.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"

namespace engine {

struct AnimationEvent {
    std::string functionName;
    // Seconds into the state or clip, or a fraction of its length when `normalized` is set.
    float time = 0;
    bool normalized = false;
    float floatParameter = 0;
    int32_t intParameter = 0;
    std::string stringParameter;

    float SecondsIn(float length) const { return normalized ? time * length : time; }
};

// A behaviour that answers animation events by name. Handlers are registered at run time
// (usually in Awake) and capture the behaviour, so a copy starts without any and registers its
// own when it wakes.
class AnimationEventReceiver : public Behaviour {
public:
    AnimationEventReceiver() = default;
    AnimationEventReceiver(const AnimationEventReceiver& other) : Behaviour(other) {}

    bool HasAnimationEvent(std::string_view name) const;
    // Runs the handler registered under the event's name; false when there is none.
    bool ReceiveAnimationEvent(const AnimationEvent& event);

protected:
    // A later registration under the same name replaces the earlier one.
    void RegisterAnimationEvent(std::string name, std::function<void()> handler);
    void RegisterAnimationEventWithData(std::string name,
                                        std::function<void(const AnimationEvent&)> handler);
    void UnregisterAnimationEvent(std::string_view name);

private:
    std::vector<std::pair<std::string, std::function<void(const AnimationEvent&)>>> handlers_;
};

namespace anim_detail {
// Sends the event to every receiver on the object; false when none took it.
bool DispatchAnimationEvent(GameObject& object, const AnimationEvent& event);

// Calls `fire` for every event whose time lies in the window (from, to] of a state or clip that
// has been playing for `from` seconds (`to` > `from`); a looping one fires once per lap. With
// `includeStart`, an event exactly at `from` fires too (the first update after entering).
void ForEachEventInWindow(const std::vector<AnimationEvent>& events, float length, bool loop,
                          float from, float to, bool includeStart,
                          const std::function<void(const AnimationEvent&)>& fire);
}  // namespace anim_detail

}  // namespace engine
