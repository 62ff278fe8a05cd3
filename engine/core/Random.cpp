#include "engine/core/Random.h"

namespace engine {

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ull;
// Fixed stream: the seed alone picks the sequence.
constexpr uint64_t kStream = 0xda3e39cb94b95bdbull;
// 2^24 - 1: the largest 24-bit draw maps to exactly 1.
constexpr float kUnitDivisor = 16777215.0f;
}  // namespace

void RandomGenerator::Seed(uint32_t seed) {
    state_.state = 0;
    state_.inc = (kStream << 1u) | 1u;
    NextUInt();
    state_.state += seed;
    NextUInt();
}

uint32_t RandomGenerator::NextUInt() {
    const uint64_t old = state_.state;
    state_.state = old * kMultiplier + state_.inc;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

void RandomGenerator::SetState(const State& s) {
    state_ = s;
    state_.inc |= 1u;
}

int RandomGenerator::Range(int min, int max) {
    if (max <= min) return min;
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
    // Reject the low values that would make the modulo favour small results.
    const uint32_t threshold = (0u - span) % span;
    uint32_t r = NextUInt();
    while (r < threshold) r = NextUInt();
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(r % span));
}

float RandomGenerator::UnitFromRaw(uint32_t raw) {
    // The top 24 bits fit a float mantissa exactly, so the only rounding is in the divide.
    return static_cast<float>(raw >> 8u) / kUnitDivisor;
}

float RandomGenerator::RangeFromRaw(uint32_t raw, float min, float max) {
    const float t = UnitFromRaw(raw);
    // This form hits min at t = 0 and max at t = 1 exactly; min + (max - min) * t may miss max.
    const float v = min * (1.0f - t) + max * t;
    const float lo = Mathf::Min(min, max);
    const float hi = Mathf::Max(min, max);
    return Mathf::Clamp(v, lo, hi);
}

float RandomGenerator::Range(float min, float max) {
    return RangeFromRaw(NextUInt(), min, max);
}

float RandomGenerator::value() {
    return UnitFromRaw(NextUInt());
}

// Rejection sampling: uniform, and made only of exactly rounded operations, unlike polar
// methods built on sin/cos whose last bits differ between C libraries.
Vector3 RandomGenerator::insideUnitSphere() {
    for (;;) {
        const Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector2 RandomGenerator::insideUnitCircle() {
    for (;;) {
        const Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 RandomGenerator::onUnitSphere() {
    for (;;) {
        const Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        const float sqr = p.sqrMagnitude();
        // Points near the centre would lose direction precision when scaled up.
        if (sqr <= 1.0f && sqr > 1e-4f) return p / std::sqrt(sqr);
    }
}

Quaternion RandomGenerator::rotation() {
    // A point uniform in the 4D ball, projected onto its surface, is a uniform rotation.
    for (;;) {
        const Quaternion q{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f),
                           Range(-1.0f, 1.0f)};
        const float sqr = Quaternion::Dot(q, q);
        if (sqr <= 1.0f && sqr > 1e-4f) {
            const float inv = 1.0f / std::sqrt(sqr);
            return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
        }
    }
}

RandomGenerator& Random::Gameplay() {
    static RandomGenerator generator;
    return generator;
}

RandomGenerator& Random::Cosmetic() {
    static RandomGenerator generator(RandomGenerator::kDefaultSeed ^ 0xC05E71Cu);
    return generator;
}

RandomGenerator& Random::Shake() {
    static RandomGenerator generator(RandomGenerator::kDefaultSeed ^ 0x5EA4Eu);
    return generator;
}

}  // namespace engine
