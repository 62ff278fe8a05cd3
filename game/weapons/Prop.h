#pragma once
// A pickup: grants its shot kind to the fighter on contact and gives itself back to the prop
// manager once it has fallen behind (z below -10).
#include <cstdint>

#include "engine/core/Behaviour.h"

class Prop : public engine::Behaviour {
public:
    // Places the prop at a random point of the game manager's moveLimit region and activates it.
    void ReUse();

    void Update() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    int32_t index = 0;
};
