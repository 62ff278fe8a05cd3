#pragma once
// Collision shapes. A collider belongs to the nearest Rigidbody on its object or an ancestor;
// without one it is static, though it still follows its transform when that moves.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/physics/Physics.h"

namespace engine {

namespace physics_detail {
struct WorldImpl;
struct ColliderProxy;
}  // namespace physics_detail

enum class ColliderShapeKind : int32_t { Box = 0, Sphere = 1, Capsule = 2 };

// Authored description of a shape in the collider's local space (before scale).
struct ColliderShape {
    ColliderShapeKind kind = ColliderShapeKind::Box;
    Vector3 center;
    Vector3 size{1, 1, 1};  // box
    float radius = 0.5f;    // sphere, capsule
    float height = 2;       // capsule, end to end
    int32_t direction = 1;  // capsule axis: 0 x, 1 y, 2 z
};

// Switched on and off with Component::SetEnabled; a disabled collider, or one on an inactive
// object, is out of physics at once (queries in the same frame no longer see it) and its contacts
// end without Exit events.
class Collider : public Component {
public:
    Collider() = default;
    // Authored fields only: the copy registers with physics on its own.
    Collider(const Collider& other) : Component(other), isTrigger_(other.isTrigger_) {}
    ~Collider() override;

    // A trigger reports OnTrigger events and makes no contact response.
    bool isTrigger() const noexcept { return isTrigger_; }
    void SetIsTrigger(bool trigger) noexcept;

    // The body it belongs to (the nearest on its object or an ancestor), or null.
    Rigidbody* attachedRigidbody() const;
    // Its shape in local space, before scale.
    virtual ColliderShape shape() const = 0;

    // World-space box around the shape; false (and zeros) for an invalid shape or pose.
    bool GetBounds(Vector3& min, Vector3& max) const;
    // The point of the shape nearest to `point` (the point itself when inside); `point` for an
    // invalid shape.
    Vector3 ClosestPoint(const Vector3& point) const;
    // Casts against this collider alone, whether or not it is enabled.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    // Joins and leaves physics with the component's enabled state.
    void OnEnable() override;
    void OnDisable() override;

protected:
    // Shape setters call this so physics rebuilds the shape at the next sync.
    void ShapeChanged() noexcept;

private:
    friend struct physics_detail::WorldImpl;
    bool isTrigger_ = false;
    physics_detail::ColliderProxy* proxy_ = nullptr;
};

// A box: centre and full size in local space.
class BoxCollider final : public Collider {
public:
    const Vector3& center() const noexcept { return center_; }
    void SetCenter(const Vector3& c) { center_ = c, ShapeChanged(); }
    const Vector3& size() const noexcept { return size_; }
    // Negative or non-finite sizes leave the collider out of physics (with a log line).
    void SetSize(const Vector3& s) { size_ = s, ShapeChanged(); }
    ColliderShape shape() const override;

private:
    Vector3 center_;
    Vector3 size_{1, 1, 1};
};

// A sphere: centre and radius in local space (scaled by the largest axis).
class SphereCollider final : public Collider {
public:
    const Vector3& center() const noexcept { return center_; }
    void SetCenter(const Vector3& c) { center_ = c, ShapeChanged(); }
    float radius() const noexcept { return radius_; }
    void SetRadius(float r) { radius_ = r, ShapeChanged(); }
    ColliderShape shape() const override;

private:
    Vector3 center_;
    float radius_ = 0.5f;
};

// A capsule: centre, radius, height end to end and the axis it lies along.
class CapsuleCollider final : public Collider {
public:
    const Vector3& center() const noexcept { return center_; }
    void SetCenter(const Vector3& c) { center_ = c, ShapeChanged(); }
    float radius() const noexcept { return radius_; }
    void SetRadius(float r) { radius_ = r, ShapeChanged(); }
    // End to end, caps included; shorter than the diameter makes a sphere.
    float height() const noexcept { return height_; }
    void SetHeight(float h) { height_ = h, ShapeChanged(); }
    int32_t direction() const noexcept { return direction_; }
    void SetDirection(int32_t axis) { direction_ = axis, ShapeChanged(); }
    ColliderShape shape() const override;

private:
    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 2;
    int32_t direction_ = 1;
};

}  // namespace engine
