#include "game/weapons/Bullet.h"

void Bullet::SetTarget(Character* t, float mv, float maxv, int32_t l, const std::string& name,
                       int32_t dg, int32_t eIndex, bool isPoly) {
    (void)t, (void)mv, (void)maxv, (void)l, (void)name, (void)dg, (void)eIndex, (void)isPoly;
}
void Bullet::SetExtra() {
    isExtra = true;
}
void Bullet::SetBezier() {}
engine::Vector3 Bullet::GetBezierPoint(float t, const engine::Vector3& start,
                                       const engine::Vector3& center, const engine::Vector3& end) {
    const float u = 1 - t;
    return start * (u * u) + center * (2 * t * u) + end * (t * t);
}
void Bullet::hit() {}
void Bullet::EndBulletLife() {}
void Bullet::Update() {}
void Bullet::OnCollisionEnter(const engine::Collision& collision) {
    (void)collision;
}
