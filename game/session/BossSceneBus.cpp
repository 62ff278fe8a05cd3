#include "game/session/BossSceneBus.h"

#include "framework/ComponentManager.h"
#include "framework/EventComponent.h"

namespace session {

gk::EventComponent* RegistryBus() {
    gk::ComponentManager* registry = gk::ComponentManager::Instance();
    if (!registry) return nullptr;
    return dynamic_cast<gk::EventComponent*>(registry->GetGKComponent<gk::IEventComponent>());
}

bool ListenToBossScene(gk::EventComponent* bus, const gk::EventCallback<bool>& listener) {
    if (!bus) return false;
    bus->AddListener(gk::CustomEventType::BossScene, listener);
    return true;
}

void LeaveBossScene(gk::EventComponent* bus, const gk::EventCallback<bool>& listener) {
    // The bus ends with the registry; after that there is nothing to leave.
    if (!bus || RegistryBus() != bus) return;
    try {
        bus->RemoveListener(gk::CustomEventType::BossScene, listener);
    } catch (const gk::EventException&) {
        // The entry is gone already.
    }
}

}  // namespace session
