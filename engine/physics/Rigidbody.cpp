/*
 * Holds a body's settings and requests on the component and leaves the simulation to act on them
 * later. Setters and force calls write plain fields, and most then call Touch so the body's proxy
 * is looked at in the next sync; velocities are also passed straight to the simulated body when
 * there is one. The proxy pointer is null while the body is unregistered, so calls that need the
 * simulation test it first. Vectors and numbers are checked before anything is stored, because one
 * NaN added to a running sum would stay in it.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine {

using namespace physics_detail;

// The proxy pointer is left null in the copy: sharing it would let the copy's destructor act on
// the original's registration.
Rigidbody::Rigidbody(const Rigidbody& other)
    : Component(other),
      mass_(other.mass_),
      drag_(other.drag_),
      angularDrag_(other.angularDrag_),
      useGravity_(other.useGravity_),
      isKinematic_(other.isKinematic_),
      constraints_(other.constraints_) {}

Rigidbody::~Rigidbody() {
    // Covers a body destroyed while still registered, so the world keeps no proxy pointing at a
    // dead component.
    if (proxy_) proxy_->owner->UnregisterBody(this);
}

void Rigidbody::OnEnable() {
    // Without a current world the body stays unregistered, and the setters then only change its
    // fields.
    if (World* w = World::Current()) Access::Of(w->GetSystem<PhysicsWorld>()).RegisterBody(this);
}

void Rigidbody::OnDisable() {
    if (proxy_) proxy_->owner->UnregisterBody(this);
}

bool Rigidbody::ValidVector(const Vector3& v, const char* what) const {
    if (Finite(v)) return true;
    Debug::LogError(fmt::format("Rigidbody of '{}': {} ({}, {}, {}) is not finite; ignored",
                                gameObject() ? gameObject()->name() : "?", what, v.x, v.y, v.z));
    return false;
}

void Rigidbody::Touch() noexcept {
    if (proxy_) proxy_->owner->Touch(*proxy_);
}

void Rigidbody::SetIsKinematic(bool kinematic) noexcept {
    isKinematic_ = kinematic;
    // Touch alone would leave a mode switch for the next step; this flag makes a query's sync look
    // at touched bodies too.
    if (proxy_) proxy_->owner->bodiesDirty = true;
    Touch();
}

void Rigidbody::SetUseGravity(bool use) noexcept {
    useGravity_ = use;
    Touch();
}

void Rigidbody::SetConstraints(RigidbodyConstraints c) noexcept {
    constraints_ = c;
    Touch();
}

void Rigidbody::SetMass(float mass) {
    // AddForce divides by the mass, so zero must never get in. NaN fails every comparison, so only
    // the isfinite test catches it.
    if (!std::isfinite(mass) || mass <= 0) {
        Debug::LogError(fmt::format("Rigidbody of '{}': mass {} refused (it must be positive)",
                                    gameObject() ? gameObject()->name() : "?", mass));
        return;
    }
    mass_ = mass;
}

void Rigidbody::SetDrag(float drag) {
    if (!std::isfinite(drag) || drag < 0) {
        Debug::LogError(fmt::format("Rigidbody of '{}': drag {} refused (it must be >= 0)",
                                    gameObject() ? gameObject()->name() : "?", drag));
        return;
    }
    drag_ = drag;
}

void Rigidbody::SetAngularDrag(float drag) {
    if (!std::isfinite(drag) || drag < 0) {
        Debug::LogError(fmt::format("Rigidbody of '{}': angular drag {} refused (it must be >= 0)",
                                    gameObject() ? gameObject()->name() : "?", drag));
        return;
    }
    angularDrag_ = drag;
}

Vector3 Rigidbody::velocity() const {
    // A simulated body's velocity changes during steps, so it is read from the simulation;
    // otherwise the last value set is returned.
    return proxy_ && proxy_->body ? proxy_->owner->BodyVelocity(*proxy_) : velocity_;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    if (!ValidVector(v, "velocity")) return;
    velocity_ = v;
    if (proxy_ && proxy_->body) proxy_->owner->SetBodyVelocity(*proxy_, v);
    Touch();
}

Vector3 Rigidbody::angularVelocity() const {
    return proxy_ && proxy_->body ? proxy_->owner->BodyAngularVelocity(*proxy_) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (!ValidVector(w, "angular velocity")) return;
    angularVelocity_ = w;
    if (proxy_ && proxy_->body) proxy_->owner->SetBodyAngularVelocity(*proxy_, w);
    Touch();
}

// Forces add up as a velocity change until a step takes them. With mass 2 and a step of 0.02 s, a
// Force of 10 adds 10 * (0.02 / 2) = 0.1, an Impulse of 10 adds 5. Mass and step length are those
// at the time of the call; a later SetMass doesn't rescale what is pending.
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (!ValidVector(force, "force")) return;
    const float dt = Time::fixedDeltaTime();
    switch (mode) {
        case ForceMode::Force:
            pendingVelocityChange_ += force * (dt / mass_);
            break;
        case ForceMode::Acceleration:
            pendingVelocityChange_ += force * dt;
            break;
        case ForceMode::Impulse:
            pendingVelocityChange_ += force / mass_;
            break;
        case ForceMode::VelocityChange:
            pendingVelocityChange_ += force;
            break;
    }
    hasPendingForces_ = true;
    Touch();
}

// Two sums are kept because the inertia isn't applied here: Force and Impulse still need scaling
// by it, while Acceleration and VelocityChange bypass it.
void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (!ValidVector(torque, "torque")) return;
    const float dt = Time::fixedDeltaTime();
    switch (mode) {
        case ForceMode::Force:
            pendingAngularImpulse_ += torque * dt;
            break;
        case ForceMode::Impulse:
            pendingAngularImpulse_ += torque;
            break;
        case ForceMode::Acceleration:
            pendingAngularVelocityChange_ += torque * dt;
            break;
        case ForceMode::VelocityChange:
            pendingAngularVelocityChange_ += torque;
            break;
    }
    hasPendingForces_ = true;
    Touch();
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    // Both are checked first, so a bad position can't leave the push applied without its turn.
    if (!ValidVector(force, "force") || !ValidVector(position, "position")) return;
    AddForce(force, mode);
    // The lever arm starts at the transform's position: an arm of (1, 0, 0) and a force of (0, 10,
    // 0) give a torque of (0, 0, 10), and a force at that position gives none.
    AddTorque(Vector3::Cross(position - transform()->position(), force), mode);
}

Vector3 Rigidbody::position() const {
    return transform()->position();
}
Quaternion Rigidbody::rotation() const {
    return transform()->rotation();
}

void Rigidbody::MovePosition(const Vector3& position) {
    if (!ValidVector(position, "MovePosition target")) return;
    // Only the target is stored, so position() is unchanged until it is applied, and a second call
    // before then replaces the first.
    movePosition_ = position;
    hasMovePosition_ = true;
    Touch();
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
    if (!Finite(rotation)) {
        Debug::LogError(fmt::format("Rigidbody of '{}': MoveRotation target is not finite; ignored",
                                    gameObject() ? gameObject()->name() : "?"));
        return;
    }
    moveRotation_ = rotation.normalized();
    hasMoveRotation_ = true;
    Touch();
}

void Rigidbody::Sleep() {
    // Each request clears the opposite one, so the last of Sleep and WakeUp before a step wins.
    sleepRequested_ = true;
    wakeRequested_ = false;
    Touch();
}

void Rigidbody::WakeUp() {
    wakeRequested_ = true;
    sleepRequested_ = false;
    Touch();
}

bool Rigidbody::IsSleeping() const {
    if (isKinematic_) return false;
    // A pending request answers ahead of the simulation, so the result matches the last call even
    // before a step has run.
    if (sleepRequested_) return true;
    if (wakeRequested_) return false;
    return proxy_ && proxy_->owner->BodySleeping(*proxy_);
}

}  // namespace engine
