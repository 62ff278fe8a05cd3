#pragma once
// Binds pointer events to any scene object, 3D ones included (a box collider and a button are
// added for the hit test), and, placed in a scene, makes sure pointer events can be dispatched.
#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/ui/Events.h"

class EventUtil : public engine::Behaviour {
public:
    using PointerCallback = std::function<void(engine::BaseEventData&)>;

    // Adds a physics ray caster here, an event system and its stand-alone input module, each only
    // when there is none.
    void Start() override;

    // Makes the object clickable with this click entry as its only one.
    static void AddClickEvent(engine::GameObject* itemObject, PointerCallback callback);
    // As AddClickEvent, for the pointer-enter kind.
    static void AddPointerEnterEvent(engine::GameObject* itemObject, PointerCallback callback);
    // Appends an entry of the given kind; earlier entries stay.
    static void AddPointeTriggerEvent(engine::GameObject* itemObject, PointerCallback callback,
                                      engine::EventTriggerType eventTriggerType);
    // Removes every entry of the object's trigger list, if it has one.
    static void ClearPointerTriggerEvent(engine::GameObject* itemObject);
};
