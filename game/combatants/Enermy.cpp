#include "game/combatants/Enermy.h"

#include <string>

using namespace engine;

void Enermy::Awake() {
    RegisterAnimationEvent("ChangeStatusStepTwo", [this] { ChangeStatusStepTwo(); });
    RegisterAnimationEvent("ThrowDesk", [this] { ThrowDesk(); });
    RegisterAnimationEvent("ChangeStatusStepThree", [this] { ChangeStatusStepThree(); });
}

void Enermy::Start() {
    DoInStart();
}

void Enermy::Update() {
    DoInEnemyUpdate();
    DoInUpdate();
}

void Enermy::DoInEnemyUpdate() {}
void Enermy::CheckPlayerMove(int32_t) {}
void Enermy::CreateBullet() {}
void Enermy::TrueShoot() {}
void Enermy::BossShoot() {}
void Enermy::CreateBossBullet(Vector3, Vector3) {}
void Enermy::ChangeStatusStepTwo() {
    if (animator) animator->SetBool("isPush", true);
}
void Enermy::ThrowDesk() {}
void Enermy::ChangeStatusStepThree() {
    currnetTime = 0;
    canShoot = true;
    if (animator) animator->SetBool("isChange", true);
}
void Enermy::DoInCB() {}
void Enermy::DoInHitting() {
    Character::DoInHitting();
}
void Enermy::DoInDying() {}
std::string Enermy::BulletEffectName() const {
    return "Bullet" + std::to_string(bulletCount);
}
void Enermy::SetCanMove() {
    enemyCanMove = true;
}
IEnumerator Enermy::CountSecondsCrountine() {
    co_return;
}
IEnumerator Enermy::FireWait() {
    co_return;
}
IEnumerator Enermy::FireRepeat() {
    co_return;
}
IEnumerator Enermy::FireTurbine() {
    co_return;
}
IEnumerator Enermy::FirRound(int32_t, Vector3) {
    co_return;
}
GameObject* Enermy::NewShot() {
    return nullptr;
}
