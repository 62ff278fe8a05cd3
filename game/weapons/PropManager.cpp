/*
 * Spawns batches of pickups and recycles them through the registry's pool. CreateProps asks the
 * pool for an idle object first and instantiates a prefab only when it gets none; propList records
 * what is in play until TakeBack. Awake must run before CreateProps, since it fetches the pool.
 */
#include "game/weapons/PropManager.h"

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "game/session/GameConfig.h"
#include "game/weapons/Pools.h"
#include "game/weapons/Prop.h"

namespace {
engine::Ref<PropManager> instance;
}

PropManager* PropManager::Instance() {
    return instance.Get();
}

void PropManager::Awake() {
    instance = engine::Ref<PropManager>(this);
    engine::World::Get().OnEnd([] { instance.Reset(); });
    poolComponent = weapons_detail::RegistryPool();
}

void PropManager::CreateProps() {
    gk::IReusePoolComponent* pool = weapons_detail::LivePool(poolComponent);
    if (!pool || propPre.empty()) return;
    // The fraction is cut off: a draw of 14.7 places 14 props.
    const auto n = static_cast<int32_t>(engine::Random::Range(propNumLimit.x, propNumLimit.y));
    for (int32_t k = 0; k < n; ++k) {
        const int32_t a = engine::Random::Range(0, static_cast<int32_t>(propPre.size()));
        // Keys count from 1, so index 0 gives the path followed by "1".
        const std::string key = GameConfig::PropPrefabPath + std::to_string(a + 1);
        engine::GameObject* obj = pool->Get(gk::ReusePoolType::GameObject, key);
        if (!obj) {
            // An empty prefab slot uses up its turn, so the batch can be smaller than n.
            if (!propPre[a]) continue;
            obj = engine::Instantiate(propPre[a]);
            obj->transform()->SetParent(transform(), true);
            obj->SetName(key);
            pool->Add(gk::ReusePoolType::GameObject, key, obj, true);
        }
        if (Prop* prop = obj->GetComponent<Prop>()) {
            prop->ReUse();
        } else {
            obj->SetActive(true);
        }
        propList.emplace_back(obj);
    }
}

void PropManager::ClearItem(engine::GameObject* obj) {
    if (!obj) return;
    // Walks backwards so that an erase does not shift the entries still to be checked.
    for (size_t i = propList.size(); i-- > 0;) {
        if (propList[i] == obj) {
            propList.erase(propList.begin() + static_cast<std::ptrdiff_t>(i));
            TakeBack(obj);
        }
    }
}

void PropManager::ClearAllProps() {
    while (!propList.empty()) {
        // Copied before pop_back, which would leave a reference to the last element dangling.
        engine::Ref<engine::GameObject> last = propList.back();
        propList.pop_back();
        if (engine::GameObject* obj = last.Get()) TakeBack(obj);
    }
}

void PropManager::TakeBack(engine::GameObject* obj) {
    obj->SetActive(false);
    if (gk::IReusePoolComponent* pool = weapons_detail::LivePool(poolComponent)) {
        pool->Useing(gk::ReusePoolType::GameObject, obj, false);
    }
}
