#pragma once
// Lets pointer events reach 3D objects with colliders: casts a ray from the camera on this object
// (or the main camera when there is none here) through the pointer.
#include "engine/ui/EventSystem.h"

namespace engine {

class Camera;

class PhysicsRaycaster : public BaseRaycaster {
public:
    int32_t eventMask = -1;  // layers that take part

    Camera* eventCamera() const;
    bool Raycast(const Vector2& screenPoint, RaycastResult& result) override;
};

}  // namespace engine
