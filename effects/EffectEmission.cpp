#include "effects/EffectEmission.h"

#include "engine/render/ParticleSystem.h"
#include "engine/render/TrailRenderer.h"

namespace EffectControl {

void StartObjectEmission(engine::GameObject& object) {
    if (auto* particles = object.GetComponent<engine::ParticleSystem>()) particles->Play(true);
    if (auto* trail = object.GetComponent<engine::TrailRenderer>()) trail->emitting = true;
}

void StopObjectEmission(engine::GameObject& object) {
    if (auto* particles = object.GetComponent<engine::ParticleSystem>()) {
        particles->Stop(true, engine::ParticleSystemStopBehavior::StopEmitting);
    }
    if (auto* trail = object.GetComponent<engine::TrailRenderer>()) {
        trail->emitting = false;
        trail->Clear();
    }
}

}  // namespace EffectControl
