/*
 * Keeps idle effects in one list per name and hands them out again. Spawn takes from the back of a
 * list and instantiates the library's template only when no living instance is left; Despawn
 * deactivates an effect and appends it to the list of its name. Initialize has to run first,
 * because it sets the library Spawn copies from and the container Despawn parents to.
 */
#include "effects/EffectPool.h"

#include "effects/EffectLibrary.h"
#include "effects/EffectManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace EffectControl {

void EffectPool::Initialize() {
    // The manager on this object owns the pool, even when another manager was enabled after it
    // and is now the registered one.
    EffectManager* own = GetComponent<EffectManager>();
    manager = engine::Ref<EffectManager>(own ? own : EffectManager::Existing());
    library =
        manager ? engine::Ref<EffectLibrary>(manager->library()) : GetComponent<EffectLibrary>();
    pool_ = PoolMap();
    // The container is made once. A repeated call stops here with an empty map, and Despawn adds
    // the names again as effects return.
    if (poolGO_) return;
    engine::Transform* parent = manager ? manager->transform() : transform();
    poolGO_ = engine::GameObject::Create("Pool", parent)->transform();
    if (EffectLibrary* lib = library.Get()) {
        for (const auto& entry : lib->library)
            pool_.emplace(entry.first, std::vector<engine::Ref<Effect>>());
    }
}

Effect* EffectPool::Spawn(const std::string& name) {
    auto it = pool_.find(name);
    if (it != pool_.end()) {
        auto& list = it->second;
        // Instances destroyed behind the pool's back are dropped on the way.
        while (!list.empty()) {
            engine::Ref<Effect> last = std::move(list.back());
            list.pop_back();
            if (Effect* e = last.Get()) return e;
        }
    }
    EffectLibrary* lib = library.Get();
    if (!lib) return nullptr;
    Effect* original = lib->GetEffectGameObject(name);
    if (!original) return nullptr;
    Effect* copy = engine::Instantiate(engine::Ref<Effect>(original));
    if (!copy) return nullptr;
    // Despawn files an effect under its Name(), so the copy must carry the key it was requested
    // by.
    copy->SetName(name);
    copy->gameObject()->SetActive(false);
    return copy;
}

void EffectPool::Despawn(Effect* effect) {
    if (!effect) return;
    // Creates the list when the name has none yet.
    auto& list = pool_[effect->Name()];
    effect->gameObject()->SetActive(false);
    list.emplace_back(effect);
    if (engine::Transform* container = poolGO_.Get())
        effect->transform()->SetParent(container, true);
}

void EffectPool::ClearPool() {
    for (auto& [name, list] : pool_) {
        for (auto& e : list) {
            if (Effect* effect = e.Get()) engine::Destroy(effect->gameObject());
        }
        list.clear();
    }
}

}  // namespace EffectControl
