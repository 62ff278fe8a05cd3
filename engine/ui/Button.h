#pragma once
// A clickable control: runs its onClick listeners on a click while interactable. Hits come from a
// graphic on the same object (UI) or from a collider (through a pointer ray caster).
#include "engine/ui/Events.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Button : public Component, public IEventSystemHandler {
public:
    using ButtonClickedEvent = UIEvent<>;

    bool interactable = true;
    Ref<Graphic> targetGraphic;
    ButtonClickedEvent onClick;

    // Clicks as a pointer would (only when interactable, enabled and active).
    void Press();

    bool HandlesEvent(EventTriggerType type) const override;
    void OnEvent(EventTriggerType type, BaseEventData& data) override;
};

}  // namespace engine
