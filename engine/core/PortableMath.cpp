#include "engine/core/PortableMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Only operations that IEEE 754 rounds exactly are used here: + - * / and sqrt, and floor, fmod
// and the bit moves, which are exact. No library transcendental is called.

namespace engine::portable {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
// pi/2 in three pieces; the first two have 33 significant bits, so n times either is exact for
// the quadrant counts the direct reduction is used for.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
// Below this the three-piece reduction keeps full accuracy; above it fmod by 2pi brings the
// argument down first (exact, though 2pi itself is rounded).
constexpr double kDirectReductionLimit = 0x1p+20;

constexpr double kLn2Hi = 0x1.62e42ffp-1;
constexpr double kLn2Lo = -0x1.718432a1b0e26p-35;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double FromBits(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// 2^k for a k in the normal exponent range.
double PowerOfTwo(int k) {
    return FromBits(static_cast<uint64_t>(k + 1023) << 52);
}

// v * 2^k with one rounding where the result is normal; results below the normal range take
// two exact scalings and one rounding, the same on every build.
double Scale(double v, int k) {
    if (k > 1023) {
        v *= PowerOfTwo(1023);
        k -= 1023;
        if (k > 1023) k = 1023;
    } else if (k < -1022) {
        v *= PowerOfTwo(-1022 + 53);
        k += 1022 - 53;
        if (k < -1022) k = -1022;
    }
    return v * PowerOfTwo(k);
}

// sin and cos of r in [-pi/4, pi/4], by their series to where the next term is below a
// double's last place.
double SinKernel(double r) {
    if (r == 0.0) return r;  // keeps the sign of zero
    const double z = r * r;
    // r - r^3/3! + r^5/5! - ... + r^19/19!
    double p = -1.0 / 121645100408832000.0;
    p = p * z + 1.0 / 355687428096000.0;
    p = p * z - 1.0 / 1307674368000.0;
    p = p * z + 1.0 / 6227020800.0;
    p = p * z - 1.0 / 39916800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z - 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z - 1.0 / 6.0;
    return r + r * (z * p);
}

double CosKernel(double r) {
    const double z = r * r;
    // 1 - r^2/2! + r^4/4! - ... + r^20/20!
    double p = 1.0 / 2432902008176640000.0;
    p = p * z - 1.0 / 6402373705728000.0;
    p = p * z + 1.0 / 20922789888000.0;
    p = p * z - 1.0 / 87178291200.0;
    p = p * z + 1.0 / 479001600.0;
    p = p * z - 1.0 / 3628800.0;
    p = p * z + 1.0 / 40320.0;
    p = p * z - 1.0 / 720.0;
    p = p * z + 1.0 / 24.0;
    const double tail = z * z * p;
    return (1.0 - 0.5 * z) + tail;
}

// Reduces x to r in [-pi/4, pi/4] with x = r + n pi/2; returns n mod 4.
int Reduce(double x, double& r) {
    if (std::fabs(x) >= kDirectReductionLimit) x = std::fmod(x, kTwoPi);
    if (std::fabs(x) <= kQuarterPi) {
        r = x;
        return 0;
    }
    const double n = std::floor(x * kTwoOverPi + 0.5);
    r = ((x - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3;
    const auto quadrant = static_cast<int64_t>(n);
    return static_cast<int>(quadrant & 3);
}

// atan for v in [0, 1], by two halvings of the angle and the series.
double AtanUnit(double v) {
    // atan(v) = 2 atan(v / (1 + sqrt(1 + v^2))): [0, 1] becomes [0, tan(pi/16)].
    double t = v / (1.0 + std::sqrt(1.0 + v * v));
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double z = t * t;
    // t - t^3/3 + t^5/5 - ... - t^27/27
    double p = -1.0 / 27.0;
    for (int k = 25; k >= 3; k -= 2) p = p * z + ((k / 2) % 2 == 0 ? 1.0 : -1.0) / k;
    return 4.0 * (t + t * (z * p));
}

}  // namespace

double Sin(double radians) {
    if (!std::isfinite(radians)) return kNaN;
    double r;
    switch (Reduce(radians, r)) {
        case 0:
            return SinKernel(r);
        case 1:
            return CosKernel(r);
        case 2:
            return -SinKernel(r);
        default:
            return -CosKernel(r);
    }
}

double Cos(double radians) {
    if (!std::isfinite(radians)) return kNaN;
    double r;
    switch (Reduce(radians, r)) {
        case 0:
            return CosKernel(r);
        case 1:
            return -SinKernel(r);
        case 2:
            return -CosKernel(r);
        default:
            return SinKernel(r);
    }
}

double Tan(double radians) {
    if (!std::isfinite(radians)) return kNaN;
    double r;
    const int quadrant = Reduce(radians, r);
    const double s = SinKernel(r), c = CosKernel(r);
    return (quadrant & 1) == 0 ? s / c : -c / s;
}

double Atan(double v) {
    if (std::isnan(v)) return v;
    const double a = std::fabs(v);
    const double angle = a <= 1.0 ? AtanUnit(a) : kHalfPi - AtanUnit(1.0 / a);
    return std::signbit(v) ? -angle : angle;
}

double Atan2(double y, double x) {
    if (std::isnan(y) || std::isnan(x)) return kNaN;
    const bool negativeY = std::signbit(y);
    double angle;
    if (y == 0.0) {
        angle = std::signbit(x) ? kPi : 0.0;
    } else if (x == 0.0) {
        angle = kHalfPi;
    } else if (std::isinf(x)) {
        if (std::isinf(y)) {
            angle = std::signbit(x) ? 3.0 * kQuarterPi : kQuarterPi;
        } else {
            angle = std::signbit(x) ? kPi : 0.0;
        }
    } else if (std::isinf(y)) {
        angle = kHalfPi;
    } else {
        const double ay = std::fabs(y), ax = std::fabs(x);
        if (ay == ax) {
            angle = kQuarterPi;
        } else {
            angle = ay < ax ? AtanUnit(ay / ax) : kHalfPi - AtanUnit(ax / ay);
        }
        if (std::signbit(x)) angle = kPi - angle;
    }
    return negativeY ? -angle : angle;
}

double Asin(double v) {
    if (std::isnan(v) || std::fabs(v) > 1.0) return kNaN;
    return Atan2(v, std::sqrt((1.0 - v) * (1.0 + v)));
}

double Acos(double v) {
    if (std::isnan(v) || std::fabs(v) > 1.0) return kNaN;
    // acos v = 2 atan(sqrt((1 - v) / (1 + v))), well conditioned at both ends.
    return 2.0 * Atan2(std::sqrt(1.0 - v), std::sqrt(1.0 + v));
}

double Exp(double v) {
    if (std::isnan(v)) return v;
    if (v > 709.8) return kInf;
    if (v < -745.2) return 0.0;
    const double k = std::floor(v * kInvLn2 + 0.5);
    const double r = (v - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ln2 / 2
    // e^r by its series to r^14/14!.
    double p = 1.0 / 87178291200.0;
    p = p * r + 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    const double er = 1.0 + (r + r * r * p);
    return Scale(er, static_cast<int>(k));
}

namespace {

// Splits a positive finite v into v = 2^exponent * m, m in [sqrt(1/2), sqrt(2)], and returns
// log m = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1) / (m + 1), |s| <= 0.172.
double LogOfMantissa(double v, int& exponent) {
    exponent = 0;
    if (v < 0x1p-1022) {  // subnormal: make it normal first
        v *= 0x1p54;
        exponent = -54;
    }
    const uint64_t bits = Bits(v);
    exponent += static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    double m = FromBits((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);  // [1, 2)
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        ++exponent;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double p = 1.0 / 25.0;
    for (int k = 23; k >= 3; k -= 2) p = p * z + 1.0 / k;
    return 2.0 * s + 2.0 * s * (z * p);
}

// NaN, zero and infinity as the C library answers them; false when v needs the series.
bool LogEdge(double v, double& result) {
    if (std::isnan(v) || v < 0.0) {
        result = kNaN;
    } else if (v == 0.0) {
        result = -kInf;
    } else if (std::isinf(v)) {
        result = v;
    } else {
        return false;
    }
    return true;
}

}  // namespace

double Log(double v) {
    double edge;
    if (LogEdge(v, edge)) return edge;
    int exponent;
    const double logM = LogOfMantissa(v, exponent);
    const double e = exponent;
    return e * kLn2Hi + (logM + e * kLn2Lo);
}

double Log2(double v) {
    double edge;
    if (LogEdge(v, edge)) return edge;
    int exponent;
    const double logM = LogOfMantissa(v, exponent);
    return exponent + logM * kInvLn2;
}

double Pow(double base, double exponent) {
    if (exponent == 0.0 || base == 1.0) return 1.0;
    if (std::isnan(base) || std::isnan(exponent)) return kNaN;
    const double a = std::fabs(exponent);
    const bool integral = std::floor(exponent) == exponent;
    if (integral && a <= 64.0) {
        // Repeated squaring; a negative power is the reciprocal of the positive one.
        auto n = static_cast<int>(a);
        double result = 1.0, square = base;
        while (n > 0) {
            if (n & 1) result *= square;
            n >>= 1;
            if (n > 0) square *= square;
        }
        return exponent < 0 ? 1.0 / result : result;
    }
    if (std::isinf(exponent)) {
        const double b = std::fabs(base);
        if (b == 1.0) return 1.0;
        return (b > 1.0) == (exponent > 0) ? kInf : 0.0;
    }
    if (std::signbit(base)) {
        if (!integral) {
            if (base == 0.0 || std::isinf(base))
                return (exponent > 0) == (base == 0.0) ? 0.0 : kInf;
            return kNaN;
        }
        // Above 2^53 every double is even.
        const bool odd = a < 0x1p53 && std::fmod(a, 2.0) == 1.0;
        const double magnitude = Pow(-base, exponent);
        return odd ? -magnitude : magnitude;
    }
    if (base == 0.0) return exponent > 0 ? 0.0 : kInf;
    if (std::isinf(base)) return exponent > 0 ? kInf : 0.0;
    return Exp(exponent * Log(base));
}

}  // namespace engine::portable
