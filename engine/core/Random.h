#pragma once
// Deterministic random numbers.
//
// Every gameplay draw (spawns, spread, loot, AI choices) goes through the `Random` facade, so one
// seed given to Random::InitState reproduces a whole fight, on every machine and compiler: the
// generator is our own PCG32 and all mappings use only exactly rounded float operations (no
// library distributions, no trigonometry). Purely visual noise (particles, camera shake) must
// use Random::Cosmetic() instead, so that cosmetic effects never shift the gameplay sequence.
// Both generators belong to the game thread.
#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

// PCG32 (64-bit state, 32-bit output).
class RandomGenerator {
public:
    // Everything needed to continue a sequence exactly; save and restore it verbatim.
    struct State {
        uint64_t state = 0;
        uint64_t inc = 1;
        bool operator==(const State&) const = default;
    };

    static constexpr uint32_t kDefaultSeed = 0x9E3779B9u;

    explicit RandomGenerator(uint32_t seed = kDefaultSeed) { Seed(seed); }

    void Seed(uint32_t seed);
    // Uniform over all 32-bit values.
    uint32_t NextUInt();
    // Uniform integer in [min, max), unbiased; returns min when max <= min.
    int Range(int min, int max);
    // Uniform float in [min, max], both ends included (either order of the bounds works).
    float Range(float min, float max);
    // Uniform in [0, 1], both ends included.
    float value();
    // Uniform inside the unit ball / disc (boundary included), and on the unit sphere.
    Vector3 insideUnitSphere();
    Vector2 insideUnitCircle();
    Vector3 onUnitSphere();
    // Uniformly distributed rotation.
    Quaternion rotation();

    State state() const { return state_; }
    // An even increment is not a valid PCG stream; it is made odd rather than rejected.
    void SetState(const State& s);

    // The mappings from one raw draw, public so the end points can be checked directly:
    // raw 0 gives exactly 0 (or min) and raw 0xFFFFFFFF exactly 1 (or max).
    static float UnitFromRaw(uint32_t raw);
    static float RangeFromRaw(uint32_t raw, float min, float max);

private:
    State state_;
};

// The game's shared generators. Gameplay code calls these; see the note at the top of the file.
class Random {
public:
    static void InitState(uint32_t seed) { Gameplay().Seed(seed); }
    static RandomGenerator::State state() { return Gameplay().state(); }
    static void SetState(const RandomGenerator::State& s) { Gameplay().SetState(s); }

    static int Range(int min, int max) { return Gameplay().Range(min, max); }
    static float Range(float min, float max) { return Gameplay().Range(min, max); }
    static float value() { return Gameplay().value(); }
    static Vector3 insideUnitSphere() { return Gameplay().insideUnitSphere(); }
    static Vector3 onUnitSphere() { return Gameplay().onUnitSphere(); }
    static Vector2 insideUnitCircle() { return Gameplay().insideUnitCircle(); }
    static Quaternion rotation() { return Gameplay().rotation(); }

    // The gameplay generator itself, for code that takes a RandomGenerator&.
    static RandomGenerator& Gameplay();
    // A separate generator for effects that must not influence gameplay.
    static RandomGenerator& Cosmetic();
    // Camera shake's own generator. A shake moves the view that the pointer is read through, so
    // its draws follow the run's seed alone, whatever particles and looks draw (and whether a
    // window draws them at all).
    static RandomGenerator& Shake();
    // Seeds the cosmetic generator and the camera shake's from the run's seed.
    static void InitCosmetic(uint32_t seed) {
        Cosmetic().Seed(seed);
        Shake().Seed(seed ^ 0x5EA4Eu);
    }
};

}  // namespace engine
