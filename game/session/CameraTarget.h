#pragma once
// Glides the camera set-up's aim transform towards the aim point of the fighter's current target,
// a tenth of the way each frame.
#include "engine/core/Behaviour.h"
#include "engine/core/Transform.h"

class CameraTarget : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> target;  // the aim transform (scene)

    void Update() override;

private:
    engine::Ref<engine::Transform> enermy;
};
