#pragma once
// Virtual cameras (a follow target with an offset and damping, a look-at target, a priority), the
// brain on the real camera that takes the pose of the best live one, and impulse sources that
// shake the brain's output.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace engine {

class Camera;

class VirtualCamera : public Component {
public:
    enum class Binding : int32_t {
        World,   // the offset is in world axes
        Target,  // the offset turns with the follow target
    };

    VirtualCamera() = default;
    VirtualCamera(const VirtualCamera& other)
        : Component(other),
          Follow(other.Follow),
          LookAt(other.LookAt),
          followOffset(other.followOffset),
          damping(other.damping),
          lookAtOffset(other.lookAtOffset),
          binding(other.binding),
          priority(other.priority) {}

    Ref<Transform> Follow;
    Ref<Transform> LookAt;
    Vector3 followOffset{0, 0, -10};
    // Seconds to close 99% of the gap, per world axis; 0 follows rigidly.
    Vector3 damping{1, 1, 1};
    // World offset added to the look-at target's position: where the camera looks instead.
    Vector3 lookAtOffset{0, 0, 0};
    Binding binding = Binding::World;
    int32_t priority = 10;

    // Moves this object towards its targets; the first update after enabling snaps.
    void UpdatePose(float dt);
    // Live: enabled on an active object.
    bool isLive() const { return isActiveAndEnabled(); }
    uint64_t activation() const { return activation_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    uint64_t activation_ = 0;
    bool snap_ = true;
};

// Put on the main camera: after late update it moves the camera to the best live virtual
// camera's pose plus the impulses' shake. With no live virtual camera it leaves the camera alone.
class CameraBrain : public Component {
public:
    // The virtual camera whose pose was taken last frame, or empty.
    const Ref<VirtualCamera>& activeVirtualCamera() const { return active_; }
    Camera* outputCamera() const;

    void Resolve(VirtualCamera* best, const Vector3& shake);

    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<VirtualCamera> active_;
};

class ImpulseSource : public Component {
public:
    float amplitude = 1;    // multiplies the velocity
    float frequency = 12;   // Hz
    float duration = 0.3f;  // seconds, decaying to nothing
    Vector3 defaultVelocity{0, -1, 0};

    void GenerateImpulse();
    void GenerateImpulse(float force);  // the default velocity times `force`
    void GenerateImpulse(const Vector3& velocity);
};

}  // namespace engine
