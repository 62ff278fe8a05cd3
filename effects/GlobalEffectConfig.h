#pragma once
// The global effect colour set in the scene.
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class GlobalEffectConfig : public engine::Behaviour {
public:
    // The most recently enabled configuration, or null until one has been; never made on demand.
    // Disabling or destroying it does not unregister it: once destroyed, this answers a detached
    // copy of its settings (no scene object) until another configuration is enabled.
    static GlobalEffectConfig* Instance();

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

    engine::Color color_0 = engine::Color::white;

private:
    static engine::Ref<GlobalEffectConfig> instance_;
    static std::unique_ptr<GlobalEffectConfig> destroyed_;
};
