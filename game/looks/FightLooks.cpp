#include "game/looks/FightLooks.h"

#include "effects/EffectManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "game/combatants/Character.h"
#include "game/hud/MainUI.h"
#include "game/session/CameraManager.h"

using EffectControl::EffectManager;

void CombatantLook::OnEnable() {
    // Looked up once an enabling: the character and its body sit beside it from the start.
    character_ = engine::Ref<Character>(GetComponent<Character>());
    const Character* character = character_.Get();
    lastHp_ = character ? character->curHp : 0;
    wasDied_ = character && character->GetIsDied();
    own_.clear();
    for (const auto& renderer : renderers) {
        const engine::MeshRenderer* r = renderer.Get();
        own_.push_back(r ? r->sharedMaterial() : nullptr);
    }
    flashLeft_ = 0;
    sinceFlash_ = flashGap;
    sinceDeath_ = 0;
}

void CombatantLook::LateUpdate() {
    const Character* character = character_.Get();
    if (!character) return;
    const float dt = engine::Time::deltaTime();
    sinceFlash_ += dt;
    if (flashLeft_ > 0) {
        flashLeft_ -= dt;
        if (flashLeft_ <= 0) Show(nullptr);
    }
    const bool died = character->GetIsDied();
    // The start of a life sets the hit points up to full: only a drop is a hit.
    if (character->curHp < lastHp_ && flashMaterial && sinceFlash_ >= flashGap) {
        sinceFlash_ = 0;
        flashLeft_ = flashTime;
        Show(flashMaterial);
    }
    lastHp_ = character->curHp;
    if (died && !wasDied_) {
        sinceDeath_ = 0;
        const engine::Transform* aim = character->GetTargetP();
        const engine::Vector3 at = aim ? aim->position() : transform()->position();
        if (!deathEffect.empty()) EffectManager::NewEffect(at, deathEffect);
        if (!deathShakes.empty()) StartCoroutine(ShakeRoutine());
    }
    if (died) {
        sinceDeath_ += dt;
        if (wreckMaterial && flashLeft_ <= 0 && sinceDeath_ >= wreckDelay) Show(wreckMaterial);
    }
    wasDied_ = died;
}

void CombatantLook::OnDisable() {
    if (flashLeft_ > 0) Show(nullptr);
    flashLeft_ = 0;
}

void CombatantLook::Show(const engine::MaterialPtr& material) {
    for (size_t i = 0; i < renderers.size() && i < own_.size(); ++i) {
        engine::MeshRenderer* r = renderers[i].Get();
        const engine::MaterialPtr& shown = material ? material : own_[i];
        if (r && shown && r->sharedMaterial() != shown) r->SetSharedMaterial(shown);
    }
}

engine::IEnumerator CombatantLook::ShakeRoutine() {
    float waited = 0;
    for (float at : deathShakes) {
        if (at > waited) {
            const float wait = at - waited;
            co_await engine::WaitForSeconds{wait};
            waited = at;
        }
        if (CameraManager* camera = CameraManager::Instance()) camera->ShakeScreen();
    }
}

void PanelPulse::Pulse() {
    left_ = time;
}

void PanelPulse::Update() {
    if (left_ <= 0) return;
    left_ -= engine::Time::deltaTime();
    // Up in the first quarter, back down over the rest.
    const float u = time > 0 ? 1 - engine::Mathf::Max(left_, 0.0f) / time : 1;
    const float swell = u < 0.25f ? u / 0.25f : (1 - u) / 0.75f;
    const float s = 1 + (scale - 1) * engine::Mathf::Clamp01(swell);
    transform()->SetLocalScale({s, s, s});
}

void PanelPulse::OnDisable() {
    // A pulse cut short by hiding the panel starts from the panel's own size when it shows.
    transform()->SetLocalScale({1, 1, 1});
}

void PickupLook::OnCollisionEnter(const engine::Collision& collision) {
    const engine::GameObject* other = collision.gameObject();
    if (!other || other->layer() != Character::kPlayerLayer) return;
    if (!effect.empty()) EffectManager::NewEffect(transform()->position(), effect);
    MainUI* hud = MainUI::Instance();
    engine::GameObject* panel = hud ? hud->bulletsObj.Get() : nullptr;
    if (PanelPulse* pulse = panel ? panel->GetComponent<PanelPulse>() : nullptr) pulse->Pulse();
}
