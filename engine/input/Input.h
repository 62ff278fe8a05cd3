#pragma once
// Pointer state per frame: mouse buttons, pointer position and touches, fed by input sources.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class TouchPhase : int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
const char* TouchPhaseName(TouchPhase phase);

struct Touch {
    int32_t fingerId = 0;
    Vector2 position{0, 0};
    Vector2 deltaPosition{0, 0};
    float deltaTime = 0;
    int32_t tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

struct InputEvent {
    enum class Kind : int32_t {
        MouseMove,
        MouseDown,
        MouseUp,
        TouchBegin,
        TouchMove,
        TouchEnd,
        TouchCancel,
        Scroll,
    };
    Kind kind = Kind::MouseMove;
    int32_t id = 0;  // mouse button or finger id
    Vector2 position{0, 0};
};

class IInputSource {
public:
    virtual ~IInputSource() = default;
    // Appends the events that arrived since the last poll, oldest first.
    virtual void Poll(std::vector<InputEvent>& out) = 0;
};

// Events queued by tests, autoplay and replays; delivered at the next sample.
class ScriptedInputSource final : public IInputSource {
public:
    void Push(const InputEvent& e) { queued_.push_back(e); }
    void MoveTo(Vector2 p) { Push({InputEvent::Kind::MouseMove, 0, p}); }
    void Press(Vector2 p, int32_t button = 0) {
        MoveTo(p);
        Push({InputEvent::Kind::MouseDown, button, p});
    }
    void Release(int32_t button = 0) { Push({InputEvent::Kind::MouseUp, button, {}}); }
    void TouchBegin(int32_t finger, Vector2 p) { Push({InputEvent::Kind::TouchBegin, finger, p}); }
    void TouchMove(int32_t finger, Vector2 p) { Push({InputEvent::Kind::TouchMove, finger, p}); }
    void TouchEnd(int32_t finger) { Push({InputEvent::Kind::TouchEnd, finger, {}}); }
    void TouchCancel(int32_t finger) { Push({InputEvent::Kind::TouchCancel, finger, {}}); }
    void Poll(std::vector<InputEvent>& out) override;
    bool Empty() const { return queued_.empty(); }

private:
    std::vector<InputEvent> queued_;
};

// The world's input state. A press and its release never land in the same frame: a release that
// arrives in its press frame is held over to the next sample, so every press is seen.
class InputSystem {
public:
    static constexpr int32_t kButtons = 3;

    void AddSource(std::shared_ptr<IInputSource> source);
    void RemoveSource(const std::shared_ptr<IInputSource>& source);
    void Sample(float deltaTime);
    void Reset();

    bool GetMouseButtonDown(int32_t button) const;
    bool GetMouseButton(int32_t button) const;
    bool GetMouseButtonUp(int32_t button) const;
    Vector3 mousePosition() const { return {mouse_.x, mouse_.y, 0}; }
    Vector2 mouseScrollDelta() const { return scroll_; }
    const std::vector<Touch>& touches() const { return touches_; }
    // The finger whose touch drives mouse button 0, or -1.
    int32_t primaryFinger() const { return primaryFinger_; }

private:
    struct Button {
        bool pressed = false;
        bool down = false;
        bool up = false;
    };
    void Apply(const InputEvent& e, std::vector<InputEvent>& carry, float deltaTime);

    std::vector<std::shared_ptr<IInputSource>> sources_;
    std::vector<InputEvent> events_;
    std::vector<InputEvent> carried_;
    std::vector<Touch> touches_;
    Button buttons_[kButtons];
    Vector2 mouse_{0, 0};
    Vector2 scroll_{0, 0};
    int32_t primaryFinger_ = -1;
};

// Reads the current world's input state.
class Input {
public:
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static Vector3 mousePosition();
    static Vector2 mouseScrollDelta();
    static int32_t touchCount();
    // Raises std::out_of_range for a bad index.
    static Touch GetTouch(int32_t index);
    static const std::vector<Touch>& touches();
    static bool touchSupported();
};

}  // namespace engine
