#pragma once
// Internal to engine/physics: the engine's vectors, rotations and poses to Bullet's and back.
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/core/Math.h"

static_assert(sizeof(btScalar) == 4, "Voltwing needs the single-precision Bullet build");

namespace engine::physics_detail {

inline btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// Inline: a move's sync checks every fast sphere's pose.
inline bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool Finite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
inline btTransform ToBt(const Vector3& p, const Quaternion& q) {
    return btTransform(ToBt(q), ToBt(p));
}

// Whether two poses are the same within float noise.
bool SameTransform(const btTransform& a, const btTransform& b);

inline bool IsZero(const btVector3& v) {
    return v.x() == 0 && v.y() == 0 && v.z() == 0;
}

}  // namespace engine::physics_detail
