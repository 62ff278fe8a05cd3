/*
 * Hands out shots from a shared pool and takes them back. CreateBullet reuses an idle copy under
 * the given key and instantiates one only when there is none; ClearItem marks it idle again, and
 * ClearBullet destroys the children outright. CreateBullet returns null without a pool, or with
 * nothing idle and no template, so callers must check.
 */
#include "game/weapons/BulletManager.h"

#include "engine/core/World.h"
#include "game/weapons/Pools.h"

namespace {
engine::Ref<BulletManager> instance;
}

BulletManager* BulletManager::Instance() {
    return instance.Get();
}

void BulletManager::Awake() {
    instance = engine::Ref<BulletManager>(this);
    engine::World::Get().OnEnd([] { instance.Reset(); });
    poolComponent = weapons_detail::RegistryPool();
}

engine::GameObject* BulletManager::CreateBullet(const engine::Ref<engine::GameObject>& go,
                                                engine::Transform* bT, const std::string& path) {
    gk::IReusePoolComponent* pool = weapons_detail::LivePool(poolComponent);
    if (!pool) return nullptr;
    engine::GameObject* obj = pool->Get(gk::ReusePoolType::GameObject, path);
    if (!obj) {
        if (!go) return nullptr;  // nothing idle and nothing to copy
        obj = engine::Instantiate(go, transform(), false);
        // Filed under the key Get searches, so later calls with this path can reuse it.
        pool->Add(gk::ReusePoolType::GameObject, path, obj, true);
    }
    if (bT) obj->transform()->SetPositionAndRotation(bT->position(), bT->rotation());
    obj->SetActive(true);
    return obj;
}

void BulletManager::ClearItem(engine::GameObject* obj) {
    if (!obj) return;
    if (gk::IReusePoolComponent* pool = weapons_detail::LivePool(poolComponent)) {
        pool->Useing(gk::ReusePoolType::GameObject, obj, false);
    }
    obj->SetActive(false);
}

void BulletManager::ClearBullet() {
    engine::Transform* t = transform();
    // Counting down keeps the remaining indices valid as children go.
    for (int32_t i = t->childCount() - 1; i >= 0; --i)
        engine::Destroy(t->GetChild(i)->gameObject());
}
