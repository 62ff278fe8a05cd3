#pragma once
// Places this object's camera at the mirror image of the main camera across a plane, once.
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

class ReflectionCamera : public engine::Behaviour {
public:
    void Start() override;

    engine::Ref<engine::Transform> mainCamera;    // its object carries a camera
    engine::Ref<engine::Transform> reflectPlane;  // its local x-z plane is the mirror
};
