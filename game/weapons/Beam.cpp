/*
 * Runs the charged laser as a sequence of phases kept in flags. InPress shows or ends the charge
 * effect while the rig is at rest; SetTarget sets isInit, and Update then flies the emitters for
 * flyTime, launches the rays on the next frame and keeps testing them until showLineTime is over.
 * FlyBack returns the emitters and sets isBack when they arrive, which lets InPress work again.
 * The per-emitter lists share the index of beamList, so EnsureRig must run before they are used.
 */
#include "game/weapons/Beam.h"

#include "effects/EffectManager.h"
#include "engine/anim/Tween.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/combatants/Character.h"
#include "game/combatants/Rag.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Flight.h"

using EffectControl::EffectManager;
using engine::Ref;
using engine::Transform;
using engine::Vector3;

namespace {
constexpr int32_t kEnemyLayerMask = 1 << 8;
}

void Beam::Start() {
    EnsureRig();
}

void Beam::EnsureRig() {
    // Counting from the anchors already made lets Start and SetTarget both call this: with six
    // emitters and six anchors nothing is added.
    for (size_t i = hitPosition.size(); i < beamList.size(); ++i) {
        engine::GameObject* anchor = engine::GameObject::Create("LazerHitPosition");
        anchor->transform()->SetParent(transform(), true);
        hitPosition.emplace_back(anchor->transform());
        hit.push_back(false);
        firePosition.push_back(Vector3::zero);
        fireDirection.push_back(Vector3::zero);
        stopPosition.push_back(Vector3::zero);
    }
}

void Beam::InPress(bool status) {
    if (status == curStatus || isInit || !isBack) return;
    curStatus = status;
    if (status) {
        EffectManager::NewEffect(transform(), "LazerCharge");
    } else {
        EffectManager::Finish(transform(), "LazerCharge");
    }
}

void Beam::SetTarget(Transform* t, int32_t dg) {
    EnsureRig();
    damage = dg;
    target = Ref<Transform>(t);
    // The charge must end here, since InPress ignores the release once isInit is set.
    EffectManager::Finish(transform(), "LazerCharge");
    if (t) {
        for (size_t i = 0; i < beamList.size(); ++i) {
            // Drawn one by one: the order of the draws is part of a reproducible fight.
            const float x = engine::Random::Range(-5.0f, 5.0f);
            const float y = engine::Random::Range(-5.0f, 5.0f);
            const float z = engine::Random::Range(-5.0f, 5.0f);
            // A fixed point within 5 units of the target on each axis; it spreads the emitters in
            // flight and doesn't follow the target, while Launch aims at its current position.
            stopPosition[i] = t->position() + Vector3(x, y, z);
        }
    }
    isInit = true;
}

void Beam::Update() {
    if (!isInit) return;
    if (!isStop) {
        cutFlyTime += engine::Time::deltaTime();
        if (cutFlyTime >= flyTime) {
            cutFlyTime = 0;
            isStop = true;
            isReadyToShoot = true;
        }
        FlyEmitters();
        return;
    }
    if (isReadyToShoot) Launch();
    cutTime += engine::Time::deltaTime();
    if (cutTime >= showLineTime) {
        cutTime = 0;
        std::fill(hit.begin(), hit.end(), false);
        isInit = false;
        isStop = false;
        // Cleared before FlyBack, which sets it again at once when no emitter can move; the
        // reverse order would leave InPress ignoring presses.
        isBack = false;
        target.Reset();
        FlyBack();
        return;
    }
    for (size_t i = 0; i < hit.size(); ++i) {
        // An emitter stops testing after its hit, so it deals damage once a shot: six at 200 give
        // at most 1200.
        if (!hit[i]) TestRay(i);
    }
}

void Beam::FlyEmitters() {
    const bool steer = static_cast<bool>(target);
    for (size_t i = 0; i < beamList.size(); ++i) {
        if (Transform* e = beamList[i].Get()) {
            weapons_detail::FlyAndSteer(*e, speed, steer ? &stopPosition[i] : nullptr,
                                        angularVelocity, maxDetectionAngle);
        }
    }
}

void Beam::Launch() {
    for (size_t i = 0; i < beamList.size(); ++i) {
        Transform* e = beamList[i].Get();
        if (!e) continue;
        firePosition[i] = e->position();
        if (Transform* t = target.Get()) e->LookAt(*t);
        fireDirection[i] = e->forward();
        EffectManager::NewEffect(beamList[i], "LazerLuanch");
        TestRay(i);
    }
    isReadyToShoot = false;
}

void Beam::TestRay(size_t i) {
    engine::RaycastHit rayHit;
    hit[i] = engine::Physics::Raycast(firePosition[i], fireDirection[i] * 100.0f, rayHit, 100,
                                      kEnemyLayerMask);
    if (!hit[i]) return;
    Transform* anchor = hitPosition[i].Get();
    if (!anchor) return;
    anchor->SetPosition(rayHit.point);
    curStatus = false;
    // A collider on the layer uses up the ray even if no Character is found for it; the effect
    // then shows without damage.
    if (Character* c = rayHit.collider ? CharacterOf(rayHit.collider->gameObject()) : nullptr) {
        c->BeHit(damage);
    }
    EffectManager::NewEffect(hitPosition[i], "LazerHit");
    GamesManager* gm = GamesManager::Instance();
    Ref<Transform> at = hitPosition[i];
    // The empty tween is only a timer that ends the hit effect after beamDisTime; it holds a
    // handle because the anchor may be gone by then.
    engine::Tween::Float(0, 1, gm ? gm->beamDisTime : 0.5f, [](float) {})
        .SetTarget(gameObject())
        .OnComplete([at] {
            if (at) EffectManager::Finish(at, "LazerHit");
        });
}

void Beam::FlyBack() {
    Ref<Beam> self(this);
    bool moving = false;
    for (size_t i = 0; i < beamList.size() && i < defaultTransList.size(); ++i) {
        Transform* e = beamList[i].Get();
        Transform* rest = defaultTransList[i].Get();
        if (!e || !rest) continue;
        engine::Tween::LocalMove(e, rest->localPosition(), 1).OnComplete([self] {
            if (Beam* b = self.Get()) b->isBack = true;
        });
        engine::Tween::LocalRotate(e, rest->localRotation().eulerAngles(), 1);
        moving = true;
    }
    // A rig without emitters to move would otherwise never accept a new charge.
    if (!moving) isBack = true;
}
