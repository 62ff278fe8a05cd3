#include "game/weapons/Bullets.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/combatants/Character.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/Flight.h"

void Bullets::SetTarget(Character* t, float mv, float maxv, int32_t l, const std::string& name,
                        int32_t dg, int32_t eIndex) {
    (void)name;  // every child shows "Bullet2" whatever the shooter asks for
    // Resting beside a ring bullet (a pooled shot armed as the other kind this time).
    if (!enabled()) {
        if (Bullet* ring = GetComponent<Bullet>()) ring->WakeCluster();
    }
    target = engine::Ref<Character>(t);
    weapons_detail::LookAtAimPoint(*transform(), t);
    minSpeed = mv;
    maxSpeed = maxv;
    gameObject()->SetLayer(l);
    // By index, re-reading the count: arming never reparents, and a copy of the list would cost
    // an allocation every cluster.
    engine::Transform* own = transform();
    for (int32_t i = 0; i < own->childCount(); ++i) {
        if (Bullet* b = own->GetChild(i)->gameObject()->GetComponent<Bullet>()) {
            b->SetTarget(t, mv, maxv, l, "Bullet2", dg, eIndex, true);
        }
    }
}

void Bullets::Update() {
    const float dt = engine::Time::deltaTime();
    weapons_detail::FlyAtTarget(*transform(), target.Get(), false,
                                {minSpeed, maxSpeed, isDied, lastforward, lastAngle}, dt);
    lifeTime -= dt;
    if (lifeTime <= 0) engine::Destroy(gameObject());
}
