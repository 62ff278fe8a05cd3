/*
 * Takes the renderer's own material at start and writes a growing time into it on each update that
 * has a Target.
 */
#include "effects/game/SpeedLineEffect.h"

#include "engine/core/Time.h"

void SpeedLineEffect::Initialize(EffectControl::EffectArgs args) {
    EffectGeneric::Initialize(std::move(args));
    renderer_ = engine::Ref<engine::MeshRenderer>(GetComponent<engine::MeshRenderer>());
    // The first access makes the renderer's own copy, so other speed lines are untouched.
    if (engine::MeshRenderer* r = renderer_.Get()) r->material();
}

engine::Material* SpeedLineEffect::mat() const {
    engine::MeshRenderer* r = renderer_.Get();
    // Resolved through the reference on each call, so no material pointer is kept past the
    // renderer's life.
    return r ? &r->material() : nullptr;
}

void SpeedLineEffect::EffectUpdate() {
    EffectGeneric::EffectUpdate();
    // Without a Target the clock stands still too.
    if (!Target) return;
    timer_ += engine::Time::deltaTime();
    if (engine::Material* m = mat()) {
        m->SetFloat("_TimeIn", timer_);
        m->SetFloat("_TransparentGlobal", 1);
        m->SetFloat("_DistortionGlobal", 1);
    }
}
