#include "game/weapons/Bullets.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/combatants/Character.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/Flight.h"

void Bullets::SetTarget(Character* t, float mv, float maxv, int32_t l, const std::string& name,
                        int32_t dg, int32_t eIndex) {
    (void)name;  // every child shows "Bullet2" whatever the shooter asks for
    Bullet* own = GetComponent<Bullet>();
    // Resting beside a ring bullet (a pooled shot armed as the other kind this time).
    if (!enabled() && own) own->WakeCluster();
    target = engine::Ref<Character>(t);
    weapons_detail::LookAtAimPoint(*transform(), t);
    minSpeed = mv;
    maxSpeed = maxv;
    gameObject()->SetLayer(l);
    // A cluster of one: the bullet on its own object rides along as a child would, so that it
    // shows its body and is gone after its hit.
    if (own) own->SetTarget(t, mv, maxv, l, "Bullet2", dg, eIndex, true);
    // By index, re-reading the count: arming never reparents, and a copy of the list would cost
    // an allocation every cluster.
    engine::Transform* root = transform();
    for (int32_t i = 0; i < root->childCount(); ++i) {
        if (Bullet* b = root->GetChild(i)->gameObject()->GetComponent<Bullet>()) {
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
