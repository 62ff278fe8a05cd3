/*
 * Builds a camera's matrices and converts points and rays between world, viewport and screen
 * space. The point conversions do not go through the matrices: they work from the transform and
 * the half extents of the view, and each screen variant passes through its viewport twin, so a
 * change to the viewport pair carries over to screen points and rays. Pixel sizes come from
 * Screen, whichever camera asks. Enabling a camera registers it with the world's CameraSystem,
 * which the static lookups query.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/PortableMath.h"
#include "engine/core/World.h"
#include "engine/render/CameraSystem.h"
#include "engine/render/Screen.h"

namespace engine {

// Null when there is no current world or it has no camera system.
Camera* Camera::main() {
    World* w = World::Current();
    auto* s = w ? w->FindSystem<CameraSystem>() : nullptr;
    return s ? s->Main() : nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    World* w = World::Current();
    auto* s = w ? w->FindSystem<CameraSystem>() : nullptr;
    return s ? s->Cameras() : std::vector<Camera*>{};
}

int32_t Camera::pixelWidth() const {
    return Screen::width();
}
int32_t Camera::pixelHeight() const {
    return Screen::height();
}
float Camera::aspect() const {
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

Matrix4x4 Camera::projectionMatrix() const {
    if (orthographic) {
        float h = orthographicSize, w = h * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::cameraToWorldMatrix() const {
    const Transform* t = transform();
    // Scale is fixed at one, so the object's own scale does not stretch camera space.
    return Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    Quaternion inv = Quaternion::Inverse(t->rotation());
    // The translation applies first, then the inverse rotation, undoing cameraToWorldMatrix in
    // reverse order.
    return Matrix4x4::Rotate(inv) * Matrix4x4::Translate(-t->position());
}

namespace {
// Half extents of the view at unit distance (perspective) or in world units (orthographic).
Vector2 HalfExtents(const Camera& c) {
    if (c.orthographic) return {c.orthographicSize * c.aspect(), c.orthographicSize};
    // At 60 degrees and aspect 2, h is tan 30 = 0.577 and the half width 1.155.
    float h = portable::Tan(c.fieldOfView * 0.5f * Mathf::Deg2Rad);
    return {h * c.aspect(), h};
}
}  // namespace

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Transform* t = transform();
    Vector3 v = Quaternion::Inverse(t->rotation()) * (world - t->position());
    Vector2 half = HalfExtents(*this);
    if (orthographic) return {0.5f + 0.5f * v.x / half.x, 0.5f + 0.5f * v.y / half.y, v.z};
    // On the camera plane the projection is undefined; a tiny depth keeps it finite.
    float z = v.z;
    if (std::fabs(z) < 1e-7f) z = z < 0 ? -1e-7f : 1e-7f;
    // Behind the camera the negative z mirrors x and y, so a caller has to look at the returned z,
    // which is the true depth and not the adjusted one.
    return {0.5f + 0.5f * v.x / (z * half.x), 0.5f + 0.5f * v.y / (z * half.y), v.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& vp) const {
    return {vp.x * static_cast<float>(pixelWidth()), vp.y * static_cast<float>(pixelHeight()),
            vp.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& sp) const {
    return {sp.x / static_cast<float>(pixelWidth()), sp.y / static_cast<float>(pixelHeight()),
            sp.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& vp) const {
    Vector2 half = HalfExtents(*this);
    float scale = orthographic ? 1.0f : vp.z;
    // The inverse of WorldToViewportPoint: with orthographic size 5 and aspect 2, x = 0.75 gives
    // 0.5 * 10 = 5 units to the right. In perspective the extents grow with vp.z, so depth 0
    // yields the camera's position whatever x and y are.
    Vector3 local{(vp.x * 2 - 1) * half.x * scale, (vp.y * 2 - 1) * half.y * scale, vp.z};
    const Transform* t = transform();
    return t->position() + t->rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(const Vector3& vp) const {
    Vector3 nearPoint = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
    if (orthographic) return Ray(nearPoint, transform()->forward());
    // Perspective rays fan out from the camera's position; a near plane of 0 would leave this
    // difference without a direction.
    return Ray(nearPoint, nearPoint - transform()->position());
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const {
    return ViewportPointToRay(ScreenToViewportPoint(screen));
}

void Camera::OnEnable() {
    World::Get().GetSystem<CameraSystem>().Add(this);
}

void Camera::OnDisable() {
    // Unlike OnEnable, this copes with a world or system that is absent.
    if (World* w = World::Current()) {
        if (auto* s = w->FindSystem<CameraSystem>()) s->Remove(this);
    }
}

}  // namespace engine
