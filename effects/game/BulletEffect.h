#pragma once
// The body of a bullet: starts its fire effect when it starts and, at the bullet's hit, its hit
// effect on the aim point of the bullet's target; both take the body's two colours.
#include <string>

#include "effects/game/EnergyWeaponEffect.h"

class BulletEffect : public EnergyWeaponEffect {
public:
    void Initialize(EffectControl::EffectArgs args) override;
    void Play() override;
    void Modify(EffectControl::EffectArgs args) override;

    std::string fireEffect;  // library name started on the bullet
    std::string hitEffect;   // library name started on the struck character's aim point
};
