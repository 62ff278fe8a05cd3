/*
 * Turns appearances, contacts and state changes into PlayFightSound calls. The one-shot cues fire
 * straight from OnEnable or OnCollisionEnter, while the per-frame ones compare the current flag
 * with the one stored last frame and sound only on a change. BeamSound and FightMusic also keep
 * the voice they started, so that they can stop it later.
 */
#include "game/audio/SoundCues.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "game/combatants/Character.h"
#include "game/hud/MainUI.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Beam.h"

namespace voltwing::audio {

void ShotSound::OnEnable() {
    // A pooled shot is enabled again for each reuse, so the flag must be cleared here or its next
    // flight would hit silently.
    struck_ = false;
    if (onFire) PlayFightSound(*onFire, transform()->position());
}

void ShotSound::OnCollisionEnter(const engine::Collision& collision) {
    if (!onHit || struck_) return;
    const engine::GameObject* other = collision.gameObject();
    // Returns before struck_ is set, so touching something else first does not use up the one hit
    // sound.
    if (hitsOnlyTheFighter && (!other || other->layer() != Character::kPlayerLayer)) return;
    struck_ = true;
    const engine::Vector3 at =
        collision.contactCount() > 0 ? collision.GetContact(0).point : transform()->position();
    PlayFightSound(*onHit, at);
}

void PickupSound::OnCollisionEnter(const engine::Collision& collision) {
    const engine::GameObject* other = collision.gameObject();
    if (other && other->layer() == Character::kPlayerLayer) {
        PlayFightSound(FightSound::PropPickup, transform()->position());
    }
}

void ArrivalSound::OnEnable() {
    PlayFightSound(sound, transform()->position());
}

void DeathSound::OnEnable() {
    // Looked up once an enabling, not every frame: the character sits beside it from the start.
    character_ = engine::Ref<Character>(GetComponent<Character>());
    const Character* character = character_.Get();
    // Taking the current state as the baseline keeps a character that is already dead at this
    // point from sounding.
    wasDied_ = character && character->GetIsDied();
}

void DeathSound::LateUpdate() {
    const Character* character = character_.Get();
    const bool died = character && character->GetIsDied();
    if (died && !wasDied_) PlayFightSound(sound, transform()->position());
    wasDied_ = died;
}

void BeamSound::OnEnable() {
    beam_ = engine::Ref<Beam>(GetComponent<Beam>());
}

void BeamSound::LateUpdate() {
    const Beam* beam = beam_.Get();
    if (!beam) return;
    engine::Audio& audio = engine::Audio::Get();
    if (beam->curStatus && !charging_) {
        charge_ = PlayFightSound(FightSound::BeamCharge, transform()->position());
    } else if (!beam->curStatus && charging_) {
        audio.Stop(charge_);
    }
    charging_ = beam->curStatus;
    // Firing cuts the charge even if curStatus is still set in that frame. The release voice is
    // not kept, so it does not follow the rig.
    if (beam->isInit && !fired_) {
        audio.Stop(charge_);
        PlayFightSound(FightSound::BeamRelease, transform()->position());
    }
    fired_ = beam->isInit;
    audio.SetPosition(charge_, transform()->position());
}

void BeamSound::OnDisable() {
    engine::Audio::Get().Stop(charge_);
    charging_ = false;
}

void FightMusic::Start() {
    music_ = PlayFightSound(FightSound::Music);
}

void FightMusic::LateUpdate() {
    const GamesManager* games = GamesManager::Instance();
    const bool started = games && games->GetIsGameStart();
    // Both jingles sound on a change of the game-start flag. A missing GamesManager counts as not
    // started, so losing it mid-level also plays the ending.
    if (started && !wasStarted_) PlayFightSound(FightSound::LevelStart);
    if (!started && wasStarted_) PlayFightSound(FightSound::Ending);
    wasStarted_ = started;
    const MainUI* hud = MainUI::Instance();
    const engine::GameObject* banner = hud ? hud->endingBanel.Get() : nullptr;
    const bool ending = banner && banner->activeInHierarchy();
    engine::Audio& audio = engine::Audio::Get();
    if (ending && !wasEnding_) audio.Stop(music_);
    wasEnding_ = ending;
    // A device opened after the scene (or a music voice lost to a new device) starts again.
    if (!ending && !audio.IsPlaying(music_)) music_ = PlayFightSound(FightSound::Music);
}

void FightMusic::OnDisable() {
    engine::Audio::Get().Stop(music_);
}

}  // namespace voltwing::audio
