#include "game/weapons/PropManager.h"

#include "engine/core/World.h"

namespace {
engine::Ref<PropManager> instance;
}

PropManager* PropManager::Instance() {
    return instance.Get();
}

void PropManager::Awake() {
    instance = engine::Ref<PropManager>(this);
    engine::World::Get().OnEnd([] { instance.Reset(); });
}

void PropManager::CreateProps() {}
void PropManager::ClearItem(engine::GameObject* obj) {
    (void)obj;
}
void PropManager::ClearAllProps() {}
