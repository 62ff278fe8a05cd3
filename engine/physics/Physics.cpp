/*
 * Gives gameplay code static access to the current world's physics, along with the accessors of
 * hits and collisions and the names of enums. Settings and queries fetch the WorldImpl behind
 * PhysicsWorld::Current() and hand the work to it. Settings with bad arguments are logged and
 * dropped before they reach it. The Ray overloads unpack into the origin and direction forms, and
 * Linecast turns a segment into a ray of limited length, so single-hit queries all end in CastRay.
 */
#include "engine/physics/Physics.h"

#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine {

using physics_detail::WorldImpl;

namespace {
// Looked up again for every call, so a change of current world takes effect at the next one. Do
// not keep the reference in a static.
WorldImpl& Impl() {
    return physics_detail::Access::Of(PhysicsWorld::Current());
}

// 32 layers, as many as an int32_t layerMask has bits.
bool ValidLayer(int32_t layer) {
    return layer >= 0 && layer <= 31;
}
}  // namespace

// Returns a string literal, so the caller never frees it. The switch has no default, which lets
// compilers warn when a new mode lacks a case; "?" is for values outside the enum.
const char* ForceModeName(ForceMode mode) {
    switch (mode) {
        case ForceMode::Force:
            return "Force";
        case ForceMode::Impulse:
            return "Impulse";
        case ForceMode::VelocityChange:
            return "VelocityChange";
        case ForceMode::Acceleration:
            return "Acceleration";
    }
    return "?";
}

const char* RigidbodyConstraintsName(RigidbodyConstraints c) {
    switch (c) {
        case RigidbodyConstraints::None:
            return "None";
        case RigidbodyConstraints::FreezePositionX:
            return "FreezePositionX";
        case RigidbodyConstraints::FreezePositionY:
            return "FreezePositionY";
        case RigidbodyConstraints::FreezePositionZ:
            return "FreezePositionZ";
        case RigidbodyConstraints::FreezeRotationX:
            return "FreezeRotationX";
        case RigidbodyConstraints::FreezeRotationY:
            return "FreezeRotationY";
        case RigidbodyConstraints::FreezeRotationZ:
            return "FreezeRotationZ";
        case RigidbodyConstraints::FreezePosition:
            return "FreezePosition";
        case RigidbodyConstraints::FreezeRotation:
            return "FreezeRotation";
        case RigidbodyConstraints::FreezeAll:
            return "FreezeAll";
    }
    // Whole values are compared, not single flags: FreezeAll has a name of its own, while a value
    // that matches no case ends here.
    return "Mixed";
}

const char* QueryTriggerInteractionName(QueryTriggerInteraction q) {
    switch (q) {
        case QueryTriggerInteraction::UseGlobal:
            return "UseGlobal";
        case QueryTriggerInteraction::Ignore:
            return "Ignore";
        case QueryTriggerInteraction::Collide:
            return "Collide";
    }
    return "?";
}

// ---------------------------------------------------------------- hits and contacts

Rigidbody* RaycastHit::rigidbody() const {
    // Looked up at the time of the call, so the answer follows later changes to the hierarchy or
    // to the body's registration.
    return collider ? collider->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
    if (!collider) return nullptr;
    // The body's transform wins over the collider's: a hit on a child collider of a compound body
    // gives the object that carries the Rigidbody.
    if (Rigidbody* rb = collider->attachedRigidbody()) return rb->transform();
    return collider->transform();
}

Collision::Collision(Collider* other, Rigidbody* otherBody)
    : collider_(other), rigidbody_(otherBody) {}

GameObject* Collision::gameObject() const {
    // The handle is resolved at every call, and the null check covers a collider that it can no
    // longer give.
    Collider* c = collider_.Get();
    return c ? c->gameObject() : nullptr;
}

// Gives the collider's own transform even when it belongs to a body, unlike RaycastHit::transform.
Transform* Collision::transform() const {
    Collider* c = collider_.Get();
    return c ? c->transform() : nullptr;
}

// The reference points into this Collision's contacts, so it must not outlive the Collision or a
// change to that list.
const ContactPoint& Collision::GetContact(int32_t index) const {
    // Tested while still signed, since the cast to size_t below would turn -1 into a huge index.
    // With no contacts every index throws, and the message reads "outside 0..-1".
    if (index < 0 || index >= contactCount()) {
        throw std::out_of_range(fmt::format("Collision.GetContact: index {} is outside 0..{}",
                                            index, contactCount() - 1));
    }
    return contacts[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- settings

Vector3 Physics::gravity() {
    return Impl().gravity;
}

void Physics::SetGravity(const Vector3& g) {
    // One NaN or infinite component rejects the whole vector, and the old gravity stays in force.
    if (!physics_detail::Finite(g)) {
        Debug::LogError(
            fmt::format("Physics.SetGravity: ({}, {}, {}) is not finite; ignored", g.x, g.y, g.z));
        return;
    }
    Impl().SetGravity(g);
}

bool Physics::queriesHitTriggers() {
    return Impl().queriesHitTriggers;
}
// Stored in the current world's WorldImpl, so it does not carry over to another world.
void Physics::SetQueriesHitTriggers(bool hit) {
    Impl().queriesHitTriggers = hit;
}

void Physics::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore) {
    // One bad layer is enough to drop the call; neither layer's setting changes.
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) {
        Debug::LogError(
            fmt::format("Physics.IgnoreLayerCollision: layers {} and {} must be between 0 and 31",
                        layer1, layer2));
        return;
    }
    Impl().IgnoreLayerCollision(layer1, layer2, ignore);
}

bool Physics::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) {
        Debug::LogError(fmt::format(
            "Physics.GetIgnoreLayerCollision: layers {} and {} must be between 0 and 31", layer1,
            layer2));
        // The same answer as for a pair that does collide; only the log tells a bad layer from
        // that.
        return false;
    }
    return Impl().GetIgnoreLayerCollision(layer1, layer2);
}

void Physics::SyncTransforms() {
    Impl().Sync(false);
}

// ---------------------------------------------------------------- queries

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                      int32_t layerMask, QueryTriggerInteraction triggers) {
    // CastRay fills in a hit in any case; this form drops it and keeps the yes or no.
    RaycastHit hit;
    return Impl().CastRay(origin, direction, maxDistance, layerMask, triggers, "Raycast", nullptr,
                          &hit);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance, int32_t layerMask, QueryTriggerInteraction triggers) {
    hit = RaycastHit{};
    if (Impl().CastRay(origin, direction, maxDistance, layerMask, triggers, "Raycast", nullptr,
                       &hit))
        return true;
    // Cleared again after a miss, so the caller sees an empty hit whatever CastRay left in it.
    hit = RaycastHit{};
    return false;
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance, int32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    return Impl().RaycastAll(origin, direction, maxDistance, layerMask, triggers, "RaycastAll");
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask,
                                            QueryTriggerInteraction triggers) {
    return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, int32_t layerMask,
                       QueryTriggerInteraction triggers) {
    // Shares the checks of the full form, so both agree on short and non-finite segments.
    RaycastHit hit;
    return Linecast(start, end, hit, layerMask, triggers);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int32_t layerMask,
                       QueryTriggerInteraction triggers) {
    hit = RaycastHit{};
    // Tested before the subtraction, so the log can show the two ends as the caller gave them. hit
    // is already empty at this point.
    if (!physics_detail::Finite(start) || !physics_detail::Finite(end)) {
        Debug::LogError(fmt::format(
            "Physics.Linecast: the segment ({}, {}, {}) to ({}, {}, {}) is not finite; no hit",
            start.x, start.y, start.z, end.x, end.y, end.z));
        return false;
    }
    // From (0, 0, 0) to (0, 3, 4) the length is 5 and the direction (0, 0.6, 0.8). The length also
    // serves as the maximum distance, so nothing past end is reported and hit.distance is measured
    // from start.
    Vector3 d = end - start;
    float len = d.magnitude();
    // Standing still is a normal case for sweeps: nothing crossed, nothing to say.
    if (!(len > 1e-6f)) return false;
    // Dividing by len is possible only after the length test above, which also turns away NaN
    // because it is written as a negated comparison.
    if (Impl().CastRay(start, d / len, len, layerMask, triggers, "Linecast", nullptr, &hit))
        return true;
    hit = RaycastHit{};
    return false;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius,
                                              int32_t layerMask, QueryTriggerInteraction triggers) {
    return Impl().OverlapSphere(center, radius, layerMask, triggers);
}

}  // namespace engine
