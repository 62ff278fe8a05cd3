#include "game/weapons/MoveColliderRayCaster.h"

std::optional<engine::RaycastHit> MoveColliderRayCaster::Hit() {
    return std::nullopt;
}
void MoveColliderRayCaster::Draw() {}
void MoveColliderRayCaster::Start() {}
void MoveColliderRayCaster::Update() {}
