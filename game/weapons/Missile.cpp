/*
 * Flies a homing missile and ends it in one explosion. Start begins the trail and looks up the ray
 * caster on the same object. Update then moves and steers before it asks the caster for a hit, so
 * the segment tested includes this frame's movement. A lost target or a hit outside the Player
 * layer leads to Hit, where exploded_ lets the effects run once.
 */
#include "game/weapons/Missile.h"

#include <fmt/format.h>

#include "effects/EffectManager.h"
#include "engine/core/Debug.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "game/combatants/Character.h"
#include "game/combatants/Rag.h"
#include "game/weapons/Flight.h"
#include "game/weapons/MoveColliderRayCaster.h"

using EffectControl::EffectArgs;
using EffectControl::EffectManager;
using engine::Vector3;

Vector3 Missile::TargetRelativePosition() const {
    engine::Transform* t = target.Get();
    return t ? t->position() - transform()->position() : Vector3::zero;
}

bool Missile::InDetectionAngle() const {
    return Vector3::Angle(TargetRelativePosition(), transform()->forward()) <= maxDetectionAngle;
}

bool Missile::InDetectionDistance() const {
    return TargetRelativePosition().sqrMagnitude() <= detectionDistance * detectionDistance;
}

void Missile::Start() {
    EffectManager::AutoEffect(EffectArgs("MissileTrail", transform(), std::nullopt, {}));
    rayCaster = engine::Ref<MoveColliderRayCaster>(GetComponent<MoveColliderRayCaster>());
}

void Missile::Update() {
    if (!target) {
        Hit();
        return;
    }
    const Vector3 aim = target->position();
    // The turn follows the move, so it shapes the next frame's path. With angularVelocity 2, being
    // 10 degrees off course asks for 20 degrees per second, capped at maxDetectionAngle.
    weapons_detail::FlyAndSteer(*transform(), speed, &aim, angularVelocity, maxDetectionAngle);

    MoveColliderRayCaster* caster = rayCaster.Get();
    if (!caster) return;
    const std::optional<engine::RaycastHit> hit = caster->Hit();
    if (!hit || !hit->collider) return;
    engine::GameObject* struck = hit->collider->gameObject();
    const int32_t layer = struck->layer();
    if (layer == engine::LayerMask::NameToLayer("Player")) return;
    engine::Debug::LogDebug(fmt::format("{}", layer));
    if (layer == engine::LayerMask::NameToLayer("Enemy")) {
        // Damage needs a Character, the explosion does not: other layers also end the flight.
        if (Character* c = CharacterOf(struck)) c->BeHit(damage);
    }
    Hit();
}

void Missile::Hit() {
    if (exploded_) return;
    exploded_ = true;
    engine::Debug::LogDebug("hit");
    // The trail is maintained: asking for it again with no time left ends it.
    EffectManager::AutoEffect(EffectArgs("MissileTrail", transform(), 0.0f, {}));
    EffectManager::AutoEffect(EffectArgs("Explosion", transform(), std::nullopt, {}));
    engine::Destroy(gameObject());
}
