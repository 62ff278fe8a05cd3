#pragma once
// The session's use of the registry's bus: the BossScene listeners of the enemy manager and the
// background, registered before their first frame and removed when they go.
#include "framework/EventCallback.h"

namespace gk {
class EventComponent;
}

namespace session {

// The registry's event bus, or null when there is no registry.
gk::EventComponent* RegistryBus();
// Registers `listener` for BossScene on `bus`; answers whether it did.
bool ListenToBossScene(gk::EventComponent* bus, const gk::EventCallback<bool>& listener);
// Removes `listener` from `bus`, unless the registry (and its bus) has gone in the meantime.
void LeaveBossScene(gk::EventComponent* bus, const gk::EventCallback<bool>& listener);

}  // namespace session
