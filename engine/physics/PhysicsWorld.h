#pragma once
// The per-world simulation, created on demand by the first collider, body or Physics call.
#include <cstdint>
#include <memory>

#include "engine/core/World.h"

namespace engine {

namespace physics_detail {
struct WorldImpl;
struct Access;
}  // namespace physics_detail

class PhysicsWorld final : public WorldSystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

    // One step of the fixed length, then the contact and trigger events it found.
    void OnFixedStep() override;
    // Takes a collider or body out of the simulation if it skipped OnDisable.
    void OnComponentDestroyed(Component* component) override;

    // Counts for diagnostics: colliders in the simulation, and contact pairs of the last step.
    int32_t colliderCount() const;
    int32_t contactPairCount() const;
    // Trigger spheres without a body whose layer meets at most kFewParts colliders of bodies
    // are paired by the engine itself, outside Bullet's broadphase; this counts them.
    static constexpr int32_t kFewParts = 16;
    int32_t enginePairedTriggerCount() const;
    // Dynamic bodies whose one solid sphere is paired by the engine, outside Bullet (a shot
    // moved by its behaviour, on a layer meeting only a few static or kinematic colliders).
    int32_t enginePairedBodyCount() const;

    // The current world's simulation, created on first use.
    static PhysicsWorld& Current();

private:
    friend struct physics_detail::Access;  // the engine's colliders, bodies and queries
    physics_detail::WorldImpl& impl() noexcept { return *impl_; }

    std::unique_ptr<physics_detail::WorldImpl> impl_;
};

}  // namespace engine
