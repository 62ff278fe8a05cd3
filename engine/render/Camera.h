#pragma once
// Cameras: projection, the conversions between world, viewport and screen, and the main camera.
//
// Left-handed, looking along the camera's +z. Viewport (0,0) is bottom-left and (1,1) top-right
// with z the distance along the camera's forward (negative behind it); screen points are pixels
// with (0,0) bottom-left.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ray.h"
#include "engine/render/Material.h"

namespace engine {

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height in world units
    float depth = 0;             // drawing order: lower first
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0};
    int32_t cullingMask = -1;
    // Drawn behind everything instead of the background colour: a "Skybox/Procedural" material
    // with "_SkyColor", "_HorizonColor" and "_GroundColor".
    MaterialPtr skybox;
    // Linear distance fog over lit and unlit surfaces; off while fogEnd is not beyond fogStart.
    Color fogColor{0.5f, 0.6f, 0.7f, 1};
    float fogStart = 0;
    float fogEnd = 0;

    // The first enabled camera, in creation order, on an active object tagged "MainCamera".
    static Camera* main();
    // Enabled cameras on active objects, in creation order.
    static std::vector<Camera*> allCameras();

    int32_t pixelWidth() const;
    int32_t pixelHeight() const;
    float aspect() const;

    Matrix4x4 projectionMatrix() const;
    // World to camera space (camera at the origin looking along +z; no scale).
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const;

    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    // z is the distance along the camera's forward.
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // From the near plane through the point (z ignored).
    Ray ViewportPointToRay(const Vector3& viewport) const;
    Ray ScreenPointToRay(const Vector3& screen) const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
