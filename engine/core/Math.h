#pragma once
// Engine math: vectors, quaternions, matrices, colours and scalar helpers.
//
// Axes are left-handed: x right, y up, z forward (away from the camera). Angles are in degrees
// unless a parameter name says radians. All types are plain value types with public members;
// constructors exist only so that `Vector3(1, 2, 3)` works on every compiler we target
// (parenthesised aggregate init is missing from Emscripten's clang).
//
// Named constants are static members: Vector3::up, Quaternion::identity, Color::white, ...
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <stdexcept>

#include "engine/core/PortableMath.h"

namespace engine {

struct Vector2;
struct Vector3;
struct Vector4;
struct Quaternion;
struct Matrix4x4;
struct Color;

struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    // Machine epsilon (difference between 1 and the next float), not the smallest denormal.
    static constexpr float Epsilon = std::numeric_limits<float>::epsilon();
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

    static constexpr float Abs(float v) { return v < 0 ? -v : v; }
    static constexpr int Abs(int v) { return v < 0 ? -v : v; }
    static constexpr float Min(float a, float b) { return a < b ? a : b; }
    static constexpr float Max(float a, float b) { return a > b ? a : b; }
    static constexpr int Min(int a, int b) { return a < b ? a : b; }
    static constexpr int Max(int a, int b) { return a > b ? a : b; }
    static constexpr float Clamp(float v, float lo, float hi) {
        return v < lo ? lo : (v > hi ? hi : v);
    }
    static constexpr int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
    static constexpr float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
    // 1 for zero and positive values, -1 otherwise.
    static constexpr float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }

    static constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    // Where `value` sits between a and b, clamped to [0,1]; 0 when a == b.
    static constexpr float InverseLerp(float a, float b, float value) {
        return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
    }
    static float MoveTowards(float current, float target, float maxDelta) {
        if (Abs(target - current) <= maxDelta) return target;
        return current + Sign(target - current) * maxDelta;
    }
    // Wraps t into [0, length); 0 for a non-positive length.
    static float Repeat(float t, float length) {
        if (!(length > 0)) return 0;
        return Clamp(t - std::floor(t / length) * length, 0.0f, length);
    }
    // Bounces t between 0 and length.
    static float PingPong(float t, float length) {
        t = Repeat(t, length * 2.0f);
        return length - Abs(t - length);
    }
    // Shortest signed difference target - current, in (-180, 180].
    static float DeltaAngle(float current, float target) {
        float delta = Repeat(target - current, 360.0f);
        if (delta > 180.0f) delta -= 360.0f;
        return delta;
    }
    // Lerp along the shorter way around the circle.
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    // Returns `target` itself once within reach; otherwise a step in current's winding.
    static float MoveTowardsAngle(float current, float target, float maxDelta) {
        float delta = DeltaAngle(current, target);
        if (-maxDelta < delta && delta < maxDelta) return target;
        return MoveTowards(current, current + delta, maxDelta);
    }
    // Eased interpolation from `from` to `to` (not GLSL's edge form).
    static constexpr float SmoothStep(float from, float to, float t) {
        t = Clamp01(t);
        t = -2.0f * t * t * t + 3.0f * t * t;
        return to * t + from * (1.0f - t);
    }
    // Critically damped spring towards target; `velocity` is carried between calls.
    static float SmoothDamp(float current, float target, float& velocity, float smoothTime,
                            float deltaTime, float maxSpeed = Infinity);
    // Equal within a relative 1e-6, with an absolute floor of 1e-6 near zero.
    static bool Approximately(float a, float b) {
        if (a == b) return true;
        return Abs(b - a) <= Max(1e-6f * Max(Abs(a), Abs(b)), 1e-6f);
    }

    // The transcendental functions give the same bits on every build (engine/core/PortableMath.h).
    static float Sqrt(float v) { return std::sqrt(v); }
    static float Pow(float v, float p) { return portable::Pow(v, p); }
    static float Exp(float v) { return portable::Exp(v); }
    static float Log(float v) { return portable::Log(v); }
    static float Sin(float radians) { return portable::Sin(radians); }
    static float Cos(float radians) { return portable::Cos(radians); }
    static float Tan(float radians) { return portable::Tan(radians); }
    static float Asin(float v) { return portable::Asin(Clamp(v, -1.0f, 1.0f)); }
    // Input clamped to [-1,1] so rounding noise never yields NaN.
    static float Acos(float v) { return portable::Acos(Clamp(v, -1.0f, 1.0f)); }
    static float Atan(float v) { return portable::Atan(v); }
    static float Atan2(float y, float x) { return portable::Atan2(y, x); }
    static float Floor(float v) { return std::floor(v); }
    static float Ceil(float v) { return std::ceil(v); }
    static float Round(float v);  // half to even
    // Integer conversions saturate at the int range and map NaN to 0.
    static int FloorToInt(float v);
    static int CeilToInt(float v);
    static int RoundToInt(float v);  // half to even: 0.5 -> 0, 1.5 -> 2, -2.5 -> -2

    static bool IsFinite(float v) { return std::isfinite(v); }
    static bool IsFinite(const Vector2& v);
    static bool IsFinite(const Vector3& v);
    static bool IsFinite(const Vector4& v);
    static bool IsFinite(const Quaternion& q);
    static bool IsFinite(const Color& c);
    static bool IsFinite(const Matrix4x4& m);
};

// Equal bit for bit: unlike ==, tells a zero's sign apart, which later arithmetic may round
// differently. For skipping work that would store exactly what is already there.
template <typename T>
bool SameBits(const T& a, const T& b) noexcept {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

namespace math_detail {
[[noreturn]] void ThrowIndex(const char* type, int index);
}

// ---------------------------------------------------------------------------------------------

struct Vector2 {
    float x = 0;
    float y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    // Drops z.
    explicit constexpr Vector2(const Vector3& v);

    static const Vector2 zero, one, up, down, left, right;

    constexpr float& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        math_detail::ThrowIndex("Vector2", i);
    }
    constexpr float operator[](int i) const { return const_cast<Vector2&>(*this)[i]; }

    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    friend constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }
    constexpr Vector2& operator+=(const Vector2& o) { return *this = *this + o; }
    constexpr Vector2& operator-=(const Vector2& o) { return *this = *this - o; }
    constexpr Vector2& operator*=(float s) { return *this = *this * s; }
    constexpr Vector2& operator/=(float s) { return *this = *this / s; }
    // Approximate: squared distance below 1e-10.
    constexpr bool operator==(const Vector2& o) const {
        return (*this - o).sqrMagnitude() < 1e-10f;
    }
    constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }

    constexpr float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero for vectors shorter than 1e-5.
    Vector2 normalized() const;
    void Normalize() { *this = normalized(); }
    constexpr void Set(float x_, float y_) { x = x_, y = y_; }

    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) {
        return {a.x * b.x, a.y * b.y};
    }
    static constexpr Vector2 Min(const Vector2& a, const Vector2& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
    }
    static constexpr Vector2 Max(const Vector2& a, const Vector2& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
    }
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength);
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target,
                               float maxDistanceDelta);
    // Unsigned, in [0,180]; 0 if either vector is zero.
    static float Angle(const Vector2& from, const Vector2& to);
    // Counter-clockwise positive, in [-180,180].
    static float SignedAngle(const Vector2& from, const Vector2& to);
    // The vector rotated 90 degrees counter-clockwise.
    static constexpr Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
    static constexpr Vector2 Reflect(const Vector2& direction, const Vector2& normal) {
        return direction - normal * (2.0f * Dot(normal, direction));
    }
};

inline constexpr Vector2 Vector2::zero{0, 0};
inline constexpr Vector2 Vector2::one{1, 1};
inline constexpr Vector2 Vector2::up{0, 1};
inline constexpr Vector2 Vector2::down{0, -1};
inline constexpr Vector2 Vector2::left{-1, 0};
inline constexpr Vector2 Vector2::right{1, 0};

// ---------------------------------------------------------------------------------------------

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    explicit constexpr Vector3(const Vector2& v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
    // Drops w.
    explicit constexpr Vector3(const Vector4& v);

    static const Vector3 zero, one, up, down, left, right, forward, back;
    static const Vector3 positiveInfinity, negativeInfinity;

    constexpr float& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        if (i == 2) return z;
        math_detail::ThrowIndex("Vector3", i);
    }
    constexpr float operator[](int i) const { return const_cast<Vector3&>(*this)[i]; }

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    friend constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }
    constexpr Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    constexpr Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    constexpr Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr Vector3& operator/=(float s) { return *this = *this / s; }
    // Approximate: squared distance below 1e-10.
    constexpr bool operator==(const Vector3& o) const {
        return (*this - o).sqrMagnitude() < 1e-10f;
    }
    constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }

    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero for vectors shorter than 1e-5.
    Vector3 normalized() const;
    void Normalize() { *this = normalized(); }
    constexpr void Set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }

    static constexpr float Dot(const Vector3& a, const Vector3& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    // Cross(right, up) == forward, Cross(up, forward) == right.
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
    static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    // Rotates direction and interpolates length; t clamped to [0,1].
    static Vector3 Slerp(const Vector3& a, const Vector3& b, float t);
    static Vector3 SlerpUnclamped(const Vector3& a, const Vector3& b, float t);
    // Unsigned degrees in [0,180]; 0 if either vector is zero.
    static float Angle(const Vector3& from, const Vector3& to);
    // Degrees, positive when the rotation from `from` to `to` turns clockwise seen looking along
    // `axis` (the same sense as Quaternion::AngleAxis).
    static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
    static Vector3 ClampMagnitude(const Vector3& v, float maxLength);
    static Vector3 MoveTowards(const Vector3& current, const Vector3& target,
                               float maxDistanceDelta);
    // Turns `current` towards `target` by at most maxRadiansDelta (radians!) and changes its
    // length by at most maxMagnitudeDelta.
    static Vector3 RotateTowards(const Vector3& current, const Vector3& target,
                                 float maxRadiansDelta, float maxMagnitudeDelta);
    // Zero for a zero normal.
    static Vector3 Project(const Vector3& v, const Vector3& onNormal);
    static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
    static constexpr Vector3 Reflect(const Vector3& direction, const Vector3& normal) {
        return direction - normal * (2.0f * Dot(normal, direction));
    }
    static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static constexpr Vector3 Min(const Vector3& a, const Vector3& b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static constexpr Vector3 Max(const Vector3& a, const Vector3& b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    // Critically damped spring; never overshoots target. deltaTime <= 0 leaves everything as is.
    static Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity,
                              float smoothTime, float deltaTime, float maxSpeed = Mathf::Infinity);
};

inline constexpr Vector3 Vector3::zero{0, 0, 0};
inline constexpr Vector3 Vector3::one{1, 1, 1};
inline constexpr Vector3 Vector3::up{0, 1, 0};
inline constexpr Vector3 Vector3::down{0, -1, 0};
inline constexpr Vector3 Vector3::left{-1, 0, 0};
inline constexpr Vector3 Vector3::right{1, 0, 0};
inline constexpr Vector3 Vector3::forward{0, 0, 1};
inline constexpr Vector3 Vector3::back{0, 0, -1};
inline constexpr Vector3 Vector3::positiveInfinity{Mathf::Infinity, Mathf::Infinity,
                                                   Mathf::Infinity};
inline constexpr Vector3 Vector3::negativeInfinity{-Mathf::Infinity, -Mathf::Infinity,
                                                   -Mathf::Infinity};

constexpr Vector2::Vector2(const Vector3& v) : x(v.x), y(v.y) {}

// ---------------------------------------------------------------------------------------------

struct Vector4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_ = 0) : x(x_), y(y_), z(z_), w(w_) {}
    explicit constexpr Vector4(const Vector3& v, float w_ = 0) : x(v.x), y(v.y), z(v.z), w(w_) {}

    static const Vector4 zero, one;

    constexpr float& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        if (i == 2) return z;
        if (i == 3) return w;
        math_detail::ThrowIndex("Vector4", i);
    }
    constexpr float operator[](int i) const { return const_cast<Vector4&>(*this)[i]; }

    constexpr Vector4 operator+(const Vector4& o) const {
        return {x + o.x, y + o.y, z + o.z, w + o.w};
    }
    constexpr Vector4 operator-(const Vector4& o) const {
        return {x - o.x, y - o.y, z - o.z, w - o.w};
    }
    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    friend constexpr Vector4 operator*(float s, const Vector4& v) { return v * s; }
    constexpr Vector4& operator+=(const Vector4& o) { return *this = *this + o; }
    constexpr Vector4& operator-=(const Vector4& o) { return *this = *this - o; }
    constexpr Vector4& operator*=(float s) { return *this = *this * s; }
    constexpr Vector4& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vector4& o) const {
        return (*this - o).sqrMagnitude() < 1e-10f;
    }
    constexpr bool operator!=(const Vector4& o) const { return !(*this == o); }

    constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    Vector4 normalized() const;
    void Normalize() { *this = normalized(); }

    static constexpr float Dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static float Distance(const Vector4& a, const Vector4& b) { return (a - b).magnitude(); }
    static constexpr Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
        return a + (b - a) * t;
    }
    static constexpr Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static constexpr Vector4 Scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
};

inline constexpr Vector4 Vector4::zero{0, 0, 0, 0};
inline constexpr Vector4 Vector4::one{1, 1, 1, 1};

constexpr Vector3::Vector3(const Vector4& v) : x(v.x), y(v.y), z(v.z) {}

// ---------------------------------------------------------------------------------------------

// Unit quaternion rotation. Default-constructed is the identity (not zero).
struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quaternion identity;

    constexpr float& operator[](int i) {
        if (i == 0) return x;
        if (i == 1) return y;
        if (i == 2) return z;
        if (i == 3) return w;
        math_detail::ThrowIndex("Quaternion", i);
    }
    constexpr float operator[](int i) const { return const_cast<Quaternion&>(*this)[i]; }

    // a * b applies b first, then a.
    constexpr Quaternion operator*(const Quaternion& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    constexpr Quaternion& operator*=(const Quaternion& b) { return *this = *this * b; }
    // Rotates v.
    constexpr Vector3 operator*(const Vector3& v) const {
        // v + 2w(q x v) + 2 q x (q x v)
        const Vector3 q{x, y, z};
        const Vector3 t = Vector3::Cross(q, v) * 2.0f;
        return v + t * w + Vector3::Cross(q, t);
    }
    // Same rotation: |Dot| > 1 - 1e-6 (q and -q are equal).
    bool operator==(const Quaternion& o) const;
    bool operator!=(const Quaternion& o) const { return !(*this == o); }

    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Identity for a (near) zero quaternion.
    Quaternion normalized() const;
    void Normalize() { *this = normalized(); }
    // Rotation about `axis` (need not be unit length) by `degrees`; identity for a zero axis.
    static Quaternion AngleAxis(float degrees, const Vector3& axis);
    // Angle in [0,360] degrees; axis is unit length (right for the identity).
    void ToAngleAxis(float& degrees, Vector3& axis) const;
    // Rotates z degrees about forward, then x about right, then y about up:
    // AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward).
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(const Vector3& degrees) {
        return Euler(degrees.x, degrees.y, degrees.z);
    }
    // Reads back Euler angles, each in [0,360). At pitch +-90 roll reads as 0 and the twist is
    // reported as yaw.
    Vector3 eulerAngles() const;
    // Rotation that turns forward to `forward` and keeps up as close to `upwards` as possible.
    // Identity for a zero forward; when forward is parallel to upwards the shortest turn from
    // Vector3::forward is used.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& upwards = Vector3::up);
    // Shortest rotation turning `from` onto `to`; identity if either is zero.
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
    static Quaternion Inverse(const Quaternion& q);
    // Degrees between two rotations, in [0,180].
    static float Angle(const Quaternion& a, const Quaternion& b);
    // Spherical interpolation along the shorter arc; Slerp clamps t to [0,1].
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear interpolation (cheaper, non-uniform speed); t clamped.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Turns `from` towards `to` by at most maxDegreesDelta.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to,
                                    float maxDegreesDelta);
};

inline constexpr Quaternion Quaternion::identity{0, 0, 0, 1};

// ---------------------------------------------------------------------------------------------

// 4x4 float matrix, stored column-major: m[column * 4 + row], so m[12..14] is the translation.
// Column vectors: transforms apply as M * v, and A * B applies B first.
// Default-constructed is the identity.
struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr Matrix4x4() = default;
    // Takes four columns.
    constexpr Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3)
        : m{c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w,
            c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w} {}

    static const Matrix4x4 identity, zero;

    constexpr float& operator()(int row, int col) {
        if (row < 0 || row > 3 || col < 0 || col > 3)
            math_detail::ThrowIndex("Matrix4x4", row * 4 + col);
        return m[col * 4 + row];
    }
    constexpr float operator()(int row, int col) const {
        return const_cast<Matrix4x4&>(*this)(row, col);
    }

    constexpr Matrix4x4 operator*(const Matrix4x4& b) const {
        Matrix4x4 r;  // every element is overwritten
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += m[k * 4 + rr] * b.m[c * 4 + k];
                r.m[c * 4 + rr] = s;
            }
        return r;
    }
    constexpr Vector4 operator*(const Vector4& v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }
    // Exact element-wise comparison.
    constexpr bool operator==(const Matrix4x4& b) const {
        for (int i = 0; i < 16; ++i)
            if (m[i] != b.m[i]) return false;
        return true;
    }
    constexpr bool operator!=(const Matrix4x4& b) const { return !(*this == b); }

    // Full projective transform with the divide by w (skipped when w is 0).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform: ignores the bottom row.
    constexpr Vector3 MultiplyPoint3x4(const Vector3& p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Direction transform: upper 3x3 only.
    constexpr Vector3 MultiplyVector(const Vector3& v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }

    constexpr Vector4 GetColumn(int i) const {
        if (i < 0 || i > 3) math_detail::ThrowIndex("Matrix4x4 column", i);
        return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]};
    }
    constexpr void SetColumn(int i, const Vector4& c) {
        if (i < 0 || i > 3) math_detail::ThrowIndex("Matrix4x4 column", i);
        m[i * 4] = c.x, m[i * 4 + 1] = c.y, m[i * 4 + 2] = c.z, m[i * 4 + 3] = c.w;
    }
    constexpr Vector4 GetRow(int i) const {
        if (i < 0 || i > 3) math_detail::ThrowIndex("Matrix4x4 row", i);
        return {m[i], m[4 + i], m[8 + i], m[12 + i]};
    }
    constexpr void SetRow(int i, const Vector4& r) {
        if (i < 0 || i > 3) math_detail::ThrowIndex("Matrix4x4 row", i);
        m[i] = r.x, m[4 + i] = r.y, m[8 + i] = r.z, m[12 + i] = r.w;
    }
    constexpr Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }

    constexpr Matrix4x4 transpose() const {
        Matrix4x4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) r.m[c * 4 + rr] = m[rr * 4 + c];
        return r;
    }
    float determinant() const;
    // General inverse; the zero matrix when singular.
    Matrix4x4 inverse() const;
    // Rotation of a TRS matrix (scale divided out; a mirrored matrix flips x).
    Quaternion rotation() const;
    // Column lengths of the upper 3x3, x negated for a mirrored matrix.
    Vector3 lossyScale() const;

    static Matrix4x4 Translate(const Vector3& t);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& s);
    // Translate(pos) * Rotate(rot) * Scale(scale): scales first, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale);
    // Camera looks along +z. Maps view z = near to clip depth -1 and far to +1 (OpenGL range),
    // with clip w = view z. Identity for degenerate parameters (fov outside (0,180), aspect <= 0,
    // near <= 0, far <= near).
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);
    // Same depth convention as Perspective. Identity for empty extents.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar);
};

inline constexpr Matrix4x4 Matrix4x4::identity{};
inline constexpr Matrix4x4 Matrix4x4::zero{Vector4{}, Vector4{}, Vector4{}, Vector4{}};

// ---------------------------------------------------------------------------------------------

// Linear RGBA, components nominally in [0,1] (not clamped, so HDR values survive arithmetic).
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    explicit constexpr Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
    explicit constexpr operator Vector4() const { return {r, g, b, a}; }

    static const Color white, black, red, green, blue, yellow, cyan, magenta, gray, grey, clear;

    constexpr float& operator[](int i) {
        if (i == 0) return r;
        if (i == 1) return g;
        if (i == 2) return b;
        if (i == 3) return a;
        math_detail::ThrowIndex("Color", i);
    }
    constexpr float operator[](int i) const { return const_cast<Color&>(*this)[i]; }

    constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    // Component-wise (tinting).
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator/(float s) const { return {r / s, g / s, b / s, a / s}; }
    friend constexpr Color operator*(float s, const Color& c) { return c * s; }
    constexpr Color& operator+=(const Color& o) { return *this = *this + o; }
    constexpr Color& operator-=(const Color& o) { return *this = *this - o; }
    constexpr Color& operator*=(const Color& o) { return *this = *this * o; }
    constexpr Color& operator*=(float s) { return *this = *this * s; }
    constexpr Color& operator/=(float s) { return *this = *this / s; }
    // Approximate, like the vectors.
    constexpr bool operator==(const Color& o) const {
        return Vector4::Dot(Vector4(*this - o), Vector4(*this - o)) < 1e-10f;
    }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }

    // Perceived brightness (Rec. 601 weights).
    constexpr float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    constexpr float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }

    static constexpr Color LerpUnclamped(const Color& x, const Color& y, float t) {
        return x + (y - x) * t;
    }
    static constexpr Color Lerp(const Color& x, const Color& y, float t) {
        return LerpUnclamped(x, y, Mathf::Clamp01(t));
    }
};

inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::black{0, 0, 0, 1};
inline constexpr Color Color::red{1, 0, 0, 1};
inline constexpr Color Color::green{0, 1, 0, 1};
inline constexpr Color Color::blue{0, 0, 1, 1};
inline constexpr Color Color::yellow{1, 1, 0, 1};
inline constexpr Color Color::cyan{0, 1, 1, 1};
inline constexpr Color Color::magenta{1, 0, 1, 1};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};

// Streams use the same "(1, 2.5, -3)" text as fmt; GoogleTest prints through these.
std::ostream& operator<<(std::ostream& os, const Vector2& v);
std::ostream& operator<<(std::ostream& os, const Vector3& v);
std::ostream& operator<<(std::ostream& os, const Vector4& v);
std::ostream& operator<<(std::ostream& os, const Quaternion& q);
std::ostream& operator<<(std::ostream& os, const Color& c);
std::ostream& operator<<(std::ostream& os, const Matrix4x4& m);

namespace math_detail {
// Formats every component with the same float format: "{}" gives "(1, 2.5, -3)" and
// "{:.2f}" gives "(1.00, 2.50, -3.00)".
template <int N>
struct ComponentFormatter : fmt::formatter<float> {
    template <typename FormatContext>
    auto FormatComponents(const float* values, FormatContext& ctx) const -> decltype(ctx.out()) {
        auto out = ctx.out();
        *out++ = '(';
        for (int i = 0; i < N; ++i) {
            if (i > 0) {
                *out++ = ',';
                *out++ = ' ';
            }
            ctx.advance_to(out);
            out = fmt::formatter<float>::format(values[i], ctx);
        }
        *out++ = ')';
        return out;
    }
};
}  // namespace math_detail

}  // namespace engine

template <>
struct fmt::formatter<engine::Vector2> : engine::math_detail::ComponentFormatter<2> {
    template <typename FormatContext>
    auto format(const engine::Vector2& v, FormatContext& ctx) const -> decltype(ctx.out()) {
        const float c[] = {v.x, v.y};
        return FormatComponents(c, ctx);
    }
};
template <>
struct fmt::formatter<engine::Vector3> : engine::math_detail::ComponentFormatter<3> {
    template <typename FormatContext>
    auto format(const engine::Vector3& v, FormatContext& ctx) const -> decltype(ctx.out()) {
        const float c[] = {v.x, v.y, v.z};
        return FormatComponents(c, ctx);
    }
};
template <>
struct fmt::formatter<engine::Vector4> : engine::math_detail::ComponentFormatter<4> {
    template <typename FormatContext>
    auto format(const engine::Vector4& v, FormatContext& ctx) const -> decltype(ctx.out()) {
        const float c[] = {v.x, v.y, v.z, v.w};
        return FormatComponents(c, ctx);
    }
};
template <>
struct fmt::formatter<engine::Quaternion> : engine::math_detail::ComponentFormatter<4> {
    template <typename FormatContext>
    auto format(const engine::Quaternion& q, FormatContext& ctx) const -> decltype(ctx.out()) {
        const float c[] = {q.x, q.y, q.z, q.w};
        return FormatComponents(c, ctx);
    }
};
template <>
struct fmt::formatter<engine::Color> : engine::math_detail::ComponentFormatter<4> {
    template <typename FormatContext>
    auto format(const engine::Color& c, FormatContext& ctx) const -> decltype(ctx.out()) {
        const float v[] = {c.r, c.g, c.b, c.a};
        return FormatComponents(v, ctx);
    }
};
