#pragma once
// Pickups in play: batches of props placed ahead of the fighter through the reuse pool, kept in
// a list and given back to the pool when collected, passed or cleared.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace gk {
class IReusePoolComponent;
}

class PropManager : public engine::Behaviour {
public:
    static PropManager* Instance();

    // Places a new batch of propNumLimit.x to propNumLimit.y props.
    void CreateProps();
    // Takes one prop out of play; objects not in play are left alone.
    void ClearItem(engine::GameObject* obj);
    // Takes every prop out of play.
    void ClearAllProps();

    void Awake() override;

    gk::IReusePoolComponent* poolComponent = nullptr;
    std::vector<engine::Ref<engine::GameObject>> propPre;
    engine::Vector2 propNumLimit{10, 20};
    std::vector<engine::Ref<engine::GameObject>> propList;

private:
    // Deactivates a prop and marks it idle in the pool.
    void TakeBack(engine::GameObject* obj);
};
