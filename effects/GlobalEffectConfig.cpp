#include "effects/GlobalEffectConfig.h"

#include "engine/core/World.h"

engine::Ref<GlobalEffectConfig> GlobalEffectConfig::instance_;

void GlobalEffectConfig::Awake() {
    engine::World::Get().OnEnd([] { instance_.Reset(); });
}

// Disabling or destroying does not unregister: the last enabled one stays the instance.
void GlobalEffectConfig::OnEnable() {
    instance_ = engine::Ref<GlobalEffectConfig>(this);
}
