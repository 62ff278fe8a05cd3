#pragma once
// The shared combatant model: hit points, the movement box, the hit reaction, death and the
// rag-doll. Player and Enermy build on it; weapons and props reach it through a struck collider's
// Rag and call BeHit.
#include <cstdint>
#include <vector>

#include "engine/anim/AnimationEvent.h"
#include "engine/anim/Animator.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

// A behaviour on a combatant's root. It has no frame calls of its own: subclasses call DoInStart
// before their first frame and DoInUpdate every frame. Animation events reach subclasses through
// the receiver base (the boss's fury steps).
class Character : public engine::AnimationEventReceiver {
public:
    engine::Ref<engine::GameObject> bullet;        // the plain bullet template (the player's)
    engine::Ref<Character> TarEnermy;              // the player's enemy, or an enemy's player
    engine::Ref<engine::GameObject> characterPre;  // the visible body; the on-screen test uses it
    engine::Ref<engine::Transform> shootP;         // muzzle
    engine::Ref<engine::Transform> targetP;        // aim point
    engine::Vector2 movelimit{0, 0};               // half-extents of the movement box (world)
    int32_t colorIndex = 0;
    float BulletInitDis = 2;
    float BulletCreateCD = 0.01f;  // a shot needs currnetTime > BulletCreateCD
    float BulletMoveV = 5;
    engine::Ref<engine::Animator> animator;  // may be empty
    int32_t HP = 50;
    int32_t damage = 50;
    int32_t curHp = 50;
    float Speed = 1;
    float currnetTime = 1;  // seconds since the last shot
    float shootAnimTime = 0.1f;
    float hitAnimTime = 1;
    bool isHit = false;
    bool isDied = false;
    bool isInScreen = true;
    bool isActived = true;  // on screen at the last frame; only active characters shoot
    bool canShoot = true;
    float curAngle = 0;
    std::vector<engine::Ref<engine::Rigidbody>> radRigs;  // rag-doll bodies; 0 takes knock-back
    std::vector<engine::Ref<engine::BoxCollider>> boxes;  // switched off by a knock-back
    int32_t effectIndex = 0;                              // the player's shot kind
    int32_t effectBNums = 0;                              // rounds left of that kind

    // Life and hit interface, used by every weapon and prop.
    // Takes damage, reacts and, at zero hit points or below, dies. A dead character hit again
    // loses more and runs the hit and death hooks again.
    void BeHit(int32_t damage);
    bool GetIsDied() const { return isDied; }
    engine::Transform* GetTargetP() const { return targetP.Get(); }
    engine::Transform* GetShootP() const { return shootP.Get(); }
    // The player's shot kind with the kind's full rounds; does nothing off the player's layer.
    void SetEffectIndex(int32_t i);

    // Subclass interface.
    void DoInStart();   // once, before the first frame
    void DoInUpdate();  // every frame: clocks, hit reaction, on-screen state, removal when dead
    // One movement step inside the box; input is clamped to length 1. Needs a target.
    void Move(engine::Vector2 input);
    void EndHit();
    // Viewport test of the body through the main camera; the player always counts as on screen.
    bool GetIsInScreen();

    // Hooks, in slot order.
    virtual void CreateBullet() {}
    virtual void DoInCB() {}  // a shot is released
    virtual void DoInHitting();
    virtual void DoInDying() {}  // before isDied is set
    virtual void DoInMove() {}   // a movement step with non-zero input

    static constexpr int32_t kPlayerLayer = 9;
    static constexpr int32_t kEnemyLayer = 8;

private:
    engine::IEnumerator ShowA();
    void ShowB();
    void ShowEffect(int32_t i);

    engine::Vector3 velocity{0, 0, 0};
    engine::Vector2 animVelocity{0, 0};
    float cutShootAnimTime = 0;
    float cutHitAnimTime = 0;
};
