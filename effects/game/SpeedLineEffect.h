#pragma once
// Speed lines on the fighter: a running time fed into the effect's own material.
#include "effects/EffectGeneric.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

class SpeedLineEffect : public EffectControl::EffectGeneric {
public:
    void Initialize(EffectControl::EffectArgs args) override;
    void EffectUpdate() override;

    // The per-object copy taken at start, or null without a mesh renderer.
    engine::Material* mat() const;
    // Never reset: a reused instance continues from its previous value.
    float timer() const noexcept { return timer_; }

private:
    engine::Ref<engine::MeshRenderer> renderer_;
    float timer_ = 0;
};
