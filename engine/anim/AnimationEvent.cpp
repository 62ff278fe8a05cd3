/*
 * Finds the timed events that fall within one step and hands them to code registered by name.
 * ForEachEventInWindow selects events and calls the caller's callback, DispatchAnimationEvent
 * offers an event to the receivers on an object, and each receiver searches a flat list of
 * handlers. Registration keeps names unique, so a search can stop at the first match.
 */
#include "engine/anim/AnimationEvent.h"

#include <cmath>

namespace engine {

bool AnimationEventReceiver::HasAnimationEvent(std::string_view name) const {
    for (const auto& [n, h] : handlers_) {
        if (n == name) return true;
    }
    return false;
}

bool AnimationEventReceiver::ReceiveAnimationEvent(const AnimationEvent& event) {
    for (const auto& [n, h] : handlers_) {
        if (n == event.functionName) {
            auto handler = h;  // the handler may unregister itself
            handler(event);
            return true;
        }
    }
    return false;
}

void AnimationEventReceiver::RegisterAnimationEvent(std::string name,
                                                    std::function<void()> handler) {
    // Tested before wrapping: the lambda below is never empty, so the next method's own check
    // couldn't catch this.
    if (!handler) {
        Debug::LogWarning(fmt::format("Animation event '{}' registered without a handler", name));
        return;
    }
    RegisterAnimationEventWithData(std::move(name),
                                   [h = std::move(handler)](const AnimationEvent&) { h(); });
}

void AnimationEventReceiver::RegisterAnimationEventWithData(
    std::string name, std::function<void(const AnimationEvent&)> handler) {
    if (!handler) {
        Debug::LogWarning(fmt::format("Animation event '{}' registered without a handler", name));
        return;
    }
    for (auto& [n, h] : handlers_) {
        if (n == name) {
            h = std::move(handler);
            return;
        }
    }
    handlers_.emplace_back(std::move(name), std::move(handler));
}

void AnimationEventReceiver::UnregisterAnimationEvent(std::string_view name) {
    std::erase_if(handlers_, [&](const auto& p) { return p.first == name; });
}

namespace anim_detail {

bool DispatchAnimationEvent(GameObject& object, const AnimationEvent& event) {
    bool taken = false;
    // References are gathered first because a handler may destroy other receivers of the object.
    std::vector<Ref<AnimationEventReceiver>> receivers;
    for (auto* r : object.GetComponents<AnimationEventReceiver>()) receivers.emplace_back(r);
    for (auto& r : receivers) {
        // The call stands left of || so that later receivers still get an event already taken.
        if (AnimationEventReceiver* p = r.Get()) taken = p->ReceiveAnimationEvent(event) || taken;
    }
    return taken;
}

void ForEachEventInWindow(const std::vector<AnimationEvent>& events, float length, bool loop,
                          float from, float to, bool includeStart,
                          const std::function<void(const AnimationEvent&)>& fire) {
    if (events.empty() || to < from) return;
    // Frame times rarely add up exactly: an event a hair ahead of the clock fires now (and then
    // not again, as the next window starts just as far ahead).
    constexpr double kSlack = 1e-5;
    // Both ends shift by the same slack, so consecutive windows meet without gap or overlap: 0.5
    // to 0.6 becomes 0.50001 to 0.60001.
    const double lower = includeStart ? from - kSlack : from + kSlack;
    const double upper = to + kSlack;
    for (const AnimationEvent& e : events) {
        double at = e.SecondsIn(length);
        if (!loop || !(length > 0)) {
            if (at > lower && at <= upper) fire(e);
            continue;
        }
        // Example: length 1, event at 0.2, window 1.9 to 3.3. The first lap is floor(1.70001) + 1
        // = 2, so it fires at 2.2 and 3.2.
        if (at < 0 || at > length) continue;
        // Laps k with lower < at + k * length <= upper.
        for (double k = std::floor((lower - at) / length) + 1; at + k * length <= upper; k += 1) {
            // Rounding in the division could start one lap too early.
            if (at + k * length > lower) fire(e);
        }
    }
}

}  // namespace anim_detail
}  // namespace engine
