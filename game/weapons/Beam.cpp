#include "game/weapons/Beam.h"

void Beam::InPress(bool status) {
    (void)status;
}
void Beam::SetTarget(engine::Transform* t, int32_t dg) {
    (void)t, (void)dg;
}
void Beam::Start() {}
void Beam::Update() {}
void Beam::FlyEmitters() {}
void Beam::Launch() {}
void Beam::TestRay(size_t i) {
    (void)i;
}
void Beam::FlyBack() {}
