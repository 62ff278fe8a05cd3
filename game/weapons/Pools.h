#pragma once
// The reuse pools the bullet and prop managers keep: taken from the registry on creation and
// used only while the registry (which owns them) lives.
#include "framework/ComponentManager.h"
#include "framework/ReusePoolComponent.h"

namespace weapons_detail {

// The registry's reuse pools, or null when there is no registry.
inline gk::IReusePoolComponent* RegistryPool() {
    gk::ComponentManager* registry = gk::ComponentManager::Instance();
    return registry ? registry->GetGKComponent<gk::IReusePoolComponent>() : nullptr;
}

// `kept` while the registry lives; null once it has ended and freed its services.
inline gk::IReusePoolComponent* LivePool(gk::IReusePoolComponent* kept) {
    return gk::ComponentManager::applicationIsQuitting() ? nullptr : kept;
}

}  // namespace weapons_detail
