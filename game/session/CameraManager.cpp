/*
 * Passes shake requests to the impulse source that Start looks up on the same object; until then,
 * or without a source, a request does nothing.
 */
#include "game/session/CameraManager.h"

#include "engine/core/World.h"

namespace {
engine::Ref<CameraManager> instance_;
}  // namespace

CameraManager* CameraManager::Instance() {
    return instance_.Get();
}

void CameraManager::Awake() {
    instance_ = engine::Ref<CameraManager>(this);
    engine::World::Get().OnEnd([] { instance_.Reset(); });
}

void CameraManager::Start() {
    impulse =
        engine::Ref<engine::ImpulseSource>(gameObject()->GetComponent<engine::ImpulseSource>());
}

void CameraManager::ShakeScreen() {
    if (impulse) impulse->GenerateImpulse();
}
