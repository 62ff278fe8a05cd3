#include "game/session/CameraFraming.h"

#include "engine/render/Screen.h"

using engine::Mathf;
using engine::Vector3;

namespace {
// However narrow the screen, the camera backs off no further than this many times its portrait
// distance: past it the far plane would swallow the track.
constexpr float kFurthestBack = 3;
}  // namespace

float CameraFraming::Blend(float aspect) const {
    if (!(aspect < wideAspect)) return 0;
    if (!(wideAspect > tallAspect) || aspect <= tallAspect) return 1;
    return (wideAspect - aspect) / (wideAspect - tallAspect);
}

Vector3 CameraFraming::PortraitPosition(float aspect) const {
    const float back =
        aspect > 0 ? Mathf::Clamp(portraitAspect / aspect, 1.0f, kFurthestBack) : kFurthestBack;
    return portraitLookAt + (portraitPosition - portraitLookAt) * back;
}

void CameraFraming::Start() {
    if (follow) sceneOffset_ = follow->followOffset;
    if (camera) sceneFieldOfView_ = camera->fieldOfView;
}

void CameraFraming::LateUpdate() {
    engine::VirtualCamera* v = follow.Get();
    if (!v) return;
    const float aspect =
        static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
    const float t = Blend(aspect);
    engine::Camera* c = camera.Get();
    if (t <= 0) {
        // The scene's own framing, exactly as it was set.
        v->followOffset = sceneOffset_;
        v->lookAtOffset = Vector3::zero;
        if (c) c->fieldOfView = sceneFieldOfView_;
        return;
    }
    if (engine::Transform* fighter = v->Follow.Get()) {
        const Vector3 at = fighter->position();
        const Vector3 pose = Vector3::Lerp(at + sceneOffset_, PortraitPosition(aspect), t);
        v->followOffset = pose - at;
    }
    if (engine::Transform* aim = v->LookAt.Get())
        v->lookAtOffset = (portraitLookAt - aim->position()) * t;
    if (c) c->fieldOfView = Mathf::Lerp(sceneFieldOfView_, portraitFieldOfView, t);
}
