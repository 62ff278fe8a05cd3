#pragma once
// Camera shake on request (bullets striking the fighter), from the impulse source on the same
// scene object.
#include "engine/core/Behaviour.h"
#include "engine/render/VirtualCamera.h"

class CameraManager : public engine::Behaviour {
public:
    // The live camera manager, or null outside a fight scene.
    static CameraManager* Instance();

    // One impulse with the source's own settings; nothing without a source.
    void ShakeScreen();

    void Awake() override;
    void Start() override;

private:
    engine::Ref<engine::ImpulseSource> impulse;
};
