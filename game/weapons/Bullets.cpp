#include "game/weapons/Bullets.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/combatants/Character.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/Flight.h"

void Bullets::SetTarget(Character* t, float mv, float maxv, int32_t l, const std::string& name,
                        int32_t dg, int32_t eIndex) {
    (void)name;  // every child shows "Bullet2" whatever the shooter asks for
    target = engine::Ref<Character>(t);
    weapons_detail::LookAtAimPoint(*transform(), t);
    minSpeed = mv;
    maxSpeed = maxv;
    gameObject()->SetLayer(l);
    // A copy: arming never reparents, but the list must not change under the loop either way.
    const std::vector<engine::Transform*> children = transform()->children();
    for (engine::Transform* child : children) {
        if (Bullet* b = child->gameObject()->GetComponent<Bullet>()) {
            b->SetTarget(t, mv, maxv, l, "Bullet2", dg, eIndex, true);
        }
    }
}

void Bullets::Update() {
    weapons_detail::FlyAtTarget(*transform(), target.Get(), false,
                                {minSpeed, maxSpeed, isDied, lastforward, lastAngle});
    lifeTime -= engine::Time::deltaTime();
    if (lifeTime <= 0) engine::Destroy(gameObject());
}
