#include "game/combatants/Player.h"

using namespace engine;

void Player::Start() {
    DoInStart();
}

void Player::Update() {
    DoInPlayerUpdate();
    DoInUpdate();
}

void Player::DoInPlayerUpdate() {}

GameObject* Player::GetLookAtEnemy() const {
    Character* target = TarEnermy.Get();
    return target ? target->gameObject() : nullptr;
}

bool Player::IsPointUI() {
    return isTouchingUI;
}

void Player::CreateDaodan() {}

void Player::ResetCamera() {
    if (cm.size() > 1 && cm[1]) cm[1]->gameObject()->SetActive(false);
}

void Player::CreateBullet() {}

void Player::FireAt(Character*) {}

void Player::DoInMove() {
    isCanShoot = false;
}

void Player::DoInHitting() {
    Character::DoInHitting();
}

void Player::DoInDying() {}
