#pragma once
// Small behaviours that play the fight's sounds beside its classes: each watches what a fight
// class does (a shot appearing, a contact, a death, the beam's state) and never steers it. The
// fight's content hangs them on the templates and the scene.
#include <optional>

#include "engine/audio/Audio.h"
#include "engine/core/Behaviour.h"
#include "game/audio/FightSounds.h"

class Beam;
class Character;

namespace voltwing::audio {

// On a shot's part that has a body: a sound as it appears (fresh or from a pool) and one on its
// first contact. Contacts reach only the behaviours of the body that made them, so each bullet of
// a cluster carries its own hit cue.
class ShotSound : public engine::Behaviour {
public:
    std::optional<FightSound> onFire;
    std::optional<FightSound> onHit;
    // An enemy shot sounds its hit only when it lands on the fighter.
    bool hitsOnlyTheFighter = false;

    void OnEnable() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

private:
    bool struck_ = false;
};

// On a prop: the pick-up sound when the fighter touches it.
class PickupSound : public engine::Behaviour {
public:
    void OnCollisionEnter(const engine::Collision& collision) override;
};

// On a combatant's root: a sound as it appears (the boss's arrival).
class ArrivalSound : public engine::Behaviour {
public:
    FightSound sound = FightSound::BossArrival;

    void OnEnable() override;
};

// On a combatant's root: an explosion when its character dies (the boss has one of its own).
class DeathSound : public engine::Behaviour {
public:
    FightSound sound = FightSound::Explosion;

    void OnEnable() override;
    void LateUpdate() override;

private:
    engine::Ref<Character> character_;
    bool wasDied_ = false;
};

// On the beam rig: the charge while a press is held, the release when it fires.
class BeamSound : public engine::Behaviour {
public:
    void OnEnable() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    engine::Ref<Beam> beam_;
    bool charging_ = false;
    bool fired_ = false;
    engine::Voice charge_;
};

// On a scene object: the music loop for the scene's life, the jingles as a level starts and ends.
// The music stops while the ending banner shows, so the ending's sting is heard alone, and starts
// again from its top when the banner goes (Retry).
class FightMusic : public engine::Behaviour {
public:
    void Start() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    bool wasStarted_ = false;
    bool wasEnding_ = false;
    engine::Voice music_;
};

}  // namespace voltwing::audio
