#pragma once
// A homing missile: flies forward at constant speed, turns towards its target at a rate
// proportional to the angle off target, sweeps its path for hits and explodes.
#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

class MoveColliderRayCaster;

class Missile : public engine::Behaviour {
public:
    // The target's position minus the missile's.
    engine::Vector3 TargetRelativePosition() const;
    // Queries for callers; the flight does not use them.
    bool InDetectionAngle() const;
    bool InDetectionDistance() const;

    void Start() override;
    void Update() override;

    engine::Ref<engine::Transform> target;
    float angularVelocity = 0;
    float speed = 0;
    float maxDetectionAngle = 0;
    float detectionDistance = 0;
    int32_t damage = 0;
    engine::Ref<MoveColliderRayCaster> rayCaster;

private:
    // Ends the trail, plays the explosion and destroys the missile.
    void Hit();
    // Destruction is deferred to the end of the frame: explode once.
    bool exploded_ = false;
};
