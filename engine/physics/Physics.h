#pragma once
// Physics queries, contact data and the layer collision matrix. Bodies and colliders live in
// Rigidbody.h and Collider.h; the simulation itself is the per-world PhysicsWorld system.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ray.h"

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

enum class ForceMode : int32_t { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };
// How AddForce's vector is applied (see Rigidbody::AddForce); the names print the enumerators.
const char* ForceModeName(ForceMode mode);

// Bit flags: combine with | (e.g. FreezePositionY | FreezeRotation).
enum class RigidbodyConstraints : int32_t {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<int32_t>(set) & static_cast<int32_t>(flag)) != 0;
}
// The flag set's name, such as "FreezeAll" or "FreezePositionX | FreezeRotationY".
const char* RigidbodyConstraintsName(RigidbodyConstraints c);

// Whether a query reports trigger colliders. UseGlobal follows Physics::queriesHitTriggers().
enum class QueryTriggerInteraction : int32_t { UseGlobal = 0, Ignore = 1, Collide = 2 };
const char* QueryTriggerInteractionName(QueryTriggerInteraction q);

// What a ray query found: the point, the surface normal there, the distance along the ray.
struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;  // valid for the frame of the query

    // The body the hit collider belongs to, or null.
    Rigidbody* rigidbody() const;
    // The hit body's transform when the collider belongs to one, otherwise the collider's.
    Transform* transform() const;
};

// One point of a contact, seen from the side that receives it.
struct ContactPoint {
    Vector3 point;         // on the other collider's surface
    Vector3 normal;        // points from the other collider towards this one
    float separation = 0;  // negative while the shapes overlap
    Ref<Collider> thisCollider;
    Ref<Collider> otherCollider;
};

// What a collision handler receives: everything refers to the other side of the contact.
class Collision {
public:
    Collision() = default;
    Collision(Collider* other, Rigidbody* otherBody);

    // The other side: its object, collider, transform (its body's if it has one) and body.
    GameObject* gameObject() const;
    Collider* collider() const { return collider_.Get(); }
    Transform* transform() const;
    Rigidbody* rigidbody() const { return rigidbody_.Get(); }
    // The contact points of this step (none for Exit).
    int32_t contactCount() const { return static_cast<int32_t>(contacts.size()); }
    // Raises std::out_of_range for a bad index.
    const ContactPoint& GetContact(int32_t index) const;

    std::vector<ContactPoint> contacts;
    // The other side's velocity minus this side's, at the step that found the contact.
    Vector3 relativeVelocity;

private:
    Ref<Collider> collider_;
    Ref<Rigidbody> rigidbody_;
};

// Physics settings and queries of the current world. Queries see every move made so far, even
// within a frame: what moved since the last query or step is synced first.
class Physics {
public:
    static constexpr int32_t IgnoreRaycastLayer = 1 << 2;
    static constexpr int32_t DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int32_t AllLayers = ~0;

    // Gravity for dynamic bodies that use it (0, -9.81, 0 by default).
    static Vector3 gravity();
    static void SetGravity(const Vector3& g);
    // Whether queries with QueryTriggerInteraction::UseGlobal report triggers (true by default).
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    // The layer collision matrix of the current world; every pair collides until switched off.
    static void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2);

    // The nearest hit along the ray. A shape the ray starts inside is not hit; equal distances
    // go to the lower instance id.
    static bool Raycast(const Vector3& origin, const Vector3& direction,
                        float maxDistance = Mathf::Infinity,
                        int32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Mathf::Infinity,
                        int32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, float maxDistance = Mathf::Infinity,
                        int32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit, nearest first.
    static std::vector<RaycastHit> RaycastAll(
        const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
        int32_t layerMask = DefaultRaycastLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(
        const Ray& ray, float maxDistance = Mathf::Infinity,
        int32_t layerMask = DefaultRaycastLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The segment from `start` to `end`; a zero-length segment hits nothing (quietly).
    static bool Linecast(const Vector3& start, const Vector3& end,
                         int32_t layerMask = DefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         int32_t layerMask = DefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Colliders touching or inside the sphere, by instance id.
    static std::vector<Collider*> OverlapSphere(
        const Vector3& center, float radius, int32_t layerMask = AllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Pushes every moved collider to the simulation now (queries and steps do this anyway).
    static void SyncTransforms();
};

}  // namespace engine
