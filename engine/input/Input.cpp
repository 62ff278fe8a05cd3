/*
 * Turns raw pointer events from the polled sources into one frame's buttons, touches, pointer
 * position and scroll. A sample first drops the previous frame's edges and ended touches, then
 * applies held-over events ahead of newly polled ones. An event that would hide an earlier change
 * of the same frame goes into the carry list, and the rest of the frame's events queue behind it
 * for the next sample. The static calls at the end read the current world's system and give
 * neutral answers when there is none.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

const char* TouchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began:
            return "Began";
        case TouchPhase::Moved:
            return "Moved";
        case TouchPhase::Stationary:
            return "Stationary";
        case TouchPhase::Ended:
            return "Ended";
        case TouchPhase::Canceled:
            return "Canceled";
    }
    // Reached only by a value cast from outside the enum.
    return "Began";
}

// Appends, because the list may already hold held-over events and those of earlier sources.
void ScriptedInputSource::Poll(std::vector<InputEvent>& out) {
    out.insert(out.end(), queued_.begin(), queued_.end());
    queued_.clear();
}

// Null is dropped here, so Sample can call each source without a check.
void InputSystem::AddSource(std::shared_ptr<IInputSource> source) {
    if (source) sources_.push_back(std::move(source));
}

void InputSystem::RemoveSource(const std::shared_ptr<IInputSource>& source) {
    std::erase(sources_, source);
}

// The pointer position survives. A finger still down is forgotten, so its later moves and end find
// no touch and do nothing until it begins again.
void InputSystem::Reset() {
    events_.clear();
    carried_.clear();
    touches_.clear();
    for (auto& b : buttons_) b = {};
    primaryFinger_ = -1;
    scroll_ = {0, 0};
}

void InputSystem::OnSampleInput() {
    Sample(world_.time().unscaledDeltaTime);
}

void InputSystem::Sample(float deltaTime) {
    // Only the edges last one frame; pressed carries over until a release is applied.
    for (auto& b : buttons_) b.down = b.up = false;
    scroll_ = {0, 0};
    // Touches that ended last frame are gone; the rest stand still until they move.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
        t.deltaTime = deltaTime;
    }

    events_.swap(carried_);
    carried_.clear();
    // Marks where the new events start: held-over ones were already limited and shown to the
    // watcher in an earlier sample, and showing them again would double them in a recording.
    const size_t heldOver = events_.size();
    for (auto& s : sources_) s->Poll(events_);
    // Before the watcher, so that a recorded run holds what the run itself took.
    for (size_t i = heldOver; i < events_.size(); ++i) KeepInReach(events_[i]);
    if (watcher_) {
        for (size_t i = heldOver; i < events_.size(); ++i) watcher_(events_[i]);
    }
    // Held-over events go straight into the emptied list: both lists keep their room.
    for (const InputEvent& e : events_) Apply(e, carried_, deltaTime);
    events_.clear();
}

void InputSystem::KeepInReach(InputEvent& e) const {
    const bool step = e.kind == InputEvent::Kind::Scroll;
    auto keep = [](float value, float fallback) {
        // Tested before the clamp, since comparisons with NaN are false and clamp would hand it
        // back unchanged.
        if (!std::isfinite(value)) return fallback;
        return std::clamp(value, -kPointerReach, kPointerReach);
    };
    // A scroll step that is not finite is no step; a position, where the pointer already is.
    e.position.x = keep(e.position.x, step ? 0.0f : mouse_.x);
    e.position.y = keep(e.position.y, step ? 0.0f : mouse_.y);
}

// Example: press, release and move arrive together. The press applies, the release is carried and
// the move waits behind it; the next sample applies release, then move.
void InputSystem::Apply(const InputEvent& e, std::vector<InputEvent>& carry, float deltaTime) {
    // Once an event is held over, everything after it waits too, so order is kept.
    if (!carry.empty()) {
        carry.push_back(e);
        return;
    }
    auto mouseDown = [&](int32_t button, Vector2 p) {
        // Set before the range check, so a press of an untracked button still moves the pointer.
        mouse_ = p;
        if (button < 0 || button >= kButtons) return;
        Button& b = buttons_[button];
        if (b.pressed) return;
        if (b.up) {  // released this frame: the new press waits for the next one
            // Carried as a mouse press even when a touch caused it: that touch is already listed,
            // so a repeated TouchBegin would be ignored and the press lost.
            carry.push_back({InputEvent::Kind::MouseDown, button, p});
            return;
        }
        b.pressed = b.down = true;
    };
    auto mouseUp = [&](int32_t button) {
        if (button < 0 || button >= kButtons) return;
        Button& b = buttons_[button];
        // A release without a press makes no up edge.
        if (!b.pressed) return;
        if (b.down) {  // pressed this frame: release next frame
            carry.push_back({InputEvent::Kind::MouseUp, button, mouse_});
            return;
        }
        b.pressed = false;
        b.up = true;
    };
    auto find = [&](int32_t finger) {
        return std::find_if(touches_.begin(), touches_.end(),
                            [&](const Touch& t) { return t.fingerId == finger; });
    };

    switch (e.kind) {
        case InputEvent::Kind::MouseMove:
            mouse_ = e.position;
            break;
        case InputEvent::Kind::MouseDown:
            mouseDown(e.id, e.position);
            break;
        case InputEvent::Kind::MouseUp:
            mouseUp(e.id);
            break;
        case InputEvent::Kind::Scroll:
            // Steps within a frame add up: (0, 1) and (0, 2) give (0, 3).
            scroll_ += e.position;
            break;
        case InputEvent::Kind::TouchBegin: {
            auto it = find(e.id);
            // A repeated begin for a finger still down is ignored. One that lifted this frame
            // waits until the next sample has erased its old entry, so a finger id is listed once.
            if (it != touches_.end()) {
                if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) {
                    carry.push_back(e);  // the same finger lifted this frame
                }
                break;
            }
            Touch t;
            t.fingerId = e.id;
            t.position = e.position;
            t.deltaTime = deltaTime;
            t.phase = TouchPhase::Began;
            touches_.push_back(t);
            // Only a finger that begins while none leads takes the pointer. If fingers 4 and 7 are
            // down and 4 lifts, 7 does not take over; the next finger to begin does.
            if (primaryFinger_ < 0) {
                primaryFinger_ = e.id;
                mouseDown(0, e.position);
            }
            break;
        }
        case InputEvent::Kind::TouchMove: {
            auto it = find(e.id);
            if (it == touches_.end()) break;
            if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) break;
            // Must run before position is overwritten. Moves from x 10 to 14 to 20 in one frame
            // add 4 and 6, giving a delta of 10.
            it->deltaPosition += e.position - it->position;
            it->position = e.position;
            // Began is kept through moves, since the end case below relies on it to hold back a
            // lift in the same frame.
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
            if (e.id == primaryFinger_) mouse_ = e.position;
            break;
        }
        case InputEvent::Kind::TouchEnd:
        case InputEvent::Kind::TouchCancel: {
            auto it = find(e.id);
            if (it == touches_.end()) break;
            if (it->phase == TouchPhase::Began) {  // began this frame: end next frame
                carry.push_back(e);
                break;
            }
            it->phase =
                e.kind == InputEvent::Kind::TouchEnd ? TouchPhase::Ended : TouchPhase::Canceled;
            // A cancelled touch releases button 0 just as a lifted one does.
            if (e.id == primaryFinger_) {
                primaryFinger_ = -1;
                mouseUp(0);
            }
            break;
        }
    }
}

bool InputSystem::GetMouseButtonDown(int32_t button) const {
    return button >= 0 && button < kButtons && buttons_[button].down;
}
bool InputSystem::GetMouseButton(int32_t button) const {
    return button >= 0 && button < kButtons && buttons_[button].pressed;
}
bool InputSystem::GetMouseButtonUp(int32_t button) const {
    return button >= 0 && button < kButtons && buttons_[button].up;
}

namespace {
InputSystem* Current() {
    World* w = World::Current();
    return w ? w->FindSystem<InputSystem>() : nullptr;
}
// Touches are returned by reference, so the empty answer needs an object that outlives the call.
const std::vector<Touch> kNoTouches;
}  // namespace

bool Input::GetMouseButtonDown(int32_t button) {
    auto* in = Current();
    return in && in->GetMouseButtonDown(button);
}
bool Input::GetMouseButton(int32_t button) {
    auto* in = Current();
    return in && in->GetMouseButton(button);
}
bool Input::GetMouseButtonUp(int32_t button) {
    auto* in = Current();
    return in && in->GetMouseButtonUp(button);
}
Vector3 Input::mousePosition() {
    auto* in = Current();
    return in ? in->mousePosition() : Vector3{0, 0, 0};
}
Vector2 Input::mouseScrollDelta() {
    auto* in = Current();
    return in ? in->mouseScrollDelta() : Vector2{0, 0};
}
int32_t Input::touchCount() {
    auto* in = Current();
    return in ? static_cast<int32_t>(in->touches().size()) : 0;
}
// Without a world the list is empty, so any index throws.
Touch Input::GetTouch(int32_t index) {
    const auto& t = touches();
    if (index < 0 || index >= static_cast<int32_t>(t.size())) {
        throw std::out_of_range(
            fmt::format("Input.GetTouch: index {} out of {} touches", index, t.size()));
    }
    return t[static_cast<size_t>(index)];
}
// With a system present this is its live list, which the next sample changes; copy it to keep a
// frame's touches.
const std::vector<Touch>& Input::touches() {
    auto* in = Current();
    return in ? in->touches() : kNoTouches;
}
bool Input::touchSupported() {
    return true;
}

}  // namespace engine
