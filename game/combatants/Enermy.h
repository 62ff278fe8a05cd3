#pragma once
// Every enemy of the fight, the boss included (isUniq). Ordinary enemies fly in, wander when the
// player is not aiming at them, fire clusters in range, flash a hurt look and are knocked away on
// death; the boss rides with the boss room, fires ring patterns and turns furious at half its
// hit points until its animations have run the push, desk throw and change steps.
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "game/combatants/Character.h"

class EnermyManager;
class Player;

class Enermy : public Character {
public:
    float randomTimeDelta = 0.5f;  // length of a wander window
    float enemySpeed = 0.2f;
    float BulletMaxMoveV = 5;  // far speed of the enemy's bullets
    int32_t bulletCount = 1;   // only 1 fires aimed clusters; also the bullets' effect suffix
    float _t = 0.5f;           // seconds the hurt look stays after a hit
    engine::Ref<engine::GameObject> cpNormal;
    engine::Ref<engine::GameObject> cpHurt;
    engine::Ref<engine::Animation> am;  // played on every hit of an ordinary enemy
    engine::Ref<engine::GameObject> desk;
    engine::Ref<engine::GameObject> deskPre;               // the thrown copy's template
    std::vector<engine::Ref<engine::GameObject>> bullets;  // shot templates, one drawn per shot
    engine::Ref<Player> mPlayer;
    bool isUniq = false;
    bool isFury = false;

    // Registers the boss's animation events: ChangeStatusStepTwo, ThrowDesk,
    // ChangeStatusStepThree.
    void Awake() override;
    void Start() override;
    void Update() override;

    // Positioning and the fire attempt, every frame.
    void DoInEnemyUpdate();

    // Fire patterns.
    // The aimed cluster when cooldown, screen and (ordinary enemies) range allow it.
    void CreateBullet() override;
    void TrueShoot();
    // Starts the ring pattern when attacks are open; the enemy manager calls it once per boss.
    void BossShoot();
    // One ring bullet at creatPoint, facing -z; `dir` is not used.
    void CreateBossBullet(engine::Vector3 dir, engine::Vector3 creatPoint);

    // Boss status steps, called from the boss's animation events.
    void ChangeStatusStepTwo();
    void ThrowDesk();
    void ChangeStatusStepThree();

    void DoInCB() override;
    void DoInHitting() override;
    void DoInDying() override;

    // The effect name of this enemy's shots: "Bullet" followed by bulletCount.
    std::string BulletEffectName() const;

private:
    void CheckPlayerMove(int32_t index);
    engine::IEnumerator CountSecondsCrountine();
    void SetCanMove();
    engine::IEnumerator FireWait();
    engine::IEnumerator FireRepeat();
    engine::IEnumerator FireTurbine();
    engine::IEnumerator FirRound(int32_t number, engine::Vector3 creatPoint);
    // A round's rings: each shot a step further round and a little farther out than the last.
    struct RingAim {
        int32_t count = 0;
        float grow = 0;
        engine::Quaternion step;
        engine::Vector3 direction;
        float distance = 0;
    };
    RingAim AimRings(const EnermyManager& em) const;
    void FireRing(const engine::Vector3& creatPoint, RingAim& aim);
    // A copy of a random entry of `bullets` under the bullet manager, or null when there is none.
    engine::GameObject* NewShot();

    float curTimeDelta = 0;
    int32_t curRandomIndex = 1;
    bool enemyCanMove = true;
    engine::Coroutine countSeconds_;
};
