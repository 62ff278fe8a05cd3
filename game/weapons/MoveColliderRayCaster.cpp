/*
 * Tests movement as line segments joined end to end: Start sets the first end point, and a call to
 * Hit tests up to the present position and makes that the next start.
 */
#include "game/weapons/MoveColliderRayCaster.h"

#include "engine/core/Debug.h"

std::optional<engine::RaycastHit> MoveColliderRayCaster::Hit() {
    const engine::Vector3 now = transform()->position();
    engine::RaycastHit hit;
    const bool found = engine::Physics::Linecast(lastPosition, now, hit);
    lastPosition = now;
    if (!found) return std::nullopt;
    return hit;
}

void MoveColliderRayCaster::Draw() {
    engine::Debug::DrawLine(lastPosition, transform()->position(), engine::Color::red);
}

void MoveColliderRayCaster::Start() {
    lastPosition = transform()->position();
}

void MoveColliderRayCaster::Update() {
    Draw();
}
