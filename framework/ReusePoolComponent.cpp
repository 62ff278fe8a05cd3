/*
 * Routes each request to the pool registered for its type, and lets that pool pick an idle object
 * by name. Objects are listed per name, but their in-use flags are kept per instance id, so
 * claiming or releasing needs only the object. A caller that got an object must release it through
 * UseingObject before it can be handed out again.
 */
#include "framework/ReusePoolComponent.h"

namespace gk {

std::string ReusePoolTypeName(ReusePoolType type) {
    switch (type) {
        case ReusePoolType::GameObject:
            return "GameObject";
        case ReusePoolType::UI:
            return "UI";
    }
    return std::to_string(static_cast<int32_t>(type));
}

void GameObjectPool::AddObject(const std::string& name, engine::Ref<engine::GameObject> t) {
    abMap[name].push_back(std::move(t));
}

engine::Ref<engine::GameObject> GameObjectPool::GetObject(const std::string& name) {
    auto it = abMap.find(name);
    return GetUsable(it == abMap.end() ? nullptr : &it->second);
}

engine::Ref<engine::GameObject> GameObjectPool::GetUsable(
    std::vector<engine::Ref<engine::GameObject>>* list) {
    if (!list) return {};
    // Searches in the order added: with A busy and B idle, B is claimed and returned, and the next
    // request gets an empty handle until one is released.
    for (auto& object : *list) {
        auto flag = isUseingMap.find(object.GetInstanceID());
        if (flag != isUseingMap.end() && flag->second) continue;
        isUseingMap[object.GetInstanceID()] = true;
        return object;
    }
    return {};
}

void GameObjectPool::UseingObject(const engine::Ref<engine::GameObject>& t, bool useing) {
    isUseingMap[t.GetInstanceID()] = useing;
}

ReusePoolComponent::ReusePoolComponent() {
    // Only this type gets a pool; for a type without one, adds and flag changes are ignored and
    // requests return an empty handle.
    reusePoolMap.emplace(ReusePoolType::GameObject, std::make_unique<GameObjectPool>());
}

IReusePool* ReusePoolComponent::Pool(ReusePoolType poolType) const {
    auto it = reusePoolMap.find(poolType);
    return it == reusePoolMap.end() ? nullptr : it->second.get();
}

void ReusePoolComponent::AddObject(ReusePoolType poolType, const std::string& name,
                                   engine::Ref<engine::GameObject> t, bool useing) {
    IReusePool* pool = Pool(poolType);
    if (!pool) return;
    // Passes a copy, because the handle is needed again to set the flag.
    pool->AddObject(name, t);
    pool->UseingObject(t, useing);
}

engine::Ref<engine::GameObject> ReusePoolComponent::GetObject(ReusePoolType poolType,
                                                              const std::string& name) {
    IReusePool* pool = Pool(poolType);
    return pool ? pool->GetObject(name) : engine::Ref<engine::GameObject>();
}

void ReusePoolComponent::UseingObject(ReusePoolType poolType,
                                      const engine::Ref<engine::GameObject>& t, bool isUseing) {
    if (IReusePool* pool = Pool(poolType)) pool->UseingObject(t, isUseing);
}

}  // namespace gk
