#pragma once
// Starting and stopping what an effect object emits: its particle systems (children included)
// and its trail. Objects without either are skipped silently; both calls are safe to repeat.
#include <cstddef>
#include <cstdint>

#include "engine/core/GameObject.h"

namespace engine {
class ParticleSystem;
class TrailRenderer;
}  // namespace engine

namespace EffectControl {

void StartObjectEmission(engine::GameObject& object);
// Emitted particles live out their lifetime; the trail stops and its points are cleared.
void StopObjectEmission(engine::GameObject& object);

// The same two calls for one object that starts and stops many times (a pooled effect): its
// emitting components are looked up once and kept while its component list stands. Components
// are only ever appended, and every one gets a new instance number, so an unchanged length and
// last component mean an unchanged list; anything added or destroyed since sends the next call
// back to a search. A copy (an Instantiate) starts without a lookup of its own.
class ObjectEmission {
public:
    ObjectEmission() = default;
    ObjectEmission(const ObjectEmission&) noexcept {}
    ObjectEmission& operator=(const ObjectEmission&) noexcept {
        known_ = {};
        return *this;
    }

    void Start(engine::GameObject& object);
    void Stop(engine::GameObject& object);

private:
    struct Known {
        const engine::GameObject* object = nullptr;
        size_t count = 0;
        int32_t lastId = 0;
        engine::ParticleSystem* particles = nullptr;
        engine::TrailRenderer* trail = nullptr;
    };
    const Known& Look(engine::GameObject& object);
    Known known_;
};

}  // namespace EffectControl
