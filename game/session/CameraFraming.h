#pragma once
// Frames the fight for the screen's shape. At the landscape shape the scene was set for, and any
// wider one, the follow camera keeps the scene's own framing untouched. Towards a portrait screen,
// which lacks the horizontal view, it blends into a fixed pose that holds the fighter's whole box,
// the enemies ahead and the track: further back and higher, tilted down, so the height a tall
// screen has to spare shows the track and the enemies rather than empty sky.
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/VirtualCamera.h"

class CameraFraming : public engine::Behaviour {
public:
    engine::Ref<engine::VirtualCamera> follow;  // the fighter's follow camera (scene)
    engine::Ref<engine::Camera> camera;         // the camera whose field of view it sets (scene)
    float wideAspect = 16.0f / 9.0f;            // width / height at and above which nothing changes
    float tallAspect = 9.0f / 16.0f;            // at and below which the portrait pose holds
    // The portrait pose, in world space, for a movement box about the origin, at `portraitAspect`;
    // a narrower screen moves the camera back along its line of sight until the box fits again.
    engine::Vector3 portraitPosition{0, 38, -50};
    engine::Vector3 portraitLookAt{0, -6, 40};
    float portraitFieldOfView = 56;
    float portraitAspect = 0.46f;

    // 0 at `wideAspect` and wider, 1 at `tallAspect` and narrower, linear in between.
    float Blend(float aspect) const;
    // Where the portrait pose puts the camera on a screen of this shape.
    engine::Vector3 PortraitPosition(float aspect) const;

    void Start() override;
    void LateUpdate() override;

private:
    engine::Vector3 sceneOffset_;
    float sceneFieldOfView_ = 60;
};
