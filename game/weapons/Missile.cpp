#include "game/weapons/Missile.h"

#include "game/weapons/MoveColliderRayCaster.h"

engine::Vector3 Missile::TargetRelativePosition() const {
    return {};
}
bool Missile::InDetectionAngle() const {
    return false;
}
bool Missile::InDetectionDistance() const {
    return false;
}
void Missile::Start() {}
void Missile::Update() {}
void Missile::Hit() {}
