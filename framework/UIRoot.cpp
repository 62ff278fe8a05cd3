/*
 * Builds the UI root with one container per layer, then shows and hides panels in answer to
 * events. Create must fill uiList before a new panel can be shown, and Awake joins the event bus
 * that OnDestroy leaves. ShowUI obtains a template from the ResourceManager, copies it into the
 * layer's container and records View panels in uiMaps. HideUI finds panels through that same
 * record.
 */
#include "framework/UIRoot.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "framework/ComponentManager.h"
#include "framework/EventComponent.h"
#include "framework/ResourceManager.h"

namespace gk {

UIRoot* UIRoot::Create(std::string name) {
    engine::GameObject* root = engine::CreateUIObject(std::move(name));
    root->AddComponent<engine::Canvas>();
    std::vector<engine::Ref<engine::GameObject>> containers;
    // Creates the containers in enum order, because ShowUI uses the layer's numeric value as the
    // index into uiList.
    for (int32_t i = 0; i <= static_cast<int32_t>(PanelHierarchy::Top); ++i) {
        engine::GameObject* layer = engine::CreateUIObject(
            PanelHierarchyName(static_cast<PanelHierarchy>(i)), root->transform());
        auto* rect = layer->GetComponent<engine::RectTransform>();
        // Anchors at opposite corners with no extra size stretch the layer over its whole parent.
        rect->anchorMin = {0, 0};
        rect->anchorMax = {1, 1};
        rect->sizeDelta = {0, 0};
        containers.emplace_back(layer);
    }
    UIRoot* ui = root->AddComponent<UIRoot>();
    // Filling the list after the component is added is enough, since Awake does not read it.
    ui->uiList = std::move(containers);
    return ui;
}

void UIRoot::Awake() {
    uiMaps.clear();
    if (ComponentManager* registry = ComponentManager::Instance()) {
        // The casts give null when the registry holds another implementation; without an
        // EventComponent the root joins no bus, and ShowUI and HideUI can only be called directly.
        viewComponent = dynamic_cast<ViewComponent*>(registry->GetGKComponent<IGUIComponent>());
        eventComponent = dynamic_cast<EventComponent*>(registry->GetGKComponent<IEventComponent>());
    }
    if (eventComponent) {
        eventComponent->AddListener(
            CustomEventType::ShowUI,
            EventCallback<std::string, PanelHierarchy, EventCallback<>, int32_t>(this,
                                                                                 &UIRoot::ShowUI));
        eventComponent->AddListener(
            CustomEventType::HideUI,
            EventCallback<std::string, EventCallback<>>(this, &UIRoot::HideUI));
        // Tells OnDestroy that there are listeners to remove.
        registered_ = true;
    }
    engine::DontDestroyOnLoad(gameObject());
}

void UIRoot::OnDestroy() {
    if (!registered_) return;
    registered_ = false;
    // The bus ends with the registry; after that there is nothing to leave.
    ComponentManager* registry = ComponentManager::Instance();
    auto* bus = registry ? registry->GetGKComponent<IEventComponent>() : nullptr;
    // Leaves only the bus joined in Awake; a different one from a newer registry never had these
    // listeners.
    if (!bus || bus != eventComponent) return;
    // Built from the same object and member functions as in Awake, so a change to one registration
    // must be made in both places.
    bus->RemoveListener(CustomEventType::ShowUI,
                        EventCallback<std::string, PanelHierarchy, EventCallback<>, int32_t>(
                            this, &UIRoot::ShowUI));
    bus->RemoveListener(CustomEventType::HideUI,
                        EventCallback<std::string, EventCallback<>>(this, &UIRoot::HideUI));
}

void UIRoot::ShowUI(std::string path, PanelHierarchy layer, EventCallback<> callback,
                    int32_t /*sortId*/) {
    // Only View panels are reused, one per path. A request for another layer makes a new copy each
    // time.
    if (layer == PanelHierarchy::View) {
        auto it = uiMaps.find(path);
        // A recorded panel that has since been destroyed is made again below.
        if (it != uiMaps.end() && it->second) {
            it->second->SetActive(true);
            if (callback) callback();
            return;
        }
    }
    ResourceManager* resources = ResourceManager::Instance();
    if (!resources) {
        throw std::logic_error(fmt::format(
            "cannot show the panel '{}': the scene has no ResourceManager to load it", path));
    }
    engine::Ref<engine::GameObject> prefab = resources->GetUIPrefab(path);
    if (!prefab) {
        throw std::invalid_argument(fmt::format(
            "cannot show the panel '{}': there is no panel template under that path", path));
    }
    // Checked before the copy is made, so a failed request leaves no stray panel behind.
    auto index = static_cast<int32_t>(layer);
    // The sign is tested before the cast to size_t. With three containers, indexes 0 to 2 pass
    // while -1 and 3 are rejected, as is a container that has been destroyed.
    if (index < 0 || index >= static_cast<int32_t>(uiList.size()) ||
        !uiList[static_cast<size_t>(index)]) {
        throw std::out_of_range(fmt::format(
            "cannot show the panel '{}': the UI root has no container for layer {} (it has {})",
            path, index, uiList.size()));
    }
    engine::GameObject* panel = engine::Instantiate(prefab);
    panel->SetName(path);
    panel->SetLayer(engine::LayerMask::NameToLayer("UI"));
    panel->transform()->SetParent(uiList[static_cast<size_t>(index)]->transform(), true);
    // Position and scale are relative to the parent, so they are reset after the panel is
    // attached.
    panel->transform()->SetLocalPosition(engine::Vector3::zero);
    panel->transform()->SetLocalScale(engine::Vector3::one);
    panel->SetActive(true);
    // Also replaces the entry of a destroyed panel. Panels in other layers are not recorded, so
    // HideUI cannot find them.
    if (layer == PanelHierarchy::View) uiMaps[path] = panel;
    // Runs last, so the callback finds the panel active and, for a View panel, can already hide it
    // by path.
    if (callback) callback();
}

void UIRoot::HideUI(std::string path, EventCallback<> callback) {
    auto it = uiMaps.find(path);
    // A path never recorded is an error, whereas a recorded panel that has since been destroyed is
    // passed over below without running the callback.
    if (it == uiMaps.end()) {
        throw std::out_of_range(
            fmt::format("The given key '{}' was not present in the dictionary.", path));
    }
    engine::GameObject* panel = it->second.Get();
    if (!panel) return;
    panel->SetActive(false);
    if (callback) callback();
}

}  // namespace gk
