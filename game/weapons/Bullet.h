#pragma once
// One projectile: flies at its target character (homing for the player's side), or along a
// high arc when it is a thrown object, and damages what it strikes on its first valid contact.
// Shooters create it under the bullet manager, place it and call SetTarget once.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

class Character;

class Bullet : public engine::Behaviour {
public:
    // Arms the bullet; called once by the shooter right after placing it.
    void SetTarget(Character* t, float mv, float maxv, int32_t l, const std::string& effectName,
                   int32_t dg, int32_t eIndex, bool isPoly);
    // Marks the bullet as a thrown object; call before SetTarget.
    void SetExtra();
    // Samples the arc to the target and starts the arc tween (SetTarget calls it).
    void SetBezier();
    // The quadratic Bezier point at t of (start, center, end).
    static engine::Vector3 GetBezierPoint(float t, const engine::Vector3& start,
                                          const engine::Vector3& center,
                                          const engine::Vector3& end);
    // Plays the hit effect and destroys the bullet while its target lives; otherwise nothing.
    void hit();
    // Pooled end of life: back to the bullet manager's pool with its flight state reset.
    void EndBulletLife();
    // Hands a resting cluster half (see SetTarget) its life back and switches it on again.
    void WakeCluster();

    void Update() override;
    void OnDisable() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    // What a frame's flight reads comes first, next to the engine's own fields: a storm's shots
    // are each a heap block of their own, and this keeps one cache line fewer per shot a frame.
    engine::Ref<Character> target;
    float minSpeed = 5;
    float maxSpeed = -1;
    float lifeTime = 3;
    bool ispoly = false;
    bool isDied = false;
    bool isExtra = false;

private:
    // Whether it turns to its target each frame: not on the enemies' bullet layer. The layer is
    // the shooter's, given when armed; kept here so that a frame's flight reads nothing of the
    // scene object.
    bool homes_ = true;

public:
    engine::Vector3 lastforward;
    engine::Vector3 lastAngle;

private:
    // A ring shot's template also carries the aimed shot's cluster (a Bullets of one: this)
    // which, unarmed, would only count down its own life every frame: armed as a bullet, this
    // one switches it off and counts that life down for it, on the same line as its own.
    float clusterLife_ = 0;
    bool clusterRests_ = false;

public:
    std::string effectName;
    engine::Vector3 startPoint;
    engine::Vector3 endPoint;
    engine::Vector3 bezierControlPoint;
    std::vector<engine::Vector3> _path;
    bool isUsed = false;
    int32_t damage = 50;
    int32_t effectIndex = 0;

private:
    // The library name of the bullet's body: the huge shot has its own.
    std::string BodyEffectName() const;
    // Switches off an unarmed cluster on the same object, taking over its count-down.
    void RestIdleCluster();
    // Area damage of the explosive shot around `point`, sparing the struck object.
    void Explode(const engine::Vector3& point, const engine::GameObject* struck) const;
};
