/*
 * Keeps one manager per world and answers template requests from a dictionary filled on demand.
 * Awake publishes the manager in a world system, Instance reads it from there, and OnDestroy
 * withdraws it.
 */
#include "framework/ResourceManager.h"

#include "engine/core/Resources.h"
#include "engine/core/World.h"

namespace gk {
namespace {
// Per world, like every single instance, so a new world starts without one.
struct ResourceManagerState final : engine::WorldSystem {
    explicit ResourceManagerState(engine::World&) {}
    engine::Ref<ResourceManager> mInstance;
};
}  // namespace

ResourceManager* ResourceManager::Instance() {
    engine::World* world = engine::World::Current();
    if (!world) return nullptr;
    auto* state = world->FindSystem<ResourceManagerState>();
    return state ? state->mInstance.Get() : nullptr;
}

void ResourceManager::Awake() {
    engine::DontDestroyOnLoad(gameObject());
    engine::World::Get().GetSystem<ResourceManagerState>().mInstance = this;
}

void ResourceManager::OnDestroy() {
    auto* state = engine::World::Get().FindSystem<ResourceManagerState>();
    // A later Awake may have put another manager here; comparing control blocks keeps the old
    // one's destruction from clearing its successor.
    if (state && state->mInstance.controlBlock() == controlBlock()) state->mInstance.Reset();
}

engine::Ref<engine::GameObject> ResourceManager::GetUIPrefab(const std::string& name) {
    auto it = mUIPrefabDict.find(name);
    if (it != mUIPrefabDict.end()) return it->second;
    engine::Ref<engine::GameObject> loaded = engine::Resources::Has(name)
                                                 ? engine::Resources::Load(name)
                                                 : engine::Ref<engine::GameObject>();
    // The empty handle of a missing path is stored too, so a template that becomes available later
    // stays unseen until its entry is erased.
    mUIPrefabDict.emplace(name, loaded);
    return loaded;
}

}  // namespace gk
