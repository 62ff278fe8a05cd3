/*
 * Implements the engine's scalar, vector, quaternion and matrix operations, together with their
 * stream output. Input without a usable direction, length or inverse gets a defined fallback, such
 * as a zero vector, the identity or a plain lerp. Rotating one vector towards another goes through
 * Quaternion::AngleAxis, while LookRotation and Matrix4x4::rotation both end in FromBasis.
 * Matrices are stored column by column, so element (row, col) is m[col * 4 + row], and vectors
 * multiply from the right. The functions keep no state between calls: the damping functions carry
 * theirs in the caller's `velocity`, which has to be passed back on the next step.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace engine {

namespace math_detail {
void ThrowIndex(const char* type, int index) {
    throw std::out_of_range(fmt::format("{} index {} is out of range", type, index));
}
}  // namespace math_detail

namespace {

// Length at or below which a vector counts as having no direction: normalized() then returns zero
// instead of blowing rounding noise up to unit length.
constexpr float kNormalizeEpsilon = 1e-5f;

// Saturating float -> int; NaN maps to 0 so bad input never reaches undefined behaviour.
int SaturateToInt(double v) {
    // Has to come before the range tests: comparisons with NaN are false, so it would fall through
    // them to the cast.
    if (std::isnan(v)) return 0;
    // Both limits are exact in double, whereas a float would round 2147483647 up to 2147483648. An
    // input of 3e9 gives the largest int, and the infinities saturate in the same way.
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Wraps degrees into [0,360). Values within float noise of 360 become 0 so that a rotation
// built from 0 degrees does not read back as 359.99998.
float WrapDegrees(double deg) {
    double r = std::fmod(deg, 360.0);
    // fmod keeps the sign of its first argument: -90 stays -90 there and becomes 270 here.
    if (r < 0) r += 360.0;
    // Also catches tiny negative angles: -0.00001 has just become 359.99999 and ends as 0.
    if (r >= 360.0 - 1e-4) r = 0.0;
    return static_cast<float>(r) + 0.0f;  // + 0 turns -0 into 0
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mathf

float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime,
                        float deltaTime, float maxSpeed) {
    // Written as a negated test so that a NaN step returns here too. A paused frame (step 0)
    // leaves both the value and `velocity` untouched.
    if (!(deltaTime > 0)) return current;
    // Keeps omega finite when the smooth time is zero or negative; it can reach at most about
    // 20000.
    smoothTime = Max(0.0001f, smoothTime);
    // Critically damped spring with a cheap approximation of exp(-omega * dt).
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // With smoothTime 0.5 and deltaTime 0.1, omega is 4 and x is 0.4, so decay is 1 / 1.49184 =
    // 0.6703, matching exp(-0.4) to four digits.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    // Limits speed by limiting the distance the spring sees: maxSpeed 10 with smoothTime 0.5 lets
    // it react to at most 5 units, so a farther target is replaced by one 5 units away.
    const float maxChange = maxSpeed * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    const float clampedTarget = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    // Going from 0 to 10 at rest with omega 4, step 0.1 and decay 0.6703: change is -10, temp is
    // -4, velocity becomes 10.72 and output is 10 - 14 * 0.6703 = 0.62.
    float output = clampedTarget + (change + temp) * decay;
    // Never overshoot the real target. Landing exactly on it also counts as arrival: keeping the
    // velocity there would carry the next step past it, where this test no longer catches it.
    if ((target - current) * (output - target) >= 0) {
        // Also reached when `current` already equals `target`, since the product is then 0:
        // leftover velocity is dropped and the value stays put.
        output = target;
        velocity = 0;
    }
    return output;
}

// Rounds to nearest with ties going to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives
// -2.
float Mathf::Round(float v) {
    // For an infinity the difference below would be NaN, so non-finite values are handed back
    // unchanged.
    if (!std::isfinite(v)) return v;
    const float fl = std::floor(v);
    const float diff = v - fl;
    if (diff > 0.5f) return fl + 1.0f;
    if (diff < 0.5f) return fl;
    // Only exact halves get here. For a negative odd floor fmod returns -1, which is why the test
    // compares with 0 and not with 1.
    return std::fmod(fl, 2.0f) == 0.0f ? fl : fl + 1.0f;
}

int Mathf::FloorToInt(float v) {
    return SaturateToInt(std::floor(static_cast<double>(v)));
}
int Mathf::CeilToInt(float v) {
    return SaturateToInt(std::ceil(static_cast<double>(v)));
}
// Inherits the ties-to-even rule of Round, so 2.5 becomes 2, then saturates at the int limits.
int Mathf::RoundToInt(float v) {
    return SaturateToInt(Round(v));
}

bool Mathf::IsFinite(const Vector2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
bool Mathf::IsFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Mathf::IsFinite(const Vector4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
bool Mathf::IsFinite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Mathf::IsFinite(const Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}
bool Mathf::IsFinite(const Matrix4x4& m) {
    return std::all_of(std::begin(m.m), std::end(m.m), [](float f) { return std::isfinite(f); });
}

// ---------------------------------------------------------------------------------------------
// Vector2

Vector2 Vector2::normalized() const {
    const float mag = magnitude();
    return mag > kNormalizeEpsilon ? *this / mag : zero;
}

Vector2 Vector2::ClampMagnitude(const Vector2& v, float maxLength) {
    // A negative limit would pass the squared comparison below as if it were positive; raised to 0
    // it yields a zero vector.
    maxLength = Mathf::Max(maxLength, 0.0f);
    const float sqr = v.sqrMagnitude();
    // Comparing squares saves the square root for vectors already short enough, and returning here
    // keeps a zero vector away from the division.
    if (sqr <= maxLength * maxLength) return v;
    return v * (maxLength / std::sqrt(sqr));
}

Vector2 Vector2::MoveTowards(const Vector2& current, const Vector2& target,
                             float maxDistanceDelta) {
    const Vector2 delta = target - current;
    const float sqr = delta.sqrMagnitude();
    // The zero test prevents a division by zero below. A negative step skips the snap to the
    // target and moves away from it: -1 from (0,0) towards (4,0) gives (-1,0).
    if (sqr == 0 || (maxDistanceDelta >= 0 && sqr <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + delta * (maxDistanceDelta / std::sqrt(sqr));
}

float Vector2::Angle(const Vector2& from, const Vector2& to) {
    return Mathf::Abs(SignedAngle(from, to));
}

// Positive when `to` lies counter-clockwise of `from` with y pointing up: (1,0) to (0,1) has cross
// 1 and dot 0, giving 90. The result lies within -180 to 180.
float Vector2::SignedAngle(const Vector2& from, const Vector2& to) {
    if (from.sqrMagnitude() < 1e-15f || to.sqrMagnitude() < 1e-15f) return 0;
    // atan2 of cross and dot stays accurate for nearly parallel vectors, unlike acos.
    const float cross = from.x * to.y - from.y * to.x;
    return portable::Atan2(cross, Dot(from, to)) * Mathf::Rad2Deg;
}

// ---------------------------------------------------------------------------------------------
// Vector3

Vector3 Vector3::normalized() const {
    const float mag = magnitude();
    return mag > kNormalizeEpsilon ? *this / mag : zero;
}

// The cross product's length is |from||to|sin and the dot product is |from||to|cos, so the lengths
// cancel inside atan2 and neither vector has to be normalised. The result is 0 to 180 degrees.
float Vector3::Angle(const Vector3& from, const Vector3& to) {
    if (from.sqrMagnitude() < 1e-15f || to.sqrMagnitude() < 1e-15f) return 0;
    return portable::Atan2(Cross(from, to).magnitude(), Dot(from, to)) * Mathf::Rad2Deg;
}

// `axis` only picks the sign and does not affect the size of the angle, so it need not be unit
// length. If it is perpendicular to the cross product, the angle stays positive.
float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    const float angle = Angle(from, to);
    return Dot(axis, Cross(from, to)) < 0 ? -angle : angle;
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
    maxLength = Mathf::Max(maxLength, 0.0f);
    const float sqr = v.sqrMagnitude();
    if (sqr <= maxLength * maxLength) return v;
    return v * (maxLength / std::sqrt(sqr));
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target,
                             float maxDistanceDelta) {
    const Vector3 delta = target - current;
    const float sqr = delta.sqrMagnitude();
    // The same rules as in the Vector2 version: snap when within reach, and let a negative step
    // move away from the target.
    if (sqr == 0 || (maxDistanceDelta >= 0 && sqr <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + delta * (maxDistanceDelta / std::sqrt(sqr));
}

namespace {
// Some unit vector perpendicular to unit vector v.
Vector3 AnyPerpendicular(const Vector3& v) {
    Vector3 p = Vector3::Cross(Vector3::up, v);
    // The cross product with up vanishes when v is nearly vertical. Such a v cannot also be
    // parallel to right, so the second choice works.
    if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(Vector3::right, v);
    return p.normalized();
}
}  // namespace

// Interpolates direction and length separately: the direction turns along the arc while the length
// changes linearly. From (1,0,0) to (0,3,0) at t = 0.5 the result points 45 degrees between them
// with length 2. A t outside 0 to 1 keeps turning past the ends.
Vector3 Vector3::SlerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    const float ma = a.magnitude();
    const float mb = b.magnitude();
    // A vector this short has no direction to turn, so the straight line is used instead.
    if (ma < kNormalizeEpsilon || mb < kNormalizeEpsilon) return LerpUnclamped(a, b, t);
    const Vector3 da = a / ma;
    const Vector3 db = b / mb;
    const float angle = Angle(da, db);
    Vector3 axis = Cross(da, db);
    if (axis.sqrMagnitude() < 1e-12f) {
        // The cross product vanishes for both parallel and opposite directions, and the dot
        // product tells them apart. Parallel vectors need no turn, so a lerp gives the whole
        // answer.
        if (Dot(da, db) > 0) return LerpUnclamped(a, b, t);
        axis = AnyPerpendicular(da);  // opposite: any great circle will do
    }
    // The axis may be passed at any usable length because AngleAxis divides by it.
    const Vector3 dir = Quaternion::AngleAxis(angle * t, axis) * da;
    return dir * Mathf::LerpUnclamped(ma, mb, t);
}

Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Turns the direction and changes the length independently, each by its own limit. The turn limit
// is in radians, unlike the degrees of Quaternion::RotateTowards.
Vector3 Vector3::RotateTowards(const Vector3& current, const Vector3& target, float maxRadiansDelta,
                               float maxMagnitudeDelta) {
    const float mc = current.magnitude();
    const float mt = target.magnitude();
    const float newMag = Mathf::MoveTowards(mc, mt, maxMagnitudeDelta);
    if (mc < kNormalizeEpsilon || mt < kNormalizeEpsilon)
        return MoveTowards(current, target, maxMagnitudeDelta);
    const Vector3 dc = current / mc;
    const Vector3 dt = target / mt;
    const float angle = Angle(dc, dt) * Mathf::Deg2Rad;
    // Snapping to dt stops the turn from going past the target. The second test covers directions
    // that already agree, where the cross product is too small to give an axis.
    if (angle <= maxRadiansDelta || angle < 1e-6f) return dt * newMag;
    Vector3 axis = Cross(dc, dt);
    // Here the directions are opposite, since nearly equal ones have returned above, so any
    // perpendicular axis leads to the target.
    if (axis.sqrMagnitude() < 1e-12f) axis = AnyPerpendicular(dc);
    return (Quaternion::AngleAxis(maxRadiansDelta * Mathf::Rad2Deg, axis) * dc) * newMag;
}

Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
    const float sqr = onNormal.sqrMagnitude();
    if (sqr < 1e-15f) return zero;
    // Dividing by the squared length means `onNormal` need not be unit length: (3,4,0) onto
    // (2,0,0) gives 6 / 4 = 1.5 times (2,0,0), which is (3,0,0).
    return onNormal * (Dot(v, onNormal) / sqr);
}

// With a plane normal near zero Project returns zero, so v comes back unchanged.
Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity,
                            float smoothTime, float deltaTime, float maxSpeed) {
    if (!(deltaTime > 0)) return current;
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    // Clamps the length of the whole offset instead of each axis, so a speed limit does not bend
    // the path. The remaining steps mirror Mathf::SmoothDamp.
    const Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    const Vector3 clampedTarget = current - change;
    const Vector3 temp = (velocity + change * omega) * deltaTime;
    velocity = (velocity - temp * omega) * decay;
    Vector3 output = clampedTarget + (change + temp) * decay;
    // Never overshoot the real target; landing exactly on it counts as arrival (see Mathf).
    if (Dot(target - current, output - target) >= 0) {
        // In 3D the test asks whether output has reached the plane through the target at right
        // angles to the line from `current`, so a result that passes beside the target snaps to it
        // as well.
        output = target;
        velocity = zero;
    }
    return output;
}

// ---------------------------------------------------------------------------------------------
// Vector4

Vector4 Vector4::normalized() const {
    const float mag = magnitude();
    return mag > kNormalizeEpsilon ? *this / mag : zero;
}

// ---------------------------------------------------------------------------------------------
// Quaternion

bool Quaternion::operator==(const Quaternion& o) const {
    // q and -q are the same rotation, hence the absolute value. Neither side is normalised, so the
    // test presumes unit quaternions; for those, rotations less than about 0.16 degrees apart
    // compare equal.
    return Mathf::Abs(Dot(*this, o)) > 1.0f - 1e-6f;
}

Quaternion Quaternion::normalized() const {
    // Most rotations arrive unit length already; dividing by an exact 1 would change nothing.
    const float sqr = Dot(*this, *this);
    if (sqr == 1.0f) return *this;
    const float mag = std::sqrt(sqr);
    // The negated comparison is true for NaN as well, so zero, NaN and infinite quaternions all
    // become the identity.
    if (!(mag > 1e-12f) || !std::isfinite(mag)) return identity;
    return {x / mag, y / mag, z / mag, w / mag};
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
    const float mag = axis.magnitude();
    if (!(mag > 1e-12f) || !std::isfinite(mag)) return identity;
    // Converts to radians and halves in one factor: 90 degrees become 0.7854, so a quarter turn
    // about up is (0, 0.7071, 0, 0.7071).
    const double half = static_cast<double>(degrees) * (3.14159265358979323846 / 360.0);
    // Dividing the sine by the axis length normalises the axis as part of the same multiplication.
    const float s = static_cast<float>(portable::Sin(half)) / mag;
    return {axis.x * s, axis.y * s, axis.z * s, static_cast<float>(portable::Cos(half))};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
    const Quaternion q = normalized();
    // Rounding can leave w slightly outside -1 to 1, which would put the square root and the arc
    // cosine out of their domain.
    const double w = std::clamp(static_cast<double>(q.w), -1.0, 1.0);
    const double s = std::sqrt(std::max(0.0, 1.0 - w * w));
    // With almost no rotation the axis is undefined, so right is reported with angle 0. A w near
    // -1, a full turn, ends here too.
    if (s < 1e-6) {
        degrees = 0;
        axis = Vector3::right;
        return;
    }
    // The angle ranges up to 360, because the sign of w is kept: w = -0.5 gives 240 degrees.
    degrees = static_cast<float>(2.0 * portable::Acos(w) * (180.0 / 3.14159265358979323846));
    axis = Vector3(static_cast<float>(q.x / s), static_cast<float>(q.y / s),
                   static_cast<float>(q.z / s))
               .normalized();
}

// Takes degrees. Applied to a vector, the result turns it about z first, then x, then y;
// eulerAngles undoes exactly this order.
Quaternion Quaternion::Euler(float x, float y, float z) {
    // Expanded AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward), in double so the
    // composition adds no rounding of its own.
    constexpr double kHalf = 3.14159265358979323846 / 360.0;
    const double hx = x * kHalf, hy = y * kHalf, hz = z * kHalf;
    const double sx = portable::Sin(hx), cx = portable::Cos(hx);
    const double sy = portable::Sin(hy), cy = portable::Cos(hy);
    const double sz = portable::Sin(hz), cz = portable::Cos(hz);
    return {static_cast<float>(cy * sx * cz + sy * cx * sz),
            static_cast<float>(sy * cx * cz - cy * sx * sz),
            static_cast<float>(cy * cx * sz - sy * sx * cz),
            static_cast<float>(cy * cx * cz + sy * sx * sz)};
}

Vector3 Quaternion::eulerAngles() const {
    const Quaternion q = normalized();
    const double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    // Rotation matrix entries that the angles come from: the rotated forward axis gives pitch
    // and yaw, the y components of the rotated right and up axes give roll.
    const double fx = 2 * (qx * qz + qw * qy);
    const double fy = 2 * (qy * qz - qw * qx);
    const double fz = 1 - 2 * (qx * qx + qy * qy);
    const double ry = 2 * (qx * qy + qw * qz);
    const double uy = 1 - 2 * (qx * qx + qz * qz);
    const double horizontal = std::sqrt(fx * fx + fz * fz);
    constexpr double kRad2Deg = 180.0 / 3.14159265358979323846;
    // `horizontal` is never negative, so pitch stays within -90 to 90 before wrapping; a pitch of
    // -30 is reported as 330.
    const double pitch = portable::Atan2(-fy, horizontal);
    double yaw, roll;
    if (horizontal > 1e-5) {
        yaw = portable::Atan2(fx, fz);
        // Both arguments carry the same factor cos(pitch), which cancels in atan2. It fades to
        // nothing near vertical, which is why that case is handled separately below.
        roll = portable::Atan2(ry, uy);
    } else {
        // Looking straight up or down: yaw and roll turn about the same axis, so report it all
        // as yaw, read from the rotated right axis.
        const double rx = 1 - 2 * (qy * qy + qz * qz);
        const double rz = 2 * (qx * qz - qw * qy);
        // Looking straight down, only the difference of yaw and roll survives: Euler(90, 30, 10)
        // reads back as about (90, 20, 0), which is the same rotation.
        yaw = portable::Atan2(-rz, rx);
        roll = 0;
    }
    return {WrapDegrees(pitch * kRad2Deg), WrapDegrees(yaw * kRad2Deg),
            WrapDegrees(roll * kRad2Deg)};
}

namespace {
// Quaternion of an orthonormal basis given as the images of right, up and forward.
Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
    // Matrix element (row, col) with columns r, u, f.
    const float m00 = r.x, m10 = r.y, m20 = r.z;
    const float m01 = u.x, m11 = u.y, m21 = u.z;
    const float m02 = f.x, m12 = f.y, m22 = f.z;
    // For a rotation the trace equals 4w² - 1, so a positive trace means that w is large enough to
    // divide by.
    const float trace = m00 + m11 + m22;
    Quaternion q;
    // Divide by the largest component for accuracy.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        // In each branch s is four times the component being solved for. A half turn about up has
        // a diagonal of -1, 1, -1, so s is 4 and the result is (0, 1, 0, 0).
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    // Removes the length error left by rounding or by a basis that is not quite orthonormal.
    return q.normalized();
}
}  // namespace

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& upwards) {
    const Vector3 f = forward.normalized();
    if (f == Vector3::zero) return identity;
    const Vector3 r = Vector3::Cross(upwards.normalized(), f).normalized();
    // The right axis vanishes when `upwards` is zero or parallel to `forward`. The shortest turn
    // onto f is used then, leaving the roll to fall where it may.
    if (r == Vector3::zero) return FromToRotation(Vector3::forward, f);
    // Up is rebuilt from f and r because `upwards` may lean towards or away from `forward`; the
    // basis has to be perpendicular for FromBasis.
    return FromBasis(r, Vector3::Cross(f, r), f);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 a = from.normalized();
    const Vector3 b = to.normalized();
    if (a == Vector3::zero || b == Vector3::zero) return identity;
    const float d = Vector3::Dot(a, b);
    // For opposite vectors the cross product and 1 + d both vanish, leaving nothing to normalise
    // below.
    if (d < -1.0f + 1e-6f) {
        const Vector3 axis = AnyPerpendicular(a);
        return {axis.x, axis.y, axis.z, 0};  // half turn
    }
    const Vector3 c = Vector3::Cross(a, b);
    // (cross, 1 + dot) points along the half-angle quaternion, so no trigonometry is needed. For
    // perpendicular vectors it is (c, 1) with c of length 1, and normalising gives w = 0.7071, a
    // 90 degree turn.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float sqr = Dot(q, q);
    if (sqr == 1.0f) return {-q.x, -q.y, -q.z, q.w};  // the same as dividing by 1
    // A quaternion that is zero or not finite has no inverse and yields the identity. Other
    // lengths are handled by dividing by the squared length below.
    if (!(sqr > 1e-24f) || !std::isfinite(sqr)) return identity;
    return {-q.x / sqr, -q.y / sqr, -q.z / sqr, q.w / sqr};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    const float d = Mathf::Min(Mathf::Abs(Dot(a.normalized(), b.normalized())), 1.0f);
    // Angles this small are returned as an exact 0, which RotateTowards tests for before it
    // divides. The absolute dot product keeps the result within 0 to 180 degrees.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * portable::Acos(d) * Mathf::Rad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const Quaternion qa = a.normalized();
    Quaternion qb = b.normalized();
    double d = Dot(qa, qb);
    if (d < 0) {  // take the shorter arc
        // Negating all four components keeps the rotation but brings qb onto the same side as qa.
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        d = -d;
    }
    double wa, wb;
    if (d > 0.9995) {
        wa = 1.0 - t;  // nearly equal: lerp avoids dividing by a tiny sine
        wb = t;
    } else {
        const double theta = portable::Acos(std::min(d, 1.0));
        const double s = portable::Sin(theta);
        // theta is half the angle between the two rotations. With theta at 60 degrees and t = 0.5
        // both weights are 0.5 / 0.866 = 0.577.
        wa = portable::Sin((1.0 - t) * theta) / s;
        wb = portable::Sin(t * theta) / s;
    }
    return Quaternion{
        static_cast<float>(wa * qa.x + wb * qb.x), static_cast<float>(wa * qa.y + wb * qb.y),
        static_cast<float>(wa * qa.z + wb * qb.z), static_cast<float>(wa * qa.w + wb * qb.w)}
        .normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Blends along the straight chord and then normalises, which is cheaper than a slerp but does not
// turn at a constant rate. The inputs are weighted as given, so a longer one pulls the result
// towards itself.
Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const float sign = Dot(a, b) < 0 ? -1.0f : 1.0f;
    const float wa = 1.0f - t;
    const float wb = t * sign;
    return Quaternion{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                      wa * a.w + wb * b.w}
        .normalized();
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to,
                                     float maxDegreesDelta) {
    const float angle = Angle(from, to);
    // Avoids dividing by zero in the next line.
    if (angle == 0) return to.normalized();
    // Turns the limit into a fraction of the arc: 30 degrees out of 90 gives t = 1/3. A negative
    // limit gives a negative t and turns away from `to`.
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

// ---------------------------------------------------------------------------------------------
// Matrix4x4

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Vector4 r = *this * Vector4(p, 1.0f);
    // A point mapped to w = 0 has no finite position, so x, y and z are returned undivided.
    if (r.w == 0) return Vector3(r);
    return Vector3(r.x / r.w, r.y / r.w, r.z / r.w);
}

namespace {
// Signed 3x3 minors of a 4x4 matrix, in double: cof[r][c] leaves out row r and column c.
struct Cofactors {
    // The source matrix unpacked as [row][column] from its column-by-column storage.
    double a[4][4];
    double cof[4][4];
    double det;
};

Cofactors ComputeCofactors(const float* m) {
    Cofactors f{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) f.a[r][c] = m[c * 4 + r];
    for (int skipRow = 0; skipRow < 4; ++skipRow)
        for (int skipCol = 0; skipCol < 4; ++skipCol) {
            double b[3][3];
            for (int r = 0, br = 0; r < 4; ++r) {
                if (r == skipRow) continue;
                for (int c = 0, bc = 0; c < 4; ++c) {
                    if (c == skipCol) continue;
                    b[br][bc++] = f.a[r][c];
                }
                ++br;
            }
            const double minor = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                                 b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                                 b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
            // The checkerboard sign is folded in here, so the determinant and the inverse can use
            // the entries directly.
            f.cof[skipRow][skipCol] = ((skipRow + skipCol) % 2 ? -minor : minor);
        }
    f.det = 0;
    // Expansion along the first row; any row would give the same determinant.
    for (int c = 0; c < 4; ++c) f.det += f.a[0][c] * f.cof[0][c];
    return f;
}
}  // namespace

float Matrix4x4::determinant() const {
    return static_cast<float>(ComputeCofactors(m).det);
}

Matrix4x4 Matrix4x4::inverse() const {
    // Adjugate over determinant: inverse(r, c) = cof(c, r) / det.
    const Cofactors f = ComputeCofactors(m);
    // Only a determinant of exactly 0, or one that is not finite, is refused. The caller can
    // recognise this by the zero matrix; a nearly singular matrix is still inverted and may hold
    // huge values.
    if (f.det == 0 || !std::isfinite(f.det)) return zero;
    Matrix4x4 inv;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) inv.m[c * 4 + r] = static_cast<float>(f.cof[c][r] / f.det);
    return inv;
}

Vector3 Matrix4x4::lossyScale() const {
    Vector3 s{Vector3(GetColumn(0)).magnitude(), Vector3(GetColumn(1)).magnitude(),
              Vector3(GetColumn(2)).magnitude()};
    const float det3 = Vector3::Dot(Vector3::Cross(Vector3(GetColumn(0)), Vector3(GetColumn(1))),
                                    Vector3(GetColumn(2)));
    // Column lengths lose their sign. A negative determinant shows a mirroring, which is always
    // put on x whichever axis was negative: Scale (1,-2,3) reads back as (-1,2,3), and rotation()
    // makes up the difference.
    if (det3 < 0) s.x = -s.x;
    return s;
}

Quaternion Matrix4x4::rotation() const {
    const Vector3 s = lossyScale();
    // An axis scaled to nothing has lost its direction, so no rotation can be recovered.
    if (Mathf::Abs(s.x) < 1e-12f || Mathf::Abs(s.y) < 1e-12f || Mathf::Abs(s.z) < 1e-12f)
        return Quaternion::identity;
    // Dividing by the signed scale undoes the mirroring as well, so FromBasis receives a proper
    // rotation.
    return FromBasis(Vector3(GetColumn(0)) / s.x, Vector3(GetColumn(1)) / s.y,
                     Vector3(GetColumn(2)) / s.z);
}

Matrix4x4 Matrix4x4::Translate(const Vector3& t) {
    Matrix4x4 r;
    // Sets only the last column and depends on a default Matrix4x4 being the identity, as Scale
    // and Ortho do.
    r.m[12] = t.x, r.m[13] = t.y, r.m[14] = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& rot) {
    // The formulas below hold for unit quaternions only; another length would distort the matrix.
    const Quaternion q = rot.normalized();
    const float x2 = q.x * 2, y2 = q.y * 2, z2 = q.z * 2;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Matrix4x4 r;
    // Each of these three lines fills one column: the images of right, up and forward in turn.
    r.m[0] = 1 - (yy + zz), r.m[1] = xy + wz, r.m[2] = xz - wy;
    r.m[4] = xy - wz, r.m[5] = 1 - (xx + zz), r.m[6] = yz + wx;
    r.m[8] = xz + wy, r.m[9] = yz - wx, r.m[10] = 1 - (xx + yy);
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& s) {
    Matrix4x4 r;
    r.m[0] = s.x, r.m[5] = s.y, r.m[10] = s.z;
    return r;
}

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale) {
    Matrix4x4 r = Rotate(rot);
    for (int row = 0; row < 3; ++row) {
        // Scaling the columns equals multiplying by a scale matrix on the right, so a point is
        // scaled first, then rotated, then moved, without two full matrix products.
        r.m[row] *= scale.x;
        r.m[4 + row] *= scale.y;
        r.m[8 + row] *= scale.z;
    }
    r.m[12] = pos.x, r.m[13] = pos.y, r.m[14] = pos.z;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovDegrees, float aspect, float zNear, float zFar) {
    // The negated comparisons reject NaN arguments too. Unusable settings give the identity
    // instead of a division by zero.
    if (!(fovDegrees > 0 && fovDegrees < 180) || !(aspect > 0) || !(zNear > 0) || !(zFar > zNear) ||
        !std::isfinite(zFar) || !std::isfinite(aspect))
        return identity;
    const float f = 1.0f / portable::Tan(fovDegrees * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r = zero;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // Depth runs from -1 at the near plane to 1 at the far one. With near 1 and far 3 this entry
    // is 2 and the next is -3: z = 1 gives -1 / 1 and z = 3 gives 3 / 3.
    r(2, 2) = (zFar + zNear) / (zFar - zNear);
    r(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    r(3, 2) = 1.0f;  // clip w = view z: in front of the camera is +z
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar) {
    // Only empty ranges are refused; swapped bounds are accepted and mirror that axis.
    if (!(right != left) || !(top != bottom) || !(zFar != zNear)) return identity;
    Matrix4x4 r;
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = 2.0f / (zFar - zNear);
    // Moves the middle of the range to 0: for 0 to 10 the scale is 0.2 and the offset -1, so 0
    // maps to -1 and 10 to 1.
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Streams

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
    return os << fmt::format("{}", v);
}
std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << fmt::format("{}", v);
}
std::ostream& operator<<(std::ostream& os, const Vector4& v) {
    return os << fmt::format("{}", v);
}
std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << fmt::format("{}", q);
}
std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << fmt::format("{}", c);
}
std::ostream& operator<<(std::ostream& os, const Matrix4x4& m) {
    os << '[';
    // Prints by rows, as matrices are usually written, although the storage runs by columns.
    for (int r = 0; r < 4; ++r) os << (r ? "; " : "") << fmt::format("{}", Vector4(m.GetRow(r)));
    return os << ']';
}

}  // namespace engine
