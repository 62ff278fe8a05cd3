#pragma once
// Measures of rendered stereo sound (interleaved left, right floats) for the audio tests: each
// ear's energy, the energy at one frequency and the energy below a cutoff.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace voltwing::testing {

struct EarEnergy {
    double left = 0;
    double right = 0;
    double total() const { return left + right; }
    // How much louder the left ear is, in decibels (negative: the right is louder).
    double leftOverRightDb() const { return 10 * std::log10((left + 1e-30) / (right + 1e-30)); }
};

inline EarEnergy EnergyByEar(std::span<const float> stereo) {
    EarEnergy e;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        e.left += double{stereo[i]} * stereo[i];
        e.right += double{stereo[i + 1]} * stereo[i + 1];
    }
    return e;
}

inline std::vector<float> MonoOf(std::span<const float> stereo) {
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return mono;
}

// The energy of DFT bin `bin` of `mono` (Goertzel), scaled so that summing every bin's energy
// gives the signal's energy.
inline double BinEnergy(std::span<const float> mono, double bin) {
    const double w = 2 * std::numbers::pi * bin / static_cast<double>(mono.size());
    const double coefficient = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (float x : mono) {
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * power / static_cast<double>(mono.size());
}

// Energy of the mono mix at `hz`; pick a window holding whole cycles of it.
inline double ToneEnergy(std::span<const float> stereo, int32_t rate, double hz) {
    const std::vector<float> mono = MonoOf(stereo);
    return BinEnergy(mono, hz * static_cast<double>(mono.size()) / rate);
}

// Energy of the mono mix from 20 Hz up to `cutoffHz`, summed over the DFT's bins.
inline double LowBandEnergy(std::span<const float> stereo, int32_t rate, double cutoffHz) {
    const std::vector<float> mono = MonoOf(stereo);
    const double binHz = static_cast<double>(rate) / static_cast<double>(mono.size());
    double energy = 0;
    for (double bin = std::ceil(20 / binHz); bin * binHz <= cutoffHz; ++bin) {
        energy += BinEnergy(mono, bin);
    }
    return energy;
}

inline double Db(double energyRatio) {
    return 10 * std::log10(energyRatio + 1e-30);
}

}  // namespace voltwing::testing
