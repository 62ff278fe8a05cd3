#pragma once
// Small behaviours that answer what happens in the fight with something to see: a struck body
// flashes, a kill bursts, the boss's fall blasts and shakes the camera, a pickup bursts and its
// HUD panel pulses. Like the sound cues, each watches a fight class and never steers it; the
// fight's content hangs them on the templates and the HUD.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/render/Material.h"

class Character;

namespace engine {
class MeshRenderer;
}  // namespace engine

// On a combatant's root, beside its Character: answers each drop of its hit points with a flash
// of its body, and its death with a burst where it fell and a burnt-out body; for the boss, with
// blasts that shake the camera through the CameraManager as well.
class CombatantLook : public engine::Behaviour {
public:
    // The mesh renderers the looks below recolour, listed on the template (a copy's handles
    // point into the copy), so that no spawn walks the body for them.
    std::vector<engine::Ref<engine::MeshRenderer>> renderers;
    // Shown for `flashTime` after a hit; none for a body with a hurt look of its own.
    engine::MaterialPtr flashMaterial;
    float flashTime = 0.08f;
    // The least time from the start of one flash to the next: a body under steady fire blinks
    // instead of staying white.
    float flashGap = 0.16f;
    // Shown from `wreckDelay` seconds after the death on (the burst has faded by then), so that a
    // wreck drifting off is not taken for a live enemy; none keeps the body's own look.
    engine::MaterialPtr wreckMaterial;
    float wreckDelay = 0.3f;
    // The one-shot effect started at the aim point where the character dies; empty for none.
    std::string deathEffect;
    // Seconds after the death at which the camera shakes (none by default).
    std::vector<float> deathShakes;

    void OnEnable() override;
    void LateUpdate() override;
    void OnDisable() override;

    // True while the body shows the flash.
    bool flashing() const { return flashLeft_ > 0; }

private:
    // Every body part shows `material`, or its own with none.
    void Show(const engine::MaterialPtr& material);
    engine::IEnumerator ShakeRoutine();

    engine::Ref<Character> character_;
    std::vector<engine::MaterialPtr> own_;  // each renderer's material, as it was enabled
    int32_t lastHp_ = 0;
    bool wasDied_ = false;
    float flashLeft_ = 0;
    float sinceFlash_ = 0;
    float sinceDeath_ = 0;
};

// On a HUD panel: a short swell and return of its scale when Pulse is called, even while the
// panel is hidden (it then plays once the panel shows).
class PanelPulse : public engine::Behaviour {
public:
    float scale = 1.25f;  // at the swell's peak
    float time = 0.35f;   // seconds from the start to the panel's own size again

    void Pulse();
    void Update() override;
    void OnDisable() override;

    bool pulsing() const { return left_ > 0; }

private:
    float left_ = 0;
};

// On a prop: when the fighter takes it, a burst where it was and a pulse of the HUD's
// special-rounds panel (its PanelPulse).
class PickupLook : public engine::Behaviour {
public:
    std::string effect = "PropPickup";

    void OnCollisionEnter(const engine::Collision& collision) override;
};
