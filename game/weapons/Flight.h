#pragma once
// Flight steps shared by the weapons: the bullets' speed-up and frozen-direction step, and the
// proportional steering of missiles and beam emitters.
#include "engine/core/Math.h"

class Character;

namespace engine {
class Transform;
}

namespace weapons_detail {

// Moves `t` forward by speed x dt, then turns it towards `aim` (when given) about its own
// position at min(angle off course x gain, maxRate) degrees per second. Pointing exactly at or
// away from the aim has no turning axis, so it does not turn.
void FlyAndSteer(engine::Transform& t, float speed, const engine::Vector3* aim, float gain,
                 float maxRate);

// The speed of a bullet at `position`: minSpeed, or towards maxSpeed (when greater) with the
// distance from the player beyond 5 units, reaching it at 25.
float SpeedNearPlayer(float minSpeed, float maxSpeed, const engine::Vector3& position);

// One frame (of `dt` seconds) of a bullet's or cluster's flight while the fight runs or its
// direction is frozen. `home` turns it to its target's aim point first (player bullets).
struct FlightState {
    float& minSpeed;
    float& maxSpeed;
    bool& isDied;
    engine::Vector3& lastforward;
    engine::Vector3& lastAngle;
};
void FlyAtTarget(engine::Transform& t, Character* target, bool home, const FlightState& s,
                 float dt);

// Turns `t` to look at the character's aim point; nothing without a target or aim point.
void LookAtAimPoint(engine::Transform& t, const Character* target);

}  // namespace weapons_detail
