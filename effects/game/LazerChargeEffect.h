#pragma once
// The laser beam's charge: its balls and lines grow over maxTime seconds, and once it is full a
// look of its own shows that it is ready. A float custom argument starts it that many seconds
// grown.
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
    // Emits only while the charge is full, with a flash of `fullFlash` particles as it fills
    // (template; optional).
    engine::Ref<engine::ParticleSystem> full;
    int32_t fullFlash = 0;

    float timer() const noexcept { return timer_; }
    // The charge has reached its full size since its start.
    bool isFull() const noexcept { return full_; }

private:
    float timer_ = 0;
    bool full_ = false;
};
