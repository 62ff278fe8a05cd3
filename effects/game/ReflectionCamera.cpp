/*
 * Copies the main camera's position, angles and field of view to this object, mirrored through the
 * plane's local space.
 */
#include "effects/game/ReflectionCamera.h"

#include <fmt/format.h>

#include "engine/core/Debug.h"
#include "engine/render/Camera.h"

void ReflectionCamera::Start() {
    engine::Transform* main = mainCamera.Get();
    engine::Transform* plane = reflectPlane.Get();
    if (!main || !plane) return;
    const engine::Vector3 p = plane->InverseTransformPoint(main->position());
    engine::Debug::Log(fmt::format("{}", p));
    // The mirror is y = 0 in plane space: a camera at (1, 3, 2) goes to (1, -3, 2).
    transform()->SetPosition(plane->TransformPoint(engine::Vector3(p.x, -p.y, p.z)));
    const engine::Vector3 e = main->eulerAngles();
    transform()->SetEulerAngles(engine::Vector3(-e.x, e.y, e.z));
    auto* own = GetComponent<engine::Camera>();
    const auto* theirs = main->GetComponent<engine::Camera>();
    if (own && theirs) own->fieldOfView = theirs->fieldOfView;
}
