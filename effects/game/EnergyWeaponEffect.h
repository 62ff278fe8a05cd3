#pragma once
// Weapon effects tinted with two colours, which a request can pass in at start.
#include <vector>

#include "effects/EffectGeneric.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/ParticleSystem.h"

// The custom argument that carries the two colours, in EffectArgs::customArg either by value or
// as a pointer that outlives the request (the pointer fits the argument's own storage, so a
// request made every shot allocates nothing for it).
struct EnergyWeaponArgs {
    engine::Color color1;
    engine::Color color2;

    EnergyWeaponArgs(const engine::Color& color1_, const engine::Color& color2_)
        : color1(color1_), color2(color2_) {}
};

class EnergyWeaponEffect : public EffectControl::EffectGeneric {
public:
    // Colours of an EnergyWeaponArgs argument replace the current ones; any other argument
    // keeps them (a reused instance keeps the colours of its last start).
    void Initialize(EffectControl::EffectArgs args) override;

    engine::Color color1 = engine::Color::white;
    engine::Color color2 = engine::Color::white;
    std::vector<engine::Ref<engine::ParticleSystem>> color1Particle;
    std::vector<engine::Ref<engine::ParticleSystem>> color2Particle;
};
