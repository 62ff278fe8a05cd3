#pragma once
// The single container of shots: every bullet, cluster and missile is a child of its object.
// The HUD's retry clears them all; callers that want reuse create bullets through its pool.
#include <string>

#include "engine/core/Behaviour.h"

namespace gk {
class IReusePoolComponent;
}

class BulletManager : public engine::Behaviour {
public:
    static BulletManager* Instance();

    // An idle pooled copy of `go` under the key `path` (or a new one), placed at bT and active.
    engine::GameObject* CreateBullet(const engine::Ref<engine::GameObject>& go,
                                     engine::Transform* bT, const std::string& path);
    // Marks a pooled object idle and deactivates it.
    void ClearItem(engine::GameObject* obj);
    // Destroys every shot, last child first.
    void ClearBullet();

    void Awake() override;

    gk::IReusePoolComponent* poolComponent = nullptr;
};
