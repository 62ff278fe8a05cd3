#include "game/session/CameraTarget.h"

#include "engine/core/Math.h"

void CameraTarget::Update() {
    // Filled in once the fighter's targeting lands.
    enermy.Reset();
    if (!target || !enermy) return;
    target->SetPosition(engine::Vector3::Lerp(target->position(), enermy->position(), 0.1f));
}
