#pragma once
// A simulated body. Dynamic bodies move under forces and write their pose back to the transform
// after each step; kinematic bodies follow their transform and never sleep. Changes made between
// steps (kinematic flag, forces, velocities) take effect at the next step.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Physics.h"

namespace engine {

namespace physics_detail {
struct WorldImpl;
struct BodyProxy;
}  // namespace physics_detail

class Rigidbody final : public Component {
public:
    Rigidbody() = default;
    // Authored settings only; velocities, pending forces and the simulation handle start afresh.
    Rigidbody(const Rigidbody& other);
    ~Rigidbody() override;

    // Settings, read at the next step: mass (1), drag (0), angular drag (0.05), gravity (on),
    // kinematic (off) and frozen axes (none). Bad values are refused with a log line.
    float mass() const noexcept { return mass_; }
    // Refuses non-positive or non-finite masses with a log line.
    void SetMass(float mass);
    float drag() const noexcept { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const noexcept { return angularDrag_; }
    void SetAngularDrag(float drag);
    bool useGravity() const noexcept { return useGravity_; }
    void SetUseGravity(bool use) noexcept;
    bool isKinematic() const noexcept { return isKinematic_; }
    void SetIsKinematic(bool kinematic) noexcept;
    RigidbodyConstraints constraints() const noexcept { return constraints_; }
    void SetConstraints(RigidbodyConstraints c) noexcept;

    // Linear velocity in units a second; non-finite values are refused with a log line.
    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    // Radians per second about each axis.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);

    // Force (the default) and Acceleration act over one fixed step: dv = F * dt / m and a * dt.
    // Impulse and VelocityChange act at once at the next step: dv = F / m and dv = F.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddForce(float x, float y, float z, ForceMode mode = ForceMode::Force) {
        AddForce(Vector3(x, y, z), mode);
    }
    // Turns about the centre of mass; a force at a world point pushes and turns.
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& position,
                            ForceMode mode = ForceMode::Force);

    // The body's world pose (its transform's).
    Vector3 position() const;
    Quaternion rotation() const;
    // Moves the body's transform at the next fixed step.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    // Puts a dynamic body to rest until something touches or wakes it; whether it rests.
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    // Joins and leaves the simulation with the component's enabled state.
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct physics_detail::WorldImpl;
    friend class Collider;
    bool ValidVector(const Vector3& v, const char* what) const;
    // Tells the simulation to look at this body at the next step.
    void Touch() noexcept;

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;

    // Engine state.
    physics_detail::BodyProxy* proxy_ = nullptr;
    Vector3 velocity_;
    Vector3 angularVelocity_;
    Vector3 pendingVelocityChange_;
    Vector3 pendingAngularImpulse_;  // torque * time: scaled by the inverse inertia at the step
    Vector3 pendingAngularVelocityChange_;
    bool hasPendingForces_ = false;
    bool sleepRequested_ = false;
    bool wakeRequested_ = false;
    bool hasMovePosition_ = false;
    bool hasMoveRotation_ = false;
    Vector3 movePosition_;
    Quaternion moveRotation_;
};

}  // namespace engine
