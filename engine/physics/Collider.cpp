/*
 * Keeps a collider's registration with physics in step with its component life, and answers
 * questions about that one shape. Enabling registers it with the current world; disabling and
 * destruction unregister it through proxy_, and a change of shape or trigger flag asks the proxy
 * to restructure. While proxy_ is null those steps do nothing. Bounds, closest point and raycast
 * rebuild the world shape from the transform at each call, so they need no registration.
 */
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine {

using namespace physics_detail;

// Goes through the proxy's owner and not World::Current(), which may be another world or null by
// now.
Collider::~Collider() {
    if (proxy_) proxy_->owner->UnregisterCollider(this);
}

void Collider::ShapeChanged() noexcept {
    if (proxy_) proxy_->Restructure();
}

void Collider::SetIsTrigger(bool trigger) noexcept {
    isTrigger_ = trigger;
    if (proxy_) proxy_->Restructure();
}

void Collider::OnEnable() {
    if (World* w = World::Current())
        Access::Of(w->GetSystem<PhysicsWorld>()).RegisterCollider(this);
}

void Collider::OnDisable() {
    if (proxy_) proxy_->owner->UnregisterCollider(this);
}

Rigidbody* Collider::attachedRigidbody() const {
    const Transform* t = transform();
    for (; t; t = t->parent()) {
        for (const auto& comp : t->gameObject()->components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            // While this collider is registered, a body without a proxy is passed over and the
            // search goes on to the ancestors; while it is not, the nearest Rigidbody counts.
            if (rb && (rb->proxy_ || !proxy_)) return rb;
        }
    }
    return nullptr;
}

bool Collider::GetBounds(Vector3& min, Vector3& max) const {
    WorldShape s;
    std::string error;
    if (!ComputeWorldShape(*this, s, error)) {
        min = max = Vector3::zero;
        return false;
    }
    ShapeBounds(s, min, max);
    return true;
}

Vector3 Collider::ClosestPoint(const Vector3& point) const {
    WorldShape s;
    std::string error;
    if (!Finite(point) || !ComputeWorldShape(*this, s, error)) return point;
    return ClosestPointOnShape(s, point);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    WorldShape s;
    std::string error;
    // RayShape reads t as a distance, so the direction should have unit length; this turns away
    // zero and anything shorter than about 0.71.
    if (!Finite(ray.origin) || !Finite(ray.direction) || ray.direction.sqrMagnitude() < 0.5f ||
        std::isnan(maxDistance) || !ComputeWorldShape(*this, s, error)) {
        return false;
    }
    float d = 0;
    Vector3 n;
    if (!RayShape(s, ray.origin, ray.direction, maxDistance, d, n)) return false;
    hit.point = ray.GetPoint(d);
    hit.normal = n;
    hit.distance = d;
    hit.collider = const_cast<Collider*>(this);
    return true;
}

ColliderShape BoxCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShapeKind::Box;
    s.center = center_;
    s.size = size_;
    return s;
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShapeKind::Sphere;
    s.center = center_;
    s.radius = radius_;
    return s;
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShapeKind::Capsule;
    s.center = center_;
    s.radius = radius_;
    s.height = height_;
    s.direction = direction_;
    return s;
}

}  // namespace engine
