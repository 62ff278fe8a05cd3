#include "effects/game/BulletEffect.h"

void BulletEffect::Initialize(EffectControl::EffectArgs args) {
    EnergyWeaponEffect::Initialize(std::move(args));
}
void BulletEffect::Play() {
    EffectGeneric::Play();
}
void BulletEffect::Modify(EffectControl::EffectArgs args) {
    (void)args;
}
