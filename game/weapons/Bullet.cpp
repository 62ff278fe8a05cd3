/*
 * Flies one projectile from arming to impact. SetTarget chooses the kind: a thrown object follows
 * a tweened arc, a child of a cluster is moved by its parent, and an ordinary shot is advanced by
 * Update until its life runs out. A contact goes through OnCollisionEnter, which filters it, adds
 * the blast of an explosive shot, lets hit() show the effect and destroy the bullet, and then
 * applies damage. A cluster component on the same object may rest meanwhile; clusterRests_ says
 * whether this bullet is holding its remaining life.
 */
#include "game/weapons/Bullet.h"

#include "effects/EffectManager.h"
#include "engine/anim/Tween.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/combatants/Character.h"
#include "game/combatants/Rag.h"
#include "game/session/CameraManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/BulletManager.h"
#include "game/weapons/Bullets.h"
#include "game/weapons/Flight.h"

using EffectControl::EffectManager;
using engine::Vector3;

namespace {
constexpr int32_t kPlayerLayer = 9;
constexpr int32_t kEnemyBulletLayer = 10;
constexpr int32_t kEnemyLayerMask = 1 << 8;
constexpr int32_t kHuge = 3;
constexpr int32_t kExplosive = 2;
}  // namespace

void Bullet::SetTarget(Character* t, float mv, float maxv, int32_t l, const std::string& name,
                       int32_t dg, int32_t eIndex, bool isPoly) {
    WakeCluster();  // a pooled shot armed again starts as it was made
    target = engine::Ref<Character>(t);
    ispoly = isPoly;
    minSpeed = mv;
    gameObject()->SetLayer(l);
    homes_ = gameObject()->layer() != kEnemyBulletLayer;
    effectName = name;
    damage = dg;
    effectIndex = eIndex;
    if (!ispoly) {
        if (isExtra) {
            SetBezier();
        } else if ((effectIndex == 0 || effectIndex == kHuge) && target) {
            if (effectIndex == kHuge) {
                transform()->SetLocalScale(Vector3(3, 3, 3));
                // Starts from the dg stored above, so arming again doesn't compound it: 50 becomes
                // 100.
                damage <<= 1;
            }
            weapons_detail::LookAtAimPoint(*transform(), target.Get());
        }
        maxSpeed = maxv;
        RestIdleCluster();
    }
    if (!isExtra && target) EffectManager::NewEffect(transform(), BodyEffectName());
}

void Bullet::RestIdleCluster() {
    auto* cluster = GetComponent<Bullets>();
    // A cluster that has a target is flying on its own account and must keep its own count.
    if (!cluster || !cluster->enabled() || cluster->target || cluster->isDied) return;
    clusterLife_ = cluster->lifeTime;
    clusterRests_ = true;
    cluster->SetEnabled(false);
}

void Bullet::WakeCluster() {
    if (!clusterRests_) return;
    clusterRests_ = false;
    if (auto* cluster = GetComponent<Bullets>()) {
        // Gives back what is left, not the full life: 3 seconds less 1 spent resting returns 2.
        cluster->lifeTime = clusterLife_;
        cluster->SetEnabled(true);
    }
}

void Bullet::SetExtra() {
    isExtra = true;
}

void Bullet::SetBezier() {
    Character* t = target.Get();
    if (!t) return;  // nothing to throw at: the object stays where it was placed and ages out
    GamesManager* gm = GamesManager::Instance();
    const int32_t arcHeight = gm ? gm->height : 10;
    const int32_t samples = gm ? gm->resolutions : 100;
    startPoint = transform()->position();
    endPoint = t->transform()->position();
    // The curve reaches only half the control point's rise: with height 10 and level ends it peaks
    // 5 units up, at t = 0.5.
    bezierControlPoint =
        (startPoint + endPoint) * 0.5f + Vector3::up * static_cast<float>(arcHeight);
    _path.clear();
    // k starts at 1 because the object already stands at the start, and k = samples gives t = 1,
    // the end point itself.
    for (int32_t k = 1; k <= samples; ++k) {
        _path.push_back(GetBezierPoint(static_cast<float>(k) / static_cast<float>(samples),
                                       startPoint, bezierControlPoint, endPoint));
    }
    if (_path.empty()) return;
    engine::Ref<engine::Rigidbody> body(GetComponent<engine::Rigidbody>());
    engine::Tween::Path(transform(), _path, 0.8f, engine::PathType::Linear,
                        engine::PathMode::Full3D, 10)
        .SetLookAt(0)
        .SetEase(engine::Ease::Linear)
        .OnComplete([body] {
            // The arc ends where the target stood at arming, so from there the body is left to
            // fall; it is a handle because the object may be destroyed within the 0.8 seconds.
            if (engine::Rigidbody* rb = body.Get()) {
                rb->SetUseGravity(true);
                rb->SetConstraints(engine::RigidbodyConstraints::None);
                rb->SetVelocity(Vector3(0, -10, 0));
            }
        });
}

Vector3 Bullet::GetBezierPoint(float t, const Vector3& start, const Vector3& center,
                               const Vector3& end) {
    const float u = 1 - t;
    return start * (u * u) + center * (2 * t * u) + end * (t * t);
}

std::string Bullet::BodyEffectName() const {
    return effectIndex == kHuge ? std::string("Bullet_Huge") : effectName;
}

void Bullet::hit() {
    Character* t = target.Get();
    if (!t || t->isDied) return;
    if (isExtra) {
        EffectManager::NewEffect(transform(), effectName);
    } else {
        EffectManager::ModifyEffect(transform(), BodyEffectName());
    }
    engine::Destroy(gameObject());
}

void Bullet::EndBulletLife() {
    if (BulletManager* manager = BulletManager::Instance()) manager->ClearItem(gameObject());
    target.Reset();
    isUsed = false;
    ispoly = false;
    isDied = false;
    // With the maximum below the minimum the speed ramp is off and flight uses minSpeed.
    maxSpeed = -1;
    lifeTime = 3;
    lastforward = Vector3::zero;
    lastAngle = Vector3::zero;
}

void Bullet::Update() {
    if (ispoly) return;
    const float dt = engine::Time::deltaTime();
    if (!isExtra) {
        weapons_detail::FlyAtTarget(*transform(), target.Get(), homes_,
                                    {minSpeed, maxSpeed, isDied, lastforward, lastAngle}, dt);
    }
    lifeTime -= dt;
    bool over = lifeTime <= 0;
    if (clusterRests_) {
        clusterLife_ -= dt;
        // Both components share one object, so whichever life ends first destroys it, as the
        // cluster's own Update would.
        over = over || clusterLife_ <= 0;
    }
    if (over) engine::Destroy(gameObject());
}

// Switched off, deactivated or destroyed, it no longer counts down for the cluster.
void Bullet::OnDisable() {
    WakeCluster();
}

void Bullet::OnCollisionEnter(const engine::Collision& collision) {
    engine::GameObject* other = collision.gameObject();
    if (!other || isUsed) return;
    // Own-side layers lie two below the bullet's: a shot on layer 10 ignores layer 8, where
    // kEnemyLayerMask looks, and one on 11 would ignore 9.
    if (other->layer() == gameObject()->layer() - 2 || other->CompareTag("Bullet")) return;
    // Set before the effects so that a bullet which hit() leaves alive, its target being gone or
    // dead, can't strike again.
    isUsed = true;
    if (other->layer() == kPlayerLayer) {
        if (CameraManager* camera = CameraManager::Instance()) camera->ShakeScreen();
    } else if (effectIndex == kExplosive) {
        EffectManager::AutoEffect(
            EffectControl::EffectArgs("Explosion", other->transform(), std::nullopt, {}));
        Explode(
            collision.contactCount() > 0 ? collision.GetContact(0).point : transform()->position(),
            other);
    }
    // hit() must come before the damage: if BeHit killed the target first, hit() would see it dead
    // and leave the bullet in flight.
    hit();
    if (Character* struck = CharacterOf(other)) struck->BeHit(damage);
}

void Bullet::Explode(const Vector3& point, const engine::GameObject* struck) const {
    GamesManager* gm = GamesManager::Instance();
    const float radius = gm ? gm->spBulletDis : 2;
    const int32_t blast = gm ? gm->spBulletAt : 25;
    // Copied handles: a blast victim's death may destroy colliders of the ones after it.
    std::vector<engine::Ref<engine::Collider>> found;
    for (engine::Collider* c : engine::Physics::OverlapSphere(point, radius, kEnemyLayerMask)) {
        found.emplace_back(c);
    }
    for (const auto& c : found) {
        engine::Collider* collider = c.Get();
        // The struck object is left out because OnCollisionEnter gives it the bullet's direct
        // damage.
        if (!collider || collider->gameObject() == struck) continue;
        Character* victim = CharacterOf(collider->gameObject());
        if (victim && !victim->isDied) victim->BeHit(blast);
    }
}
