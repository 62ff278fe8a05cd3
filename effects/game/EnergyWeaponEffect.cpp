/*
 * Takes two colours from a request's custom argument, stores them and paints them onto the listed
 * particle systems before the base class initializes.
 */
#include "effects/game/EnergyWeaponEffect.h"

#include <any>

void EnergyWeaponEffect::Initialize(EffectControl::EffectArgs args) {
    // This form of any_cast gives null on a type mismatch instead of throwing.
    const EnergyWeaponArgs* colours = std::any_cast<EnergyWeaponArgs>(&args.customArg);
    if (const auto* pointed = std::any_cast<const EnergyWeaponArgs*>(&args.customArg)) {
        colours = *pointed;
    }
    if (colours) {
        color1 = colours->color1;
        color2 = colours->color2;
    }
    for (const auto& p : color1Particle) {
        if (engine::ParticleSystem* ps = p.Get())
            ps->main.startColor = engine::MinMaxGradient(color1);
    }
    for (const auto& p : color2Particle) {
        if (engine::ParticleSystem* ps = p.Get())
            ps->main.startColor = engine::MinMaxGradient(color2);
    }
    EffectGeneric::Initialize(std::move(args));
}
