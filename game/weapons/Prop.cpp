#include "game/weapons/Prop.h"

void Prop::ReUse() {}
void Prop::Update() {}
void Prop::OnCollisionEnter(const engine::Collision& collision) {
    (void)collision;
}
