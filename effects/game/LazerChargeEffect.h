#pragma once
// The laser beam's charge: its balls and lines grow over maxTime seconds.
#include "effects/game/EnergyWeaponEffect.h"

class LazerChargeEffect : public EnergyWeaponEffect {
public:
    void Initialize(EffectControl::EffectArgs args) override;
    void EffectUpdate() override;

    engine::Ref<engine::ParticleSystem> ball1;  // start size up to 0.6
    engine::Ref<engine::ParticleSystem> ball2;  // start size up to 1.3
    engine::Ref<engine::ParticleSystem> line1;  // shape radius up to 0.4
    engine::Ref<engine::ParticleSystem> line2;  // shape radius up to 0.65
    // Seconds to full size. Not positive means there is nothing to grow through: full size.
    float maxTime = 1;

    float timer() const noexcept { return timer_; }

private:
    float timer_ = 0;
};
