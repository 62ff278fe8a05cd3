#pragma once
// Pointer state per frame: mouse buttons, pointer position and touches, fed by input sources.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace engine {

// Where a touch is in its life this frame.
enum class TouchPhase : int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
const char* TouchPhaseName(TouchPhase phase);

// One finger on the screen this frame, in screen pixels.
struct Touch {
    int32_t fingerId = 0;
    Vector2 position{0, 0};
    Vector2 deltaPosition{0, 0};
    float deltaTime = 0;
    int32_t tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

// A raw pointer event from a source, before the frame's sample turns it into state.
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

// How far from the screen's origin a pointer position (or a scroll step) may lie, in pixels. The
// input keeps every event within it, and a position that is not finite takes the pointer's last
// one: gameplay then never meets an overflow or a NaN from a driver or a doctored replay, while
// every real screen, and drags well off it, fit with room to spare.
inline constexpr float kPointerReach = 1e8f;

// Where events come from: the window, a script, a replay.
class IInputSource {
public:
    virtual ~IInputSource() = default;
    // Appends the events that arrived since the last poll, oldest first.
    virtual void Poll(std::vector<InputEvent>& out) = 0;
};

// Events queued by tests, autoplay and replays; delivered at the next sample.
class ScriptedInputSource final : public IInputSource {
public:
    // Queue any event.
    void Push(const InputEvent& e) { queued_.push_back(e); }
    // Queue a pointer move; Press moves there first, then presses.
    void MoveTo(Vector2 p) { Push({InputEvent::Kind::MouseMove, 0, p}); }
    void Press(Vector2 p, int32_t button = 0) {
        MoveTo(p);
        Push({InputEvent::Kind::MouseDown, button, p});
    }
    void Release(int32_t button = 0) { Push({InputEvent::Kind::MouseUp, button, {}}); }
    // Queue one finger's touch events.
    void TouchBegin(int32_t finger, Vector2 p) { Push({InputEvent::Kind::TouchBegin, finger, p}); }
    void TouchMove(int32_t finger, Vector2 p) { Push({InputEvent::Kind::TouchMove, finger, p}); }
    void TouchEnd(int32_t finger) { Push({InputEvent::Kind::TouchEnd, finger, {}}); }
    void TouchCancel(int32_t finger) { Push({InputEvent::Kind::TouchCancel, finger, {}}); }
    void Poll(std::vector<InputEvent>& out) override;
    // True when every queued event has been delivered.
    bool Empty() const { return queued_.empty(); }

private:
    std::vector<InputEvent> queued_;
};

// The world's input state (World::GetSystem<InputSystem>()). A press and its release never land
// in the same frame: a release that arrives in its press frame is held over to the next sample,
// so every press is seen.
class InputSystem final : public WorldSystem {
public:
    static constexpr int32_t kButtons = 3;

    explicit InputSystem(World& world) : world_(world) {}
    // The world's input sample: Sample with the frame's unscaled time.
    void OnSampleInput() override;

    // Sources are polled in the order added, at every sample.
    void AddSource(std::shared_ptr<IInputSource> source);
    void RemoveSource(const std::shared_ptr<IInputSource>& source);
    // Shown every event as the sources deliver it, before any is held over, whichever source it
    // came from: fed back at the same frames, they replay the input exactly. One watcher at a
    // time; an empty function removes it.
    void SetWatcher(std::function<void(const InputEvent&)> watcher) {
        watcher_ = std::move(watcher);
    }
    // Polls the sources and builds the frame's state. Ended touches go at the next sample; the
    // others turn Stationary until they move.
    void Sample(float deltaTime);
    // Forget every button, touch and held-over event (the sources stay).
    void Reset();

    // The state answered all frame long, as the Input calls below give it.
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
    // Brings a source's event within kPointerReach, finite.
    void KeepInReach(InputEvent& e) const;

    World& world_;
    std::vector<std::shared_ptr<IInputSource>> sources_;
    std::function<void(const InputEvent&)> watcher_;
    std::vector<InputEvent> events_;
    std::vector<InputEvent> carried_;
    std::vector<Touch> touches_;
    Button buttons_[kButtons];
    Vector2 mouse_{0, 0};
    Vector2 scroll_{0, 0};
    int32_t primaryFinger_ = -1;
};

// Reads the current world's input state: what gameplay calls. The answers hold for the whole
// frame; without a world every button is up and there are no touches. Button 0 is the left
// button, and also the first finger down.
class Input {
public:
    // True in the frame the button went down.
    static bool GetMouseButtonDown(int32_t button);
    // True while the button is held, from its down frame to the frame before its up.
    static bool GetMouseButton(int32_t button);
    // True in the frame the button came up.
    static bool GetMouseButtonUp(int32_t button);
    // The pointer in screen pixels (z is 0); follows the first finger while it is down.
    static Vector3 mousePosition();
    // The scroll wheel's movement this frame.
    static Vector2 mouseScrollDelta();
    // The touches this frame, in the order their fingers went down.
    static int32_t touchCount();
    // Raises std::out_of_range for a bad index.
    static Touch GetTouch(int32_t index);
    static const std::vector<Touch>& touches();
    // Always true.
    static bool touchSupported();
};

}  // namespace engine
