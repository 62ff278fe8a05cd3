#pragma once
// Particle systems: authored modules and a simple CPU simulation. The simulation (and every
// random draw it makes, all from Random::Cosmetic()) runs only while something draws the world,
// so drawing or not never changes gameplay.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Gradient.h"
#include "engine/render/Renderer.h"

namespace engine {

class RandomGenerator;

// A constant, or a random value between two constants.
struct MinMaxCurve {
    enum class Mode : int32_t { Constant = 0, TwoConstants = 3 };
    Mode mode = Mode::Constant;
    float constantMin = 0;
    float constantMax = 0;

    MinMaxCurve() = default;
    MinMaxCurve(float constant)  // NOLINT: a number is a constant curve
        : constantMin(constant), constantMax(constant) {}
    MinMaxCurve(float min, float max)
        : mode(Mode::TwoConstants), constantMin(min), constantMax(max) {}

    float constant() const { return constantMax; }
    float Evaluate(RandomGenerator& rng) const;
};

// A colour, or a random colour between two.
struct MinMaxGradient {
    enum class Mode : int32_t { Color = 0, TwoColors = 2 };
    Mode mode = Mode::Color;
    engine::Color colorMin = engine::Color::white;
    engine::Color colorMax = engine::Color::white;

    MinMaxGradient() = default;
    MinMaxGradient(const engine::Color& c) : colorMin(c), colorMax(c) {}  // NOLINT
    MinMaxGradient(const engine::Color& a, const engine::Color& b)
        : mode(Mode::TwoColors), colorMin(a), colorMax(b) {}

    engine::Color color() const { return colorMax; }
    engine::Color Evaluate(RandomGenerator& rng) const;
};

enum class ParticleSystemSimulationSpace : int32_t { Local = 0, World = 1 };
enum class ParticleSystemStopBehavior : int32_t { StopEmittingAndClear = 0, StopEmitting = 1 };
enum class ParticleSystemShapeType : int32_t { Sphere = 0, Hemisphere = 1, Cone = 4, Circle = 10 };

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;
    Color startColor = Color::white;
    Color color = Color::white;  // start colour times the colour over lifetime
    float size = 1;
    float lifetime = 1;
    float remaining = 1;
};

class ParticleSystem : public Component {
public:
    struct MainModule {
        float duration = 5;
        bool loop = true;
        bool playOnAwake = true;
        MinMaxCurve startDelay{0.0f};
        MinMaxCurve startLifetime{5.0f};
        MinMaxCurve startSpeed{5.0f};
        MinMaxCurve startSize{1.0f};
        MinMaxGradient startColor{Color::white};
        float gravityModifier = 0;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
        float simulationSpeed = 1;
        int32_t maxParticles = 1000;
    };
    struct ShapeModule {
        bool enabled = true;
        ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
        float radius = 1;
        float angle = 25;                  // cone half-angle, degrees
        Vector3 position = Vector3::zero;  // where the shape sits in the system's own space
    };
    struct Burst {
        float time = 0;
        int32_t count = 30;
        int32_t cycleCount = 1;  // 0: every interval for as long as the system emits
        float repeatInterval = 0.01f;
    };
    struct EmissionModule {
        bool enabled = true;
        MinMaxCurve rateOverTime{10.0f};
        std::vector<Burst> bursts;
    };
    struct ColorOverLifetimeModule {
        bool enabled = false;
        Gradient color;
    };

    ParticleSystem() = default;
    // Modules copy; playback state and particles start afresh.
    ParticleSystem(const ParticleSystem& other)
        : Component(other),
          main(other.main),
          shape(other.shape),
          emission(other.emission),
          colorOverLifetime(other.colorOverLifetime) {}

    MainModule main;
    ShapeModule shape;
    EmissionModule emission;
    ColorOverLifetimeModule colorOverLifetime;

    // `withChildren` also acts on the particle systems of active children.
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Emits `count` particles now (only while the world is drawn).
    void Emit(int32_t count);

    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return playing_ && emitting_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_ && particles_.empty(); }
    // Playing, or particles still alive.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int32_t particleCount() const { return static_cast<int32_t>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    // Seconds into the current cycle.
    float time() const { return time_; }

    // One simulation step; the drawing simulation calls it.
    void Simulate(float dt);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSimulation;
    size_t simSlot_ = 0;  // its place in the simulation's list, checked before use

    template <typename Fn>
    void ForHierarchy(bool withChildren, Fn&& fn);
    void PlaySelf();
    void EmitOne(RandomGenerator& rng);

    std::vector<Particle> particles_;
    float time_ = 0;
    float delayLeft_ = 0;
    float emitCarry_ = 0;
    std::vector<int32_t> burstsFired_;
    bool playing_ = false;
    bool emitting_ = false;
    bool paused_ = false;
    bool delayDrawn_ = false;
};

// How a particle system on the same object is drawn: its material's shader picks the blend
// ("Particles/Additive" glows; the default is alpha blended) and its "_Color" tints every particle.
class ParticleSystemRenderer : public Renderer {};

}  // namespace engine
