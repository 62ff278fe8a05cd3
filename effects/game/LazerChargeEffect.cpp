/*
 * Maps the seconds since the start to a fraction f and rewrites the particle sizes and radii from
 * it on each update. Any of the particle systems may be missing, and f still advances.
 */
#include "effects/game/LazerChargeEffect.h"

#include <any>

#include "engine/core/Time.h"

void LazerChargeEffect::Initialize(EffectControl::EffectArgs args) {
    // A float argument is the charge already gathered, in seconds (a charge shown late in its
    // hold); anything else starts it empty.
    const float* gathered = std::any_cast<float>(&args.customArg);
    // Copied out before args is moved into the base call below. A negative charge counts as 0.
    const float start = gathered && *gathered > 0 ? *gathered : 0;
    EnergyWeaponEffect::Initialize(std::move(args));
    timer_ = start;
    full_ = false;
    if (engine::ParticleSystem* r = full.Get()) r->emission.enabled = false;
}

void LazerChargeEffect::EffectUpdate() {
    EffectGeneric::EffectUpdate();
    const float f = maxTime > 0 ? engine::Mathf::Clamp01(timer_ / maxTime) : 1.0f;
    if (engine::ParticleSystem* b = ball1.Get()) {
        b->main.startSize = engine::MinMaxCurve((f * 0.6f) * 0.9f, f * 0.6f);
    }
    if (engine::ParticleSystem* b = ball2.Get()) {
        b->main.startSize = engine::MinMaxCurve((f * 1.3f) * 0.9f, f * 1.3f);
    }
    if (engine::ParticleSystem* l = line1.Get()) l->shape.radius = f * 0.4f;
    if (engine::ParticleSystem* l = line2.Get()) l->shape.radius = f * 0.65f;
    // full_ latches, so the flash comes once per start: with maxTime 2 and a start of 1.5, f opens
    // at 0.75 and fills half a second later.
    if (f >= 1 && !full_ && !finished) {
        full_ = true;
        if (engine::ParticleSystem* r = full.Get()) {
            r->emission.enabled = true;
            r->Emit(fullFlash);
        }
    }
    timer_ += engine::Time::deltaTime();
}
