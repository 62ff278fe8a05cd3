/*
 * Computes eased progress from a closed formula per curve, without any state, so equal inputs give
 * equal results. EaseValue clamps t and settles both ends first, so the formulas only have to hold
 * strictly between 0 and 1. The InOut curves join two halves at t = 0.5, where both give 0.5.
 */
#include "engine/anim/Ease.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/PortableMath.h"

namespace engine {

namespace {
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;

// Four parabolas that share one steepness. Since n equals d squared, they reach exactly 1 at 1/d,
// 2/d, 2.5/d and t = 1, and dip to 0.75, 0.9375 and 0.984375 in between. Changing one constant
// alone breaks the joins.
float OutBounce(float t) {
    const float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}
}  // namespace

float EaseValue(Ease ease, float t) {
    t = Mathf::Clamp01(t);
    // InExpo would otherwise start at 2^-10, about 0.001, and OutExpo would end at about 0.999.
    if (t == 0 || t == 1) return t;  // exact ends whatever the curve
    const float pi = Mathf::PI;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - portable::Cos(t * pi / 2);
        case Ease::OutSine:
            return portable::Sin(t * pi / 2);
        case Ease::InOutSine:
            return -(portable::Cos(pi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            // The second half is the first one turned about the middle: t = 0.25 gives 0.125 and t
            // = 0.75 gives 0.875.
            return t < 0.5f ? 2 * t * t : 1 - portable::Pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - portable::Pow(1 - t, 3.0f);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - portable::Pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            return 1 - portable::Pow(1 - t, 4.0f);
        case Ease::InOutQuart:
            return t < 0.5f ? 8 * t * t * t * t : 1 - portable::Pow(-2 * t + 2, 4.0f) / 2;
        case Ease::InQuint:
            return t * t * t * t * t;
        case Ease::OutQuint:
            return 1 - portable::Pow(1 - t, 5.0f);
        case Ease::InOutQuint:
            return t < 0.5f ? 16 * t * t * t * t * t : 1 - portable::Pow(-2 * t + 2, 5.0f) / 2;
        case Ease::InExpo:
            return portable::Pow(2.0f, 10 * t - 10);
        case Ease::OutExpo:
            return 1 - portable::Pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? portable::Pow(2.0f, 20 * t - 10) / 2
                            : (2 - portable::Pow(2.0f, -20 * t + 10)) / 2;
        case Ease::InCirc:
            return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                            : (std::sqrt(1 - portable::Pow(-2 * t + 2, 2.0f)) + 1) / 2;
        case Ease::InBack:
            return (kBack + 1) * t * t * t - kBack * t * t;
        case Ease::OutBack:
            // The base t - 1 is negative here, so Pow has to accept negative bases with whole
            // exponents. At t = 0.5 the result is already about 1.088, past the end value.
            return 1 + (kBack + 1) * portable::Pow(t - 1, 3.0f) +
                   kBack * portable::Pow(t - 1, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f
                       ? (portable::Pow(2 * t, 2.0f) * ((kBackInOut + 1) * 2 * t - kBackInOut)) / 2
                       : (portable::Pow(2 * t - 2, 2.0f) *
                              ((kBackInOut + 1) * (t * 2 - 2) + kBackInOut) +
                          2) /
                             2;
        case Ease::InElastic:
            return -portable::Pow(2.0f, 10 * t - 10) *
                   portable::Sin((t * 10 - 10.75f) * (2 * pi / 3));
        // A sine with a period of 0.3 in t under a decaying power of two: t = 0.15 gives about
        // 1.354, the first swing past 1.
        case Ease::OutElastic:
            return portable::Pow(2.0f, -10 * t) * portable::Sin((t * 10 - 0.75f) * (2 * pi / 3)) +
                   1;
        case Ease::InOutElastic: {
            // With this period the sine is -1 at t = 0.5, which makes both branches meet at 0.5.
            const float c = 2 * pi / 4.5f;
            return t < 0.5f ? -(portable::Pow(2.0f, 20 * t - 10) *
                                portable::Sin((20 * t - 11.125f) * c)) /
                                  2
                            : portable::Pow(2.0f, -20 * t + 10) *
                                      portable::Sin((20 * t - 11.125f) * c) / 2 +
                                  1;
        }
        case Ease::InBounce:
            return 1 - OutBounce(1 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            // Each half runs the bounce at double speed and half height: t = 0.25 gives (1 -
            // 0.765625) / 2, about 0.117, and t = 0.75 about 0.883.
            return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    // Reached only by a value outside the enumerators, which then acts as Linear.
    return t;
}

const char* EaseName(Ease ease) {
    // Indexed by the enumerator's value, so the order must match Ease exactly.
    static const char* const names[] = {
        "Linear",     "InSine",    "OutSine",    "InOutSine",    "InQuad",   "OutQuad",
        "InOutQuad",  "InCubic",   "OutCubic",   "InOutCubic",   "InQuart",  "OutQuart",
        "InOutQuart", "InQuint",   "OutQuint",   "InOutQuint",   "InExpo",   "OutExpo",
        "InOutExpo",  "InCirc",    "OutCirc",    "InOutCirc",    "InBack",   "OutBack",
        "InOutBack",  "InElastic", "OutElastic", "InOutElastic", "InBounce", "OutBounce",
        "InOutBounce"};
    // A negative value turns into a huge size_t, so the one upper bound test below covers both
    // sides.
    auto i = static_cast<size_t>(ease);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "?";
}

}  // namespace engine
