/*
 * Turns a call to show or hide a panel into a broadcast on the event bus. The bus is looked up
 * through the component registry on each call, so nothing here holds a pointer that could go
 * stale. With no registry or no bus the request is dropped and the callback goes nowhere.
 */
#include "framework/ViewComponent.h"

#include "framework/ComponentManager.h"
#include "framework/EventComponent.h"

namespace gk {

const char* PanelHierarchyName(PanelHierarchy layer) {
    switch (layer) {
        case PanelHierarchy::Bottom:
            return "Bottom";
        case PanelHierarchy::View:
            return "View";
        case PanelHierarchy::Dialog:
            return "Dialog";
        case PanelHierarchy::Tip:
            return "Tip";
        case PanelHierarchy::Top:
            return "Top";
    }
    return "unknown";
}

namespace {
IEventComponent* Bus() {
    ComponentManager* registry = ComponentManager::Instance();
    return registry ? registry->GetGKComponent<IEventComponent>() : nullptr;
}
}  // namespace

void ViewComponent::ShowUI(const std::string& path, PanelHierarchy layer, EventCallback<> callback,
                           int32_t sortId) {
    if (IEventComponent* bus = Bus()) {
        // The type list is spelled out so the payload has the parameter types of UIRoot::ShowUI,
        // in the same order.
        bus->Broadcast<std::string, PanelHierarchy, EventCallback<>, int32_t>(
            CustomEventType::ShowUI, path, layer, callback, sortId);
    }
}

void ViewComponent::HideUI(const std::string& path, EventCallback<> callback) {
    if (IEventComponent* bus = Bus()) {
        bus->Broadcast<std::string, EventCallback<>>(CustomEventType::HideUI, path, callback);
    }
}

}  // namespace gk
