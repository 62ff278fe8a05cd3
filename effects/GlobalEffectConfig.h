#pragma once
// The global effect colour set in the scene.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class GlobalEffectConfig : public engine::Behaviour {
public:
    // The most recently enabled configuration, or null; never made on demand.
    static GlobalEffectConfig* Instance() { return instance_.Get(); }

    void Awake() override;
    void OnEnable() override;

    engine::Color color_0 = engine::Color::white;

private:
    static engine::Ref<GlobalEffectConfig> instance_;
};
