#include "effects/GlobalEffectConfig.h"

#include "engine/core/World.h"

engine::Ref<GlobalEffectConfig> GlobalEffectConfig::instance_;
std::unique_ptr<GlobalEffectConfig> GlobalEffectConfig::destroyed_;

GlobalEffectConfig* GlobalEffectConfig::Instance() {
    if (GlobalEffectConfig* live = instance_.Get()) return live;
    return destroyed_.get();
}

void GlobalEffectConfig::Awake() {
    engine::World::Get().OnEnd([] {
        instance_.Reset();
        destroyed_.reset();
    });
}

void GlobalEffectConfig::OnEnable() {
    instance_ = engine::Ref<GlobalEffectConfig>(this);
    destroyed_.reset();
}

// The object goes away with its scene object, its registration does not: keep what it held.
void GlobalEffectConfig::OnDestroy() {
    if (instance_.Get() != this) return;
    destroyed_ = std::make_unique<GlobalEffectConfig>(*this);
    instance_.Reset();
}
