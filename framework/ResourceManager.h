#pragma once
// Loads panel templates by resource path and caches them, misses included.
#include <map>
#include <string>

#include "engine/core/Behaviour.h"

namespace gk {

class ResourceManager : public engine::Behaviour {
public:
    static ResourceManager* Instance();

    engine::Ref<engine::GameObject> GetUIPrefab(const std::string& name);

    std::map<std::string, engine::Ref<engine::Object>> mMinimapDict;  // unused
    std::map<std::string, engine::Ref<engine::GameObject>> mUIPrefabDict;

    ResourceManager() = default;
    // The cache belongs to the live instance.
    ResourceManager(const ResourceManager& other) : engine::Behaviour(other) {}

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace gk
