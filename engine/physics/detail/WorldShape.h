#pragma once
// Internal to engine/physics: shapes placed in the world, and the geometry queries run on them.
#include <cstdint>
#include <string>

#include "engine/core/Math.h"
#include "engine/physics/Collider.h"

namespace engine::physics_detail {

// Bullet shapes are never thinner than this.
inline constexpr float kMinSize = 1e-4f;

// A shape placed in the world, scale applied: what queries and bounds work on.
struct WorldShape {
    ColliderShapeKind kind = ColliderShapeKind::Box;
    Vector3 position;
    Quaternion rotation;
    Vector3 halfExtents;    // box
    float radius = 0;       // sphere, capsule
    float halfSegment = 0;  // capsule: half the distance between the cap centres
    int32_t axis = 1;       // capsule

    bool SameShape(const WorldShape& o) const {
        return kind == o.kind && halfExtents.x == o.halfExtents.x &&
               halfExtents.y == o.halfExtents.y && halfExtents.z == o.halfExtents.z &&
               radius == o.radius && halfSegment == o.halfSegment && axis == o.axis;
    }
};

// The collider's world shape from its transform, or an explanation of what is wrong with it.
bool ComputeWorldShape(const Collider& c, WorldShape& out, std::string& error);
// The same from an authored shape and a world pose and scale.
bool ComputeWorldShape(const ColliderShape& d, const Vector3& pos, const Quaternion& rot,
                       const Vector3& scale, WorldShape& out, std::string& error);
// Ray entry distance; false when the ray misses or starts inside (or on) the shape.
bool RayShape(const WorldShape& s, const Vector3& origin, const Vector3& dir, float maxDistance,
              float& distance, Vector3& normal);
Vector3 ClosestPointOnShape(const WorldShape& s, const Vector3& p);
void ShapeBounds(const WorldShape& s, Vector3& min, Vector3& max);

// Whether the sphere reaches the shape, whose bounds are [mn, mx] (touching counts).
inline bool SphereReaches(const Vector3& c, float r, const WorldShape& shape, const Vector3& mn,
                          const Vector3& mx) {
    if (c.x + r < mn.x || c.x - r > mx.x || c.y + r < mn.y || c.y - r > mx.y || c.z + r < mn.z ||
        c.z - r > mx.z)
        return false;
    return (ClosestPointOnShape(shape, c) - c).sqrMagnitude() <= r * r;
}

}  // namespace engine::physics_detail
