/*
 * Attaches pointer callbacks to scene objects through one helper, Bind, which adds the components
 * an object lacks and then appends the callback. The public Add methods differ in the event kind
 * and in whether earlier entries survive. Start separately supplies what the scene needs to
 * dispatch those events.
 */
#include "game/hud/EventUtil.h"

#include <utility>

#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PhysicsRaycaster.h"

namespace {

using engine::EventTrigger;
using engine::EventTriggerType;

void Bind(engine::GameObject* itemObject, EventUtil::PointerCallback callback,
          EventTriggerType type, bool onlyEntry) {
    if (!itemObject) return;
    if (!itemObject->GetComponent<engine::BoxCollider>()) {
        itemObject->AddComponent<engine::BoxCollider>();
    }
    if (!itemObject->GetComponent<engine::Button>()) itemObject->AddComponent<engine::Button>();
    EventTrigger* trigger = itemObject->GetComponent<EventTrigger>();
    if (!trigger) trigger = itemObject->AddComponent<EventTrigger>();
    // This drops entries of other kinds too: adding a click after a pointer-enter leaves only the
    // click.
    if (onlyEntry) trigger->triggers.clear();
    trigger->AddEntry(type, std::move(callback));
}

}  // namespace

void EventUtil::Start() {
    engine::GameObject* self = gameObject();
    if (!self->GetComponent<engine::PhysicsRaycaster>()) {
        self->AddComponent<engine::PhysicsRaycaster>();
    }
    // One event system dispatches at a time, so a scene that has one keeps it.
    engine::EventSystem* system = engine::EventSystem::current();
    if (!system) system = self->AddComponent<engine::EventSystem>();
    // The input module belongs beside the event system, which may sit on another object than this
    // one.
    engine::GameObject* host = system->gameObject();
    if (!host->GetComponent<engine::StandaloneInputModule>()) {
        host->AddComponent<engine::StandaloneInputModule>();
    }
}

void EventUtil::AddClickEvent(engine::GameObject* itemObject, PointerCallback callback) {
    Bind(itemObject, std::move(callback), EventTriggerType::PointerClick, true);
}

void EventUtil::AddPointerEnterEvent(engine::GameObject* itemObject, PointerCallback callback) {
    Bind(itemObject, std::move(callback), EventTriggerType::PointerEnter, true);
}

void EventUtil::AddPointeTriggerEvent(engine::GameObject* itemObject, PointerCallback callback,
                                      EventTriggerType eventTriggerType) {
    Bind(itemObject, std::move(callback), eventTriggerType, false);
}

// Only the entries go; the trigger, collider and button that Bind added stay, so the object can be
// bound again.
void EventUtil::ClearPointerTriggerEvent(engine::GameObject* itemObject) {
    if (!itemObject) return;
    if (EventTrigger* trigger = itemObject->GetComponent<EventTrigger>()) trigger->triggers.clear();
}
