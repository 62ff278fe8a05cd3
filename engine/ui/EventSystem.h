#pragma once
// The event system: hit-tests pointers against UI graphics (top-most first) and then the pointer
// ray casters (3D objects), and dispatches enter, exit, down, up, click and drag events right
// after input is sampled — while a StandaloneInputModule is enabled on its object. Touches are
// pointers with their finger ids; without touches the mouse is pointer -1.
#include <map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/input/Input.h"
#include "engine/ui/Events.h"

namespace engine {

class Graphic;

// Finds 3D (or other non-UI) objects under a screen point.
class BaseRaycaster : public Component {
public:
    virtual bool Raycast(const Vector2& screenPoint, RaycastResult& result) = 0;
    void OnEnable() override;
    void OnDisable() override;
};

class StandaloneInputModule : public Component {};

class EventSystem : public Component {
public:
    EventSystem() = default;
    // Pointer state belongs to the running instance.
    EventSystem(const EventSystem& other)
        : Component(other), pixelDragThreshold(other.pixelDragThreshold) {}

    int32_t pixelDragThreshold = 10;

    // The most recently enabled event system on an active object, or null.
    static EventSystem* current();

    // Whether the pointer is over a UI graphic: -1 (or any negative id) is the mouse, other ids
    // are finger ids of this frame's touches (false when no such touch exists).
    bool IsPointerOverGameObject(int32_t pointerId = -1) const;
    // The top-most UI graphic under a screen point, or null.
    Graphic* RaycastUI(const Vector2& screenPoint) const;
    // UI first, then the nearest hit of the ray casters.
    RaycastResult RaycastAll(const Vector2& screenPoint) const;

    GameObject* currentSelectedGameObject() const { return selected_.Get(); }
    // Sends Deselect to the old object and Select to the new one.
    void SetSelectedGameObject(GameObject* selected);

    // One round of pointer dispatch (the UI system calls it after the input sample).
    void Process();

    void OnEnable() override;
    void OnDisable() override;

private:
    void ProcessPointer(const Ref<EventSystem>& self, PointerEventData& data,
                        const Vector2& position, bool pressed, bool released, bool isTouch);
    void Press(PointerEventData& data, GameObject* current);
    void Release(PointerEventData& data, GameObject* current);
    void Drag(PointerEventData& data, int32_t dragThreshold);
    // After a pointer's events: false (and the table emptied) when a handler switched this
    // system off meanwhile.
    bool Keep();
    void HandleEnterExit(PointerEventData& data, GameObject* entered);

    std::map<int32_t, PointerEventData> pointers_;
    std::vector<Touch> touchScratch_;
    // Lists of hover changes, borrowed by each pointer event and given back with their room: a
    // finger that taps and lifts every frame would otherwise allocate them every frame.
    std::vector<Ref<GameObject>> hoverScratch_;
    std::vector<Ref<GameObject>> chainScratch_;
    Ref<GameObject> selected_;
    bool processing_ = false;
    bool clearPending_ = false;
};

}  // namespace engine
