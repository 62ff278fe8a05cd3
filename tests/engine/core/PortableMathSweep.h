#pragma once
// A fixed sweep of inputs through every portable elementary function, hashed by the bits of
// the results. The desktop test (PortableMathTest.cpp) and the browser build's check
// (web/test/math-sweep.cpp, compiled with em++ by scripts/web-test.sh) compare the sweeps with
// the same recorded digests, which shows that both builds compute the same bits. A change to
// the functions changes the digests: record the new ones only when both builds agree on them.
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>

#include "engine/core/PortableMath.h"

namespace voltwing::math_sweep {

namespace p = engine::portable;

inline uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Inputs: half spread evenly over the range the game uses, half any bit pattern at all (NaNs,
// infinities, subnormals, huge values).
template <typename T>
T Input(uint64_t& state, int i, double lo, double hi) {
    const uint64_t r = SplitMix(state);
    if (i % 2 == 0) {
        const double u = static_cast<double>(r >> 11) * 0x1p-53;
        return static_cast<T>(lo + (hi - lo) * u);
    }
    T v;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&v, &r, sizeof v);
    } else {
        const auto bits = static_cast<uint32_t>(r >> 32);
        std::memcpy(&v, &bits, sizeof v);
    }
    return v;
}

// NaNs differ in sign and payload between processors; every NaN hashes alike.
template <typename T>
void Mix(uint64_t& hash, T v) {
    uint64_t bits = 0;
    if (v != v) {
        bits = 0x7ff8dead;
    } else {
        std::memcpy(&bits, &v, sizeof v);
    }
    for (int b = 0; b < 8; ++b) {
        hash ^= (bits >> (8 * b)) & 0xff;
        hash *= 0x100000001b3ULL;
    }
}

constexpr int kInputs = 20000;

template <typename T, typename F>
uint64_t Sweep1(F f, double lo, double hi) {
    uint64_t state = 1, hash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < kInputs; ++i) Mix(hash, f(Input<T>(state, i, lo, hi)));
    return hash;
}

template <typename T, typename F>
uint64_t Sweep2(F f, double lo1, double hi1, double lo2, double hi2) {
    uint64_t state = 2, hash = 0xcbf29ce484222325ULL;
    for (int i = 0; i < kInputs; ++i) {
        const T a = Input<T>(state, i, lo1, hi1);
        const T b = Input<T>(state, i, lo2, hi2);
        Mix(hash, f(a, b));
    }
    return hash;
}

struct Case {
    const char* name;
    uint64_t (*run)();
    uint64_t expected;
};

inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The functions at both widths over the ranges the fight feeds them.
template <typename T>
uint64_t SinSweep() {
    return Sweep1<T>([](T v) { return p::Sin(v); }, -800.0, 800.0);
}
template <typename T>
uint64_t CosSweep() {
    return Sweep1<T>([](T v) { return p::Cos(v); }, -800.0, 800.0);
}
template <typename T>
uint64_t TanSweep() {
    return Sweep1<T>([](T v) { return p::Tan(v); }, -1.6, 1.6);
}
template <typename T>
uint64_t AsinSweep() {
    return Sweep1<T>([](T v) { return p::Asin(v); }, -1.0, 1.0);
}
template <typename T>
uint64_t AcosSweep() {
    return Sweep1<T>([](T v) { return p::Acos(v); }, -1.0, 1.0);
}
template <typename T>
uint64_t AtanSweep() {
    return Sweep1<T>([](T v) { return p::Atan(v); }, -100.0, 100.0);
}
template <typename T>
uint64_t Atan2Sweep() {
    return Sweep2<T>([](T y, T x) { return p::Atan2(y, x); }, -50.0, 50.0, -50.0, 50.0);
}
template <typename T>
uint64_t ExpSweep() {
    return Sweep1<T>([](T v) { return p::Exp(v); }, -90.0, 90.0);
}
template <typename T>
uint64_t LogSweep() {
    return Sweep1<T>([](T v) { return p::Log(v); }, 0.0, 5000.0);
}
template <typename T>
uint64_t Log2Sweep() {
    return Sweep1<T>([](T v) { return p::Log2(v); }, 0.0, 8.0);
}
template <typename T>
uint64_t PowSweep() {
    return Sweep2<T>([](T b, T e) { return p::Pow(b, e); }, 0.0, 4.0, -12.0, 12.0);
}

inline const Case kCases[] = {
    {"sin_double", SinSweep<double>, 0x94cfff330f027494ULL},
    {"sin_float", SinSweep<float>, 0x52096273df182e80ULL},
    {"cos_double", CosSweep<double>, 0x74a8ac2b30276a9cULL},
    {"cos_float", CosSweep<float>, 0x9f49edb0500080abULL},
    {"tan_double", TanSweep<double>, 0xbf74170f695a80e3ULL},
    {"tan_float", TanSweep<float>, 0x89ed4d22c846d963ULL},
    {"asin_double", AsinSweep<double>, 0xab21e28dc38bc55dULL},
    {"asin_float", AsinSweep<float>, 0xaa05e64765a07751ULL},
    {"acos_double", AcosSweep<double>, 0xc2dad985e196a422ULL},
    {"acos_float", AcosSweep<float>, 0x14e940346bc843d4ULL},
    {"atan_double", AtanSweep<double>, 0x4adc6f324b22018bULL},
    {"atan_float", AtanSweep<float>, 0x5fe67eb3099fc357ULL},
    {"atan2_double", Atan2Sweep<double>, 0x6a2bd95015f8a359ULL},
    {"atan2_float", Atan2Sweep<float>, 0x91a8c0a35cdc890bULL},
    {"exp_double", ExpSweep<double>, 0xeb61a530f97a3852ULL},
    {"exp_float", ExpSweep<float>, 0x963e25bc6becfad1ULL},
    {"log_double", LogSweep<double>, 0xe7086f8e252bbf5fULL},
    {"log_float", LogSweep<float>, 0x81002fa45b5be9eeULL},
    {"log2_double", Log2Sweep<double>, 0xff4f4a0ae1553035ULL},
    {"log2_float", Log2Sweep<float>, 0x38f069863c8fe604ULL},
    {"pow_double", PowSweep<double>, 0x1e7ab5a928297c36ULL},
    {"pow_float", PowSweep<float>, 0x20368f46b07d7dbbULL},
};

}  // namespace voltwing::math_sweep
