#include "game/weapons/BulletManager.h"

#include "engine/core/World.h"

namespace {
engine::Ref<BulletManager> instance;
}

BulletManager* BulletManager::Instance() {
    return instance.Get();
}

void BulletManager::Awake() {
    instance = engine::Ref<BulletManager>(this);
    engine::World::Get().OnEnd([] { instance.Reset(); });
}

engine::GameObject* BulletManager::CreateBullet(const engine::Ref<engine::GameObject>& go,
                                                engine::Transform* bT, const std::string& path) {
    (void)go, (void)bT, (void)path;
    return nullptr;
}
void BulletManager::ClearItem(engine::GameObject* obj) {
    (void)obj;
}
void BulletManager::ClearBullet() {}
