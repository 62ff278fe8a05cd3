#pragma once
// Idle effect instances per name, so a steady stream of effects creates no scene objects once
// each name has reached its peak count.
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/Effect.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace EffectControl {

class EffectLibrary;
class EffectManager;

class EffectPool : public engine::Behaviour {
public:
    using PoolMap = std::unordered_map<std::string, std::vector<engine::Ref<Effect>>>;

    void Initialize();
    // An inactive instance (the most recently returned first), or null when the library has no
    // usable template of that name.
    Effect* Spawn(const std::string& name);
    void Despawn(Effect* effect);
    // Destroys every idle instance; the names stay.
    void ClearPool();

    const PoolMap& pool() const noexcept { return pool_; }
    engine::Transform* poolGO() const noexcept { return poolGO_.Get(); }

    engine::Ref<EffectManager> manager;
    engine::Ref<EffectLibrary> library;

private:
    engine::Ref<engine::Transform> poolGO_;
    PoolMap pool_;
};

}  // namespace EffectControl
