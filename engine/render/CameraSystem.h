#pragma once
// Per-world registry of cameras, virtual cameras and brains, and the live camera impulses. After
// late update and destruction it moves the virtual cameras and lets each brain take its pose.
#include <cstdint>
#include <vector>

#include "engine/core/World.h"

namespace engine {

class Camera;
class VirtualCamera;
class CameraBrain;

struct CameraImpulse {
    double start = 0;  // game time
    float duration = 0;
    float amplitude = 1;
    float frequency = 1;  // Hz
    Vector3 velocity{0, -1, 0};
    Vector3 noiseAxis{1, 0, 0};  // unit, across the velocity
    float phase = 0;
    float noisePhase = 0;

    // Displacement at a game time; zero outside the impulse.
    Vector3 OffsetAt(double now) const;
};

class CameraSystem final : public WorldSystem {
public:
    explicit CameraSystem(World&) {}

    void Add(Camera* c);
    void Remove(Camera* c);
    Camera* Main() const;
    std::vector<Camera*> Cameras() const;

    // Returns the activation number (later activations win priority ties).
    uint64_t Add(VirtualCamera* v);
    void Remove(VirtualCamera* v);
    void Add(CameraBrain* b);
    void Remove(CameraBrain* b);
    // The live virtual camera with the highest priority; ties go to the latest activated.
    VirtualCamera* Best() const;

    void AddImpulse(const CameraImpulse& impulse);
    // Sum of the live impulses now.
    Vector3 ImpulseOffset() const;
    size_t impulseCount() const { return impulses_.size(); }

    void OnAfterDestroy() override;

private:
    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<VirtualCamera>> virtualCameras_;
    std::vector<Ref<CameraBrain>> brains_;
    std::vector<CameraImpulse> impulses_;
    std::vector<Ref<VirtualCamera>> virtualSnapshot_;
    std::vector<Ref<CameraBrain>> brainSnapshot_;
    uint64_t activations_ = 0;
};

}  // namespace engine
