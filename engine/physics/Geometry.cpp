// Exact shape math for queries and bounds; the simulation's contacts come from Bullet.
#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine::physics_detail {

namespace {
std::string Vec(const Vector3& v) {
    return fmt::format("({}, {}, {})", v.x, v.y, v.z);
}
Vector3 Abs(const Vector3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
float MaxOf(const Vector3& v) {
    return std::max(v.x, std::max(v.y, v.z));
}
// An index other than 0 or 1 gives the z axis, so callers keep it within 0 to 2; ComputeWorldShape
// checks a capsule's direction for this.
Vector3 Axis(int32_t i) {
    return i == 0 ? Vector3::right : (i == 1 ? Vector3::up : Vector3::forward);
}

// Works in shape space, where the segment is centred on the origin and runs from -half to half
// along one axis. The other components of q keep their default of zero.
Vector3 ClosestOnSegment(const Vector3& p, float half, int32_t axis) {
    Vector3 q;
    q[axis] = Mathf::Clamp(p[axis], -half, half);
    return q;
}

// Entry distance of a ray into a sphere it starts outside of.
bool RaySphereLocal(const Vector3& o, const Vector3& d, const Vector3& c, float r, float& t) {
    // Solves t*t + 2*b*t + k = 0, which holds only for a unit d. From (0, 0, -5) along +z at a
    // unit sphere on the origin, b is -5, k is 24 and disc is 1, so t is 4. A positive k with a
    // positive b means the ray starts outside and heads away.
    Vector3 m = o - c;
    float b = Vector3::Dot(m, d);
    float k = m.sqrMagnitude() - r * r;
    if (k > 0 && b > 0) return false;
    float disc = b * b - k;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    return t >= 0;
}
// Finite inputs can still overflow once scaled and placed; Bullet must never see the result.
bool CheckWorldShape(const WorldShape& s, std::string& error) {
    if (Finite(s.position) && Finite(s.halfExtents) && std::isfinite(s.radius) &&
        std::isfinite(s.halfSegment))
        return true;
    error = "has a pose or size beyond the float range";
    return false;
}
}  // namespace

bool ComputeWorldShape(const Collider& c, WorldShape& out, std::string& error) {
    const Transform* t = c.transform();
    return ComputeWorldShape(c.shape(), t->position(), t->rotation(), t->lossyScale(), out, error);
}

// Checks the pose first, then the fields its kind uses. On false, error holds a phrase starting
// with "has", ready to follow the collider's name, and out may be half written, so it must not be
// used.
bool ComputeWorldShape(const ColliderShape& d, const Vector3& pos, const Quaternion& rot,
                       const Vector3& scale, WorldShape& out, std::string& error) {
    if (!Finite(pos)) {
        error = "has a non-finite position " + Vec(pos);
        return false;
    }
    if (!Finite(rot)) {
        error = "has a non-finite rotation";
        return false;
    }
    if (!Finite(scale)) {
        error = "has a non-finite scale " + Vec(scale);
        return false;
    }
    if (!Finite(d.center)) {
        error = "has a non-finite center " + Vec(d.center);
        return false;
    }
    Vector3 s = Abs(scale);
    out.kind = d.kind;
    // The centre takes the signed scale, so a mirrored object mirrors its offset, while sizes use
    // the absolute scale and stay positive. With scale (-2, 1, 1), a centre at x = 1 moves to -2
    // before rotation, and a box of size 1 still gets a half extent of 1 in x.
    out.position = pos + rot * Vector3::Scale(d.center, scale);
    out.rotation = rot;
    out.halfExtents = {};
    out.radius = 0;
    out.halfSegment = 0;
    out.axis = 1;
    switch (d.kind) {
        case ColliderShapeKind::Box:
            if (!Finite(d.size) || d.size.x < 0 || d.size.y < 0 || d.size.z < 0) {
                error = "has an invalid size " + Vec(d.size) + " (sizes must be finite and >= 0)";
                return false;
            }
            out.halfExtents = Vector3::Scale(d.size, s) * 0.5f;
            return CheckWorldShape(out, error);
        case ColliderShapeKind::Sphere:
            if (!std::isfinite(d.radius) || d.radius < 0) {
                error =
                    fmt::format("has an invalid radius {} (it must be finite and >= 0)", d.radius);
                return false;
            }
            // A sphere stays round under uneven scale: radius 0.5 with scale (1, 3, 2) becomes
            // 1.5.
            out.radius = d.radius * MaxOf(s);
            return CheckWorldShape(out, error);
        case ColliderShapeKind::Capsule: {
            if (!std::isfinite(d.radius) || d.radius < 0 || !std::isfinite(d.height) ||
                d.height < 0) {
                error = fmt::format(
                    "has an invalid radius {} or height {} (they must be finite and >= 0)",
                    d.radius, d.height);
                return false;
            }
            if (d.direction < 0 || d.direction > 2) {
                error = fmt::format("has an invalid direction {} (0 x, 1 y or 2 z)", d.direction);
                return false;
            }
            int32_t a = d.direction;
            // The two axes across the capsule set its radius and the axis along it sets its
            // length. Radius 0.5, height 2, direction 1 and scale (1, 3, 2) give across 2, radius
            // 1 and halfSegment 2 * 3 * 0.5 - 1 = 2, so it is 6 from end to end.
            float across = std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
            out.axis = a;
            out.radius = d.radius * across;
            // halfSegment leaves out the caps. The clamp at zero turns a capsule shorter than its
            // diameter into a sphere.
            out.halfSegment = std::max(0.0f, d.height * s[a] * 0.5f - out.radius);
            return CheckWorldShape(out, error);
        }
    }
    // Reached only when kind holds a value outside the enum.
    error = "has an unknown shape";
    return false;
}

// Moves the ray into shape space, finds the entry point there and turns the normal back. Rotation
// keeps lengths, so t is also the world distance when dir has unit length. A ray that starts
// inside or on the surface reports no hit, and distance and normal are written only on a hit.
bool RayShape(const WorldShape& s, const Vector3& origin, const Vector3& dir, float maxDistance,
              float& distance, Vector3& normal) {
    Quaternion inv = Quaternion::Inverse(s.rotation);
    Vector3 o = inv * (origin - s.position);
    Vector3 d = inv * dir;
    float t = 0;
    Vector3 n;
    switch (s.kind) {
        case ColliderShapeKind::Box: {
            const Vector3& h = s.halfExtents;
            if (std::fabs(o.x) <= h.x && std::fabs(o.y) <= h.y && std::fabs(o.z) <= h.z) {
                return false;
            }
            // Cuts the ray against three pairs of faces: tmin is the latest entry, tmax the
            // earliest exit. With half extents of 1, a ray from (-3, 0.5, 0) along +x enters x at
            // 2 and leaves at 4, while y and z are parallel and within range, so t is 2 and the
            // normal is -x.
            float tmin = -Mathf::Infinity, tmax = Mathf::Infinity;
            int32_t axis = -1;
            float sign = 1;
            for (int32_t i = 0; i < 3; ++i) {
                // A ray parallel to this pair of faces never crosses them, so it either misses
                // outright or the pair sets no limit. Skipping it also avoids a division by nearly
                // zero.
                if (std::fabs(d[i]) < 1e-12f) {
                    if (std::fabs(o[i]) > h[i]) return false;
                    continue;
                }
                float t1 = (-h[i] - o[i]) / d[i];
                float t2 = (h[i] - o[i]) / d[i];
                float entrySign = -1;  // entering through the -axis face
                if (t1 > t2) {
                    std::swap(t1, t2);
                    entrySign = 1;
                }
                if (t1 > tmin) {
                    tmin = t1;
                    axis = i;
                    sign = entrySign;
                }
                tmax = std::min(tmax, t2);
                if (tmin > tmax) return false;
            }
            // A negative tmin puts the box behind the origin. axis stays -1 when all three
            // components of the direction were too small to test.
            if (axis < 0 || tmin < 0) return false;
            t = tmin;
            n = Axis(axis) * sign;
            break;
        }
        case ColliderShapeKind::Sphere: {
            if (o.sqrMagnitude() <= s.radius * s.radius) return false;
            if (!RaySphereLocal(o, d, Vector3::zero, s.radius, t)) return false;
            n = (o + d * t).normalized();
            break;
        }
        case ColliderShapeKind::Capsule: {
            const int32_t a = s.axis;
            const float r = s.radius, hs = s.halfSegment;
            if ((o - ClosestOnSegment(o, hs, a)).sqrMagnitude() <= r * r) return false;
            bool found = false;
            float best = Mathf::Infinity;
            // The side of the cylinder between the caps.
            Vector3 e = Axis(a);
            // Dropping the part along the axis turns the side into a circle problem in the plane
            // across it. When almost nothing is left of the direction, the ray runs along the axis
            // and only the caps can be hit.
            Vector3 op = o - e * o[a];
            Vector3 dp = d - e * d[a];
            float qa = dp.sqrMagnitude();
            if (qa > 1e-12f) {
                float qb = 2 * Vector3::Dot(op, dp);
                float qc = op.sqrMagnitude() - r * r;
                float disc = qb * qb - 4 * qa * qc;
                if (disc >= 0) {
                    // The smaller root is the entry. It counts only between the segment's ends;
                    // past them the caps decide.
                    float tc = (-qb - std::sqrt(disc)) / (2 * qa);
                    float along = o[a] + d[a] * tc;
                    if (tc >= 0 && along >= -hs && along <= hs) {
                        best = tc;
                        found = true;
                        n = (op + dp * tc).normalized();
                    }
                }
            }
            // Whole spheres can stand in for the caps: their inner halves lie within the capsule,
            // so they never give a hit nearer than the true entry. On a tie the side's normal is
            // kept.
            for (float end : {-hs, hs}) {
                float tc = 0;
                Vector3 c = e * end;
                if (RaySphereLocal(o, d, c, r, tc) && tc < best) {
                    best = tc;
                    found = true;
                    n = (o + d * tc - c).normalized();
                }
            }
            if (!found) return false;
            t = best;
            break;
        }
    }
    // A hit at exactly maxDistance still counts.
    if (t > maxDistance) return false;
    distance = t;
    normal = s.rotation * n;
    return true;
}

// Starts from the point itself in shape space and moves it only if it lies outside, so an inner
// point comes back as it was, apart from rounding.
Vector3 ClosestPointOnShape(const WorldShape& s, const Vector3& p) {
    Quaternion inv = Quaternion::Inverse(s.rotation);
    Vector3 o = inv * (p - s.position);
    Vector3 q = o;
    switch (s.kind) {
        case ColliderShapeKind::Box:
            for (int32_t i = 0; i < 3; ++i) {
                q[i] = Mathf::Clamp(o[i], -s.halfExtents[i], s.halfExtents[i]);
            }
            break;
        case ColliderShapeKind::Sphere:
        case ColliderShapeKind::Capsule: {
            Vector3 c = s.kind == ColliderShapeKind::Sphere
                            ? Vector3::zero
                            : ClosestOnSegment(o, s.halfSegment, s.axis);
            Vector3 off = o - c;
            float len = off.magnitude();
            // len is above a radius that is never negative, so the division cannot be by zero.
            // With radius 2 and an offset of length 8, the offset shrinks to a quarter.
            if (len > s.radius) q = c + off * (s.radius / len);
            break;
        }
    }
    return s.position + s.rotation * q;
}

void ShapeBounds(const WorldShape& s, Vector3& min, Vector3& max) {
    Vector3 ext;
    if (s.kind == ColliderShapeKind::Box) {
        // Each box axis adds its half extent, spread over the world axes by rotation. Half extents
        // (2, 1, 1) turned 90 degrees about z give (1, 2, 1).
        for (int32_t j = 0; j < 3; ++j) ext += Abs(s.rotation * Axis(j)) * s.halfExtents[j];
    } else {
        // Round shapes reach the radius in every direction; a capsule adds its turned segment.
        // Radius 0.5 and halfSegment 1 lying along world x give (1.5, 0.5, 0.5).
        ext = Vector3::one * s.radius;
        if (s.kind == ColliderShapeKind::Capsule)
            ext += Abs(s.rotation * Axis(s.axis)) * s.halfSegment;
    }
    min = s.position - ext;
    max = s.position + ext;
}

}  // namespace engine::physics_detail
