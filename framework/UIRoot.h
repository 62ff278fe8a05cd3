#pragma once
// The UI root: owns one container per panel layer and creates, reuses, shows and hides panels
// when the panel service asks over the event bus. Panels of the View layer are kept by path and
// reused; every other layer gets a new copy per request.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "framework/EventCallback.h"
#include "framework/ViewComponent.h"

namespace gk {

class EventComponent;

class UIRoot : public engine::Behaviour {
public:
    // The layer containers, indexed by PanelHierarchy value; set by the scene.
    std::vector<engine::Ref<engine::GameObject>> uiList;
    ViewComponent* viewComponent = nullptr;    // a registry service, not a scene object
    EventComponent* eventComponent = nullptr;  // likewise
    std::map<std::string, engine::Ref<engine::GameObject>> uiMaps;

    // A ready UI root for a scene: a screen-space canvas named `name` holding one full-screen
    // container per layer, in PanelHierarchy order, each named after its layer.
    static UIRoot* Create(std::string name = "UIRoot");

    UIRoot() = default;
    // Registration with the bus and the panel map are run-time state.
    UIRoot(const UIRoot& other) : engine::Behaviour(other), uiList(other.uiList) {}

    void Awake() override;
    void OnDestroy() override;

private:
    void ShowUI(std::string path, PanelHierarchy layer, EventCallback<> callback, int32_t sortId);
    void HideUI(std::string path, EventCallback<> callback);
    bool registered_ = false;
};

}  // namespace gk
