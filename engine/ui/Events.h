#pragma once
// Pointer events: their kinds and data, listener lists, and the interface of components that
// receive them.
#include <functional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

class EventSystem;

enum class EventTriggerType : int32_t {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};
const char* EventTriggerTypeName(EventTriggerType type);

// A list of callbacks. Listeners added with AddListener are run-time ones: they usually capture
// their own object, so a copy (Instantiate) does not take them. Persistent listeners are part of
// an authored set-up and copy along.
template <typename... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;
    UIEvent() = default;
    UIEvent(const UIEvent& other) : persistent_(other.persistent_) {}
    UIEvent& operator=(const UIEvent& other) {
        persistent_ = other.persistent_;
        runtime_.clear();
        return *this;
    }
    // Moves (a list growing, an entry being placed) keep every listener.
    UIEvent(UIEvent&&) noexcept = default;
    UIEvent& operator=(UIEvent&&) noexcept = default;

    void AddListener(Listener l) {
        if (l) runtime_.push_back(std::move(l));
    }
    void AddPersistentListener(Listener l) {
        if (l) persistent_.push_back(std::move(l));
    }
    // Removes the run-time listeners; persistent ones stay.
    void RemoveAllListeners() { runtime_.clear(); }
    size_t listenerCount() const { return persistent_.size() + runtime_.size(); }
    // Persistent listeners first, then run-time ones in the order they were added. Listeners
    // added while it runs wait for the next call.
    void Invoke(Args... args) const {
        for (auto& l : listeners()) l(args...);
    }
    std::vector<Listener> listeners() const {
        std::vector<Listener> all = persistent_;
        all.insert(all.end(), runtime_.begin(), runtime_.end());
        return all;
    }

private:
    std::vector<Listener> persistent_;
    std::vector<Listener> runtime_;
};

struct BaseEventData {
    virtual ~BaseEventData() = default;
    Ref<GameObject> selectedObject;
    bool used = false;
    void Use() { used = true; }
};

struct RaycastResult {
    Ref<GameObject> gameObject;
    float distance = 0;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPosition;
    bool isValid() const { return static_cast<bool>(gameObject); }
};

struct PointerEventData : BaseEventData {
    enum class InputButton : int32_t { Left = 0, Right = 1, Middle = 2 };

    int32_t pointerId = -1;  // the finger id of a touch; -1 for the mouse
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    InputButton button = InputButton::Left;
    Vector2 scrollDelta;
    Ref<GameObject> pointerEnter;     // the object the pointer is over
    Ref<GameObject> pointerPress;     // the object that received the press
    Ref<GameObject> rawPointerPress;  // the object under the press, handler or not
    Ref<GameObject> pointerDrag;
    Ref<GameObject> lastPress;  // the press before this one, for double clicks
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<GameObject>> hovered;
    int32_t clickCount = 0;
    float clickTime = 0;
    bool eligibleForClick = false;
    bool dragging = false;
};

// Implemented by components that receive pointer events. Only enabled components on active
// objects are asked.
class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
    virtual bool HandlesEvent(EventTriggerType type) const = 0;
    virtual void OnEvent(EventTriggerType type, BaseEventData& data) = 0;
};

class ExecuteEvents {
public:
    // Sends the event to every handler on the object; false when none takes it. A handler that
    // throws is logged and the others still run.
    static bool Execute(GameObject* target, EventTriggerType type, BaseEventData& data);
    // The first object from `root` upwards with a handler for the kind, or null.
    static GameObject* GetEventHandler(GameObject* root, EventTriggerType type);
    // Execute on GetEventHandler(root); answers the object that took it, or null.
    static GameObject* ExecuteHierarchy(GameObject* root, EventTriggerType type,
                                        BaseEventData& data);
    static bool CanHandle(GameObject* target, EventTriggerType type);
};

// Pointer-event entries on an object: each binds a kind to callbacks. It receives every kind, so
// it takes presses and clicks on its object even for kinds it has no entry for.
class EventTrigger : public Component, public IEventSystemHandler {
public:
    using TriggerEvent = UIEvent<BaseEventData&>;
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        TriggerEvent callback;
    };
    std::vector<Entry> triggers;

    // Adds an entry with one run-time listener.
    Entry& AddEntry(EventTriggerType type, std::function<void(BaseEventData&)> callback);

    bool HandlesEvent(EventTriggerType) const override { return true; }
    void OnEvent(EventTriggerType type, BaseEventData& data) override;
};

}  // namespace engine
