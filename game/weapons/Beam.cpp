#include "game/weapons/Beam.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <optional>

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
constexpr float kRayLength = 100;
}  // namespace

void Beam::Start() {
    EnsureRig();
}

void Beam::EnsureRig() {
    for (size_t i = hitPosition.size(); i < beamList.size(); ++i) {
        engine::GameObject* anchor = engine::GameObject::Create("LazerHitPosition");
        anchor->transform()->SetParent(transform(), true);
        hitPosition.emplace_back(anchor->transform());
        hit.push_back(false);
        firePosition.push_back(Vector3::zero);
        fireDirection.push_back(Vector3::zero);
        stopPosition.push_back(Vector3::zero);
    }
    rayReach_.resize(beamList.size(), kRayLength);
    rayStruck_.resize(beamList.size());
    rayStruckAt_.resize(beamList.size(), Vector3::zero);
}

void Beam::InPress(bool status, float charged) {
    // Returning emitters do not hold the charge back: a hold begun then can fire before they are
    // at rest, and its charge must show while it can.
    if (status == curStatus || isInit) return;
    curStatus = status;
    if (status) {
        EffectManager::NewEffect(transform(), "LazerCharge", std::nullopt,
                                 charged > 0 ? std::any(charged) : std::any());
    } else {
        EffectManager::Finish(transform(), "LazerCharge");
    }
}

void Beam::SetTarget(Transform* t, int32_t dg) {
    EnsureRig();
    damage = dg;
    target = Ref<Transform>(t);
    // The charge ends here, whether or not a ray hits: the press state is cleared with it, or
    // after a miss the next hold would be refused its charge.
    EffectManager::Finish(transform(), "LazerCharge");
    curStatus = false;
    if (t) {
        for (size_t i = 0; i < beamList.size(); ++i) {
            // Drawn one by one: the order of the draws is part of a reproducible fight.
            const float x = engine::Random::Range(-5.0f, 5.0f);
            const float y = engine::Random::Range(-5.0f, 5.0f);
            const float z = engine::Random::Range(-5.0f, 5.0f);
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
        isBack = false;
        target.Reset();
        HideRays();
        FlyBack();
        return;
    }
    for (size_t i = 0; i < hit.size(); ++i) {
        if (!hit[i]) TestRay(i);
    }
    DrawRays();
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
        rayReach_[i] = kRayLength;
        rayStruck_[i].Reset();
        if (Transform* t = target.Get()) {
            const float ahead = Vector3::Dot(t->position() - firePosition[i], fireDirection[i]);
            if (ahead > 0) rayReach_[i] = std::min(ahead, kRayLength);
        }
        EffectManager::NewEffect(beamList[i], "LazerLuanch");
        TestRay(i);
    }
    isReadyToShoot = false;
}

void Beam::TestRay(size_t i) {
    engine::RaycastHit rayHit;
    hit[i] = engine::Physics::Raycast(firePosition[i], fireDirection[i] * kRayLength, rayHit,
                                      kRayLength, kEnemyLayerMask);
    if (!hit[i]) return;
    Transform* anchor = hitPosition[i].Get();
    if (!anchor) return;
    anchor->SetPosition(rayHit.point);
    if (rayHit.collider) {
        Transform* struck = rayHit.collider->transform();
        rayStruck_[i] = Ref<Transform>(struck);
        rayStruckAt_[i] = struck->InverseTransformPoint(rayHit.point);
    }
    curStatus = false;
    if (Character* c = rayHit.collider ? CharacterOf(rayHit.collider->gameObject()) : nullptr) {
        c->BeHit(damage);
    }
    EffectManager::NewEffect(hitPosition[i], "LazerHit");
    GamesManager* gm = GamesManager::Instance();
    Ref<Transform> at = hitPosition[i];
    engine::Tween::Float(0, 1, gm ? gm->beamDisTime : 0.5f, [](float) {})
        .SetTarget(gameObject())
        .OnComplete([at] {
            if (at) EffectManager::Finish(at, "LazerHit");
        });
}

void Beam::DrawRays() {
    // The same swell for every line, so they open as one flash; the shimmer is each line's own.
    // The shimmer is a beat of the show's clock, not noise: a draw of the cosmetic generator here
    // would shift the camera shake's noise after it.
    float swell = 1;
    if (cutTime < flashTime) swell = engine::Mathf::Lerp(flashSwell, 1.0f, cutTime / flashTime);
    int32_t lineIndex = 0;
    auto lay = [&](engine::LineRenderer& line, const Vector3& from, const Vector3& to) {
        if (line.positionCount() != 2) line.SetPositionCount(2);
        line.SetPosition(0, from);
        line.SetPosition(1, to);
        const float beat = std::sin(cutTime * 70 + static_cast<float>(lineIndex++) * 2.4f);
        line.widthMultiplier = swell * (1 + flicker * beat);
        line.SetEnabled(true);
    };
    const Vector3 nose = transform()->TransformPoint(feedFrom);
    for (size_t i = 0; i < feedList.size() && i < beamList.size(); ++i) {
        engine::LineRenderer* feed = feedList[i].Get();
        const Transform* e = beamList[i].Get();
        if (feed && e) lay(*feed, nose, e->position());
    }
    for (size_t i = 0; i < rayList.size() && i < beamList.size(); ++i) {
        engine::LineRenderer* ray = rayList[i].Get();
        Transform* e = beamList[i].Get();
        if (!ray || !e) continue;
        // Laid afresh every frame: the emitter rides with the fighter, and a ray that struck
        // stays on the spot it struck while the enemy moves (its damage is dealt already). A ray
        // that meets nothing is the fixed line it is tested along, as far as the target stood.
        Vector3 end = firePosition[i] + fireDirection[i] * rayReach_[i];
        if (hit[i]) {
            if (const Transform* struck = rayStruck_[i].Get()) {
                end = struck->TransformPoint(rayStruckAt_[i]);
            } else if (const Transform* anchor = hitPosition[i].Get()) {
                end = anchor->position();
            }
        }
        lay(*ray, e->position(), end);
    }
}

void Beam::HideRays() {
    for (const auto* lines : {&rayList, &feedList}) {
        for (const auto& line : *lines) {
            if (engine::LineRenderer* l = line.Get()) l->SetEnabled(false);
        }
    }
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
