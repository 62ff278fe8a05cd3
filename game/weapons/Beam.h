#pragma once
// The fighter's charged laser: a rig of six emitters that show a charge while a press is held,
// fly out towards the target when it is fired, fire fixed rays at it for showLineTime seconds
// (retrying the misses every frame) and glide back to rest. Each ray is drawn for as long as it is
// fired, from its emitter to the spot of the enemy it struck (or, missing, to where it passes the
// target), fed by a line from the fighter's nose to its emitter.
#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/render/TrailRenderer.h"

class Beam : public engine::Behaviour {
public:
    // The press state from the fighter; repeats and shots in progress are ignored (returning
    // emitters are not: a hold begun then can fire). A charge that starts late in its hold (held
    // back until then) begins `charged` seconds grown, so that it is full when the hold can fire.
    void InPress(bool status, float charged = 0);
    // Fires at `t` with `damage` per emitter hit; ends the charge.
    void SetTarget(engine::Transform* t, int32_t damage);

    void Start() override;
    void Update() override;

    std::vector<engine::Ref<engine::Transform>> beamList;
    std::vector<engine::Ref<engine::Transform>> defaultTransList;
    float showLineTime = 0.7f;
    float angularVelocity = 0;
    float speed = 0;
    float maxDetectionAngle = 0;
    float flyTime = 0;
    engine::Ref<engine::Transform> target;
    int32_t damage = 200;
    float cutTime = 0;
    float cutFlyTime = 0;
    bool isInit = false;
    bool isStop = false;
    bool isReadyToShoot = true;
    bool curStatus = false;
    bool isBack = true;
    std::vector<bool> hit;
    std::vector<engine::Vector3> firePosition;
    std::vector<engine::Vector3> fireDirection;
    std::vector<engine::Vector3> stopPosition;
    std::vector<engine::Ref<engine::Transform>> hitPosition;
    // Per emitter: the line that draws its ray while the beam shows, off otherwise (scene; an
    // emitter without one fires unseen).
    std::vector<engine::Ref<engine::LineRenderer>> rayList;
    // Per emitter: the line that feeds its ray from feedFrom (in the rig's space: the fighter's
    // nose) to the emitter while the beam shows, off otherwise (scene; optional).
    std::vector<engine::Ref<engine::LineRenderer>> feedList;
    engine::Vector3 feedFrom = engine::Vector3::zero;
    // The lines' look over the show: they open flashSwell times as wide and settle over
    // flashTime, then shimmer by up to `flicker` of their width.
    float flashSwell = 1;
    float flashTime = 0;
    float flicker = 0;

private:
    // Adds an anchor and per-emitter entries for every emitter that has none yet.
    void EnsureRig();
    void FlyEmitters();
    void Launch();
    void TestRay(size_t i);
    void FlyBack();
    // Lays every ray from its emitter to its end, or hides them all.
    void DrawRays();
    void HideRays();

    // Per emitter: how far its ray is drawn while it meets nothing (to the target at launch),
    // and, once it has met something, the struck body and the contact in that body's space, so
    // that the ray stays on what it struck as that moves.
    std::vector<float> rayReach_;
    std::vector<engine::Ref<engine::Transform>> rayStruck_;
    std::vector<engine::Vector3> rayStruckAt_;
};
