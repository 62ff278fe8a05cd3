#include "game/weapons/Flight.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/combatants/Character.h"
#include "game/combatants/Player.h"
#include "game/session/GamesManager.h"

namespace weapons_detail {

using engine::Vector3;

void FlyAndSteer(engine::Transform& t, float speed, const Vector3* aim, float gain, float maxRate) {
    const float dt = engine::Time::deltaTime();
    t.SetPosition(t.position() + t.forward() * (dt * speed));
    if (!aim) return;
    const Vector3 forward = t.forward();
    const Vector3 toAim = *aim - t.position();
    const Vector3 axis = Vector3::Cross(forward, toAim);
    const float angle = Vector3::Angle(forward, toAim);
    t.RotateAround(t.position(), axis, std::min(angle * gain, maxRate) * dt);
}

namespace {
float SpeedNear(const GamesManager* gm, float minSpeed, float maxSpeed, const Vector3& position) {
    if (!(minSpeed < maxSpeed)) return minSpeed;
    Player* player = gm ? gm->GetPlayer() : nullptr;
    if (!player) return minSpeed;
    const float d2 = (position - player->transform()->position()).sqrMagnitude();
    // Off the ramp from 5 to 25 units the blend is one of its ends, and a storm's shots are
    // mostly there: no root to wait for. The margins keep clear of the ramp's rounded ends.
    float t = 1;
    if (d2 <= 24) {
        t = 0;
    } else if (d2 < 676) {
        t = (std::sqrt(d2) - 5) * 0.05f;
    }
    return engine::Mathf::Lerp(minSpeed, maxSpeed, t);
}
}  // namespace

float SpeedNearPlayer(float minSpeed, float maxSpeed, const Vector3& position) {
    return SpeedNear(GamesManager::Instance(), minSpeed, maxSpeed, position);
}

void LookAtAimPoint(engine::Transform& t, const Character* target) {
    if (!target) return;
    if (engine::Transform* aim = target->GetTargetP()) t.LookAt(aim->position());
}

void FlyAtTarget(engine::Transform& t, Character* target, bool home, const FlightState& s,
                 float dt) {
    // Without a target nothing moves until its direction is frozen.
    if (!target && !s.isDied) return;
    GamesManager* gm = target ? GamesManager::Instance() : nullptr;
    if (gm && gm->GetIsGameStart()) {
        if (home && !target->isDied) LookAtAimPoint(t, target);
        // Read once: turning it below moves it nowhere.
        const Vector3 at = t.position();
        const float speed = SpeedNear(gm, s.minSpeed, s.maxSpeed, at);
        Vector3 direction = t.forward();
        if (target->isDied && !s.isDied) {
            s.lastforward = direction;
            s.isDied = true;
            s.lastAngle = t.localEulerAngles();
        }
        if (s.isDied) {
            direction = s.lastforward;
            t.SetLocalEulerAngles(s.lastAngle);
        }
        t.SetPosition(at + direction * (speed * dt));
    }
    // Deliberately a second advance: a bullet whose dead target still exists moves by both.
    if (s.isDied) {
        t.SetLocalEulerAngles(s.lastAngle);
        t.SetPosition(t.position() + s.lastforward * (s.minSpeed * dt));
    }
}

}  // namespace weapons_detail
