#pragma once
// A cluster: one object that flies as a whole towards where its target was when armed and
// carries several Bullet children, each handling its own contacts. Ordinary enemies fire these.
#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

class Character;

class Bullets : public engine::Behaviour {
public:
    // Arms the cluster and every Bullet child (their effect is always "Bullet2"), and a Bullet
    // on the cluster's own object the same way.
    void SetTarget(Character* t, float mv, float maxv, int32_t l, const std::string& effectName,
                   int32_t dg, int32_t eIndex);

    void Update() override;

    engine::Ref<Character> target;
    float minSpeed = 5;
    float maxSpeed = -1;
    float lifeTime = 3;
    bool isDied = false;
    engine::Vector3 lastforward;
    engine::Vector3 lastAngle;
};
