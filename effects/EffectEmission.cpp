/*
 * Starts and stops the particles and trail of one object. The free functions search for the
 * components at each call, while ObjectEmission goes through Look, which keeps the last result;
 * both end in the same two helpers, which accept null for either component.
 */
#include "effects/EffectEmission.h"

#include "engine/render/ParticleSystem.h"
#include "engine/render/TrailRenderer.h"

namespace EffectControl {

namespace {
void Start(engine::ParticleSystem* particles, engine::TrailRenderer* trail) {
    if (particles) particles->Play(true);
    if (trail) trail->emitting = true;
}

void Stop(engine::ParticleSystem* particles, engine::TrailRenderer* trail) {
    if (particles) particles->Stop(true, engine::ParticleSystemStopBehavior::StopEmitting);
    if (trail) {
        trail->emitting = false;
        trail->Clear();
    }
}
}  // namespace

void StartObjectEmission(engine::GameObject& object) {
    Start(object.GetComponent<engine::ParticleSystem>(),
          object.GetComponent<engine::TrailRenderer>());
}

void StopObjectEmission(engine::GameObject& object) {
    Stop(object.GetComponent<engine::ParticleSystem>(),
         object.GetComponent<engine::TrailRenderer>());
}

const ObjectEmission::Known& ObjectEmission::Look(engine::GameObject& object) {
    const auto& list = object.components();
    // Every object has its Transform, so the list is never empty.
    const int32_t lastId = list.back()->GetInstanceID();
    // With 3 components kept and a last number of 57, an append makes the count 4, and removing
    // one then adding another keeps 3 but changes the last number. Either difference forces a new
    // search.
    if (known_.object != &object || known_.count != list.size() || known_.lastId != lastId) {
        known_ = {&object, list.size(), lastId, object.GetComponent<engine::ParticleSystem>(),
                  object.GetComponent<engine::TrailRenderer>()};
    }
    return known_;
}

void ObjectEmission::Start(engine::GameObject& object) {
    const Known& k = Look(object);
    // Qualified, because the member of the same name would hide the helper.
    EffectControl::Start(k.particles, k.trail);
}

void ObjectEmission::Stop(engine::GameObject& object) {
    const Known& k = Look(object);
    EffectControl::Stop(k.particles, k.trail);
}

}  // namespace EffectControl
