/*
 * Turns a screen point into a camera ray and reports the collider it hits, leaving the result
 * untouched when it fails.
 */
#include "engine/ui/PhysicsRaycaster.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

namespace engine {

Camera* PhysicsRaycaster::eventCamera() const {
    if (auto* c = GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
    return Camera::main();
}

bool PhysicsRaycaster::Raycast(const Vector2& screenPoint, RaycastResult& result) {
    Camera* cam = eventCamera();
    if (!cam) return false;
    Ray ray = cam->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
    // The ray is as long as the depth between the clip planes: near 1 and far 101 give 100.
    float maxDistance = cam->farClipPlane - cam->nearClipPlane;
    RaycastHit hit;
    // A layer must be in both masks; with eventMask at -1 the camera's mask alone decides.
    if (!Physics::Raycast(ray, hit, maxDistance, eventMask & cam->cullingMask)) return false;
    if (!hit.collider || !hit.collider->gameObject()) return false;
    result.gameObject = Ref<GameObject>(hit.collider->gameObject());
    result.distance = hit.distance;
    result.worldPosition = hit.point;
    result.worldNormal = hit.normal;
    result.screenPosition = screenPoint;
    return true;
}

}  // namespace engine
