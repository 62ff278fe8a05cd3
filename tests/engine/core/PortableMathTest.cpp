/*
 * Holds the portable math functions to three standards: exact digests over the sweep cases, error
 * in ulps against the long-double C library, and exact results at special inputs. Tables drive
 * most of it, with GoogleTest running one test per entry. The one-argument functions share an
 * accuracy table, while Atan2 and Pow are sampled in their own loop and join the others in the
 * edge table. Each sampling test starts its generator from a fixed seed in a local variable, so a
 * failure comes back with the same inputs.
 */
#include "engine/core/PortableMath.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "tests/engine/core/PortableMathSweep.h"

namespace {

namespace p = engine::portable;
namespace sweep = voltwing::math_sweep;

// The digests the browser build's check (web/test/math-sweep.cpp) also holds itself to.
class PortableMathSweep : public ::testing::TestWithParam<sweep::Case> {};

TEST_P(PortableMathSweep, GivesTheBitsBothBuildsAgreeOn) {
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

// The entry's name ends the test's name, so names must be unique within the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryFunction, PortableMathSweep, ::testing::ValuesIn(sweep::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Unary {
    const char* name;
    // In the table the same name, such as p::Sin, fills both this field and portableFloat; the
    // type of each pointer picks the double or the float overload.
    double (*portable)(double);
    long double (*reference)(long double);
    float (*portableFloat)(float);
    // Samples run from lo up to hi and must stay where the function is finite: tan stops at 1.57,
    // just short of its pole at pi/2, and the logarithms start above zero.
    double lo, hi;
};

const Unary kUnary[] = {
    {"sin", p::Sin, sinl, p::Sin, -800, 800},     {"cos", p::Cos, cosl, p::Cos, -800, 800},
    {"tan", p::Tan, tanl, p::Tan, -1.57, 1.57},   {"asin", p::Asin, asinl, p::Asin, -1, 1},
    {"acos", p::Acos, acosl, p::Acos, -1, 1},     {"atan", p::Atan, atanl, p::Atan, -1e3, 1e3},
    {"exp", p::Exp, expl, p::Exp, -80, 80},       {"log", p::Log, logl, p::Log, 1e-6, 1e6},
    {"log2", p::Log2, log2l, p::Log2, 1e-6, 1e6},
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the type; without
// it a failure would show the parameter as raw bytes.
void PrintTo(const Unary& f, std::ostream* os) {
    *os << f.name;
}

class PortableMathAccuracy : public ::testing::TestWithParam<Unary> {};

// Divides the error by the gap between the rounded exact value and the next double away from zero.
// Subtracting in long double keeps fractions of a ulp. With exact 1.0 the gap is 2^-52, so an
// answer of 1 + 2^-51 is 2 ulps off. The exact value must be finite, or the gap is not a number.
double UlpsApart(double a, long double exact) {
    const double rounded = static_cast<double>(exact);
    const double ulp = std::nextafter(std::fabs(rounded), HUGE_VAL) - std::fabs(rounded);
    return static_cast<double>(std::fabs(static_cast<long double>(a) - exact) / ulp);
}

// Within a few ulps of the long-double value, and the float forms (which the game reads)
// correctly rounded: what it got from the C library, to its last bit or one off.
TEST_P(PortableMathAccuracy, StaysWithinAFewUlpsAndRoundsFloatsCorrectly) {
    const Unary& f = GetParam();
    uint64_t state = 7;
    int floatsOff = 0;
    double worst = 0;
    for (int i = 0; i < 20000; ++i) {
        // The shift leaves 53 bits, which a double holds exactly, so u lies in [0, 1). For sin, u
        // = 0.25 gives x = -800 + 1600 * 0.25 = -400.
        const double u = static_cast<double>(sweep::SplitMix(state) >> 11) * 0x1p-53;
        const double x = f.lo + (f.hi - f.lo) * u;
        const long double exact = f.reference(x);
        // Next to zero a ulp is so tiny that the ratio says nothing useful, so those samples are
        // left out.
        if (std::fabs(exact) > 1e-300L) worst = std::max(worst, UlpsApart(f.portable(x), exact));
        const auto xf = static_cast<float>(x);
        // The reference is given the already rounded xf, so rounding the input is not counted as
        // an error of the function.
        if (f.portableFloat(xf) != static_cast<float>(f.reference(xf))) ++floatsOff;
    }
    EXPECT_LT(worst, 8.0) << f.name;
    EXPECT_LE(floatsOff, 2) << f.name << ": floats not correctly rounded";
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, PortableMathAccuracy, ::testing::ValuesIn(kUnary),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortableMath, Atan2AndPowStayWithinAFewUlps) {
    uint64_t state = 11;
    for (int i = 0; i < 20000; ++i) {
        const double a = static_cast<double>(sweep::SplitMix(state) >> 11) * 0x1p-53;
        const double b = static_cast<double>(sweep::SplitMix(state) >> 11) * 0x1p-53;
        const double y = (a - 0.5) * 200, x = (b - 0.5) * 200;
        ASSERT_LT(UlpsApart(p::Atan2(y, x), atan2l(y, x)), 8.0) << y << ", " << x;
        // The base is never negative, so fractional exponents have a real result. The limit grows
        // with the exponent: base 2 with exponent 10 has |y log x| of about 6.93, which allows
        // about 31.7 ulps.
        const double base = a * 8, exponent = (b - 0.5) * 40;
        // exp(y log x) loses a few ulps for each unit of |y log x|, as a pow without extra
        // precision does.
        ASSERT_LT(UlpsApart(p::Pow(base, exponent), powl(base, exponent)),
                  4.0 * (1.0 + std::fabs(exponent * std::log(base))))
            << base << "^" << exponent;
    }
}

// Where the C library answers an exact value (a zero of either sign, an infinity, NaN, a
// quarter turn), the portable function answers the same bits.
struct Edge {
    const char* name;
    // Both pointers take two arguments so that one loop serves every function; the one-argument
    // wrappers ignore the second.
    double (*portable)(double, double);
    double (*library)(double, double);
};

const Edge kEdges[] = {
    {"sin", [](double x, double) { return p::Sin(x); },
     [](double x, double) { return std::sin(x); }},
    {"cos", [](double x, double) { return p::Cos(x); },
     [](double x, double) { return std::cos(x); }},
    {"tan", [](double x, double) { return p::Tan(x); },
     [](double x, double) { return std::tan(x); }},
    {"asin", [](double x, double) { return p::Asin(x); },
     [](double x, double) { return std::asin(x); }},
    {"acos", [](double x, double) { return p::Acos(x); },
     [](double x, double) { return std::acos(x); }},
    {"atan", [](double x, double) { return p::Atan(x); },
     [](double x, double) { return std::atan(x); }},
    {"exp", [](double x, double) { return p::Exp(x); },
     [](double x, double) { return std::exp(x); }},
    {"log", [](double x, double) { return p::Log(x); },
     [](double x, double) { return std::log(x); }},
    {"log2", [](double x, double) { return p::Log2(x); },
     [](double x, double) { return std::log2(x); }},
    {"atan2", p::Atan2, [](double y, double x) { return std::atan2(y, x); }},
    {"pow", p::Pow, [](double b, double e) { return std::pow(b, e); }},
};

void PrintTo(const Edge& f, std::ostream* os) {
    *os << f.name;
}

class PortableMathEdges : public ::testing::TestWithParam<Edge> {};

TEST_P(PortableMathEdges, AnswerTheLibrarysExactValues) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 710 overflows exp and -746 underflows it to zero, while 1e-310 is subnormal. Odd and even
    // whole numbers matter to pow: -0.0 to the power 3 is -0.0, but to the power 2 it is 0.0.
    const double values[] = {0.0,   -0.0,   1.0,  -1.0,  2.0,  -2.0,  3.0,    -3.0,
                             0.5,   -0.5,   inf,  -inf,  nan,  1e300, -1e300, 1e-310,
                             710.0, -746.0, 64.0, -64.0, 65.0, 0.25};
    const Edge& f = GetParam();
    for (double a : values) {
        for (double b : values) {
            const double want = f.library(a, b), got = f.portable(a, b);
            const std::string where = fmt::format("{}({}, {})", f.name, a, b);
            // NaN compares unequal even to itself, so it needs its own branch; its sign and
            // payload are not compared.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << where << " = " << got;
            } else if (want == 0 || std::isinf(want) || std::fabs(want) == M_PI_2 ||
                       std::fabs(want) == M_PI || want == 1.0) {
                // The sign is checked separately because 0.0 == -0.0 is true. Ordinary results
                // such as sin(1) match no branch and are left to the accuracy tests.
                EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
                    << where << " = " << got << ", the C library says " << want;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, PortableMathEdges, ::testing::ValuesIn(kEdges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
