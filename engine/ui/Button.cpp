/*
 * Routes pointer clicks and Submit events into Press(), which scripts can also call directly, so
 * both share one interactable check.
 */
#include "engine/ui/Button.h"

namespace engine {

void Button::Press() {
    if (interactable && isActiveAndEnabled()) onClick.Invoke();
}

bool Button::HandlesEvent(EventTriggerType type) const {
    switch (type) {
        // Enter, exit, down and up are claimed although OnEvent() ignores them, which makes the
        // button their handler.
        case EventTriggerType::PointerEnter:
        case EventTriggerType::PointerExit:
        case EventTriggerType::PointerDown:
        case EventTriggerType::PointerUp:
        case EventTriggerType::PointerClick:
        case EventTriggerType::Submit:
            return true;
        default:
            return false;
    }
}

void Button::OnEvent(EventTriggerType type, BaseEventData&) {
    if (type == EventTriggerType::PointerClick || type == EventTriggerType::Submit) Press();
}

}  // namespace engine
