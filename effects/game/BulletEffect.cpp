/*
 * Tints the bullet's mesh and starts two further effects from it: Play starts one on Target, and
 * Modify starts another on the struck character, then finishes the body through the manager. Both
 * requests carry a colour pair by pointer, the form EnergyWeaponEffect::Initialize reads.
 */
#include "effects/game/BulletEffect.h"

#include "effects/EffectManager.h"
#include "engine/render/Renderer.h"
#include "game/combatants/Character.h"
#include "game/weapons/Bullet.h"

using EffectControl::EffectManager;

void BulletEffect::Initialize(EffectControl::EffectArgs args) {
    if (auto* renderer = GetComponent<engine::MeshRenderer>()) {
        // The renderer's own copy: other bullets sharing the material keep their colours.
        engine::Material& m = renderer->material();
        m.SetColor("_Color1", color1 * 2.0f);
        m.SetColor("_Color2", color2 * 2.0f);
    }
    EnergyWeaponEffect::Initialize(std::move(args));
}

void BulletEffect::Play() {
    if (Target && !fireEffect.empty()) {
        const EnergyWeaponArgs colours(color1, color2);
        // The colours are a local, so the pointer is good only until this block ends.
        EffectManager::NewEffect(Target, fireEffect, std::nullopt, &colours);
    }
    EffectGeneric::Play();
}

void BulletEffect::Modify(EffectControl::EffectArgs args) {
    (void)args;  // the hit needs nothing from the request
    engine::Transform* on = Target.Get();
    if (!on) return;
    const Bullet* bullet = on->gameObject()->GetComponent<Bullet>();
    // With no Bullet or no struck character, aim stays null: the hit effect is skipped but the
    // body still finishes.
    const Character* struck = bullet ? bullet->target.Get() : nullptr;
    engine::Transform* aim = struck ? struck->GetTargetP() : nullptr;
    if (aim && !hitEffect.empty()) {
        const EnergyWeaponArgs colours(color1, color2);
        EffectManager::NewEffect(aim, hitEffect, std::nullopt, &colours);
    }
    EffectManager::Finish(Target, Name());
}
