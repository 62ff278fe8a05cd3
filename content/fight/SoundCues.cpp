// The fight's sounds on its templates and scene: sound behaviours join the shots, props,
// combatants and the beam rig (once per template), the boss announces itself, and the music
// plays for the scene.
#include "content/fight/SoundCues.h"

#include <string>

#include "content/fight/Combatants.h"
#include "content/fight/Weapons.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "game/audio/SoundCues.h"
#include "game/weapons/Beam.h"

namespace voltwing::content {
namespace {

using audio::FightSound;
using engine::GameObject;
using engine::Ref;

template <typename T>
T* Ensure(GameObject* object) {
    if (!object) return nullptr;
    if (T* existing = object->GetComponent<T>()) return existing;
    return object->AddComponent<T>();
}

GameObject* Template(const std::string& path) {
    return engine::Resources::Has(path) ? engine::Resources::Load(path).Get() : nullptr;
}

void Shot(const std::string& path, std::optional<FightSound> fire, std::optional<FightSound> hit) {
    if (auto* cue = Ensure<audio::ShotSound>(Template(path))) {
        cue->onFire = fire;
        cue->onHit = hit;
    }
}

// Every part of an enemy shot that has a body (a cluster's bullets, a boss shot's root) sounds
// the hit when it lands on the fighter: a cue on a cluster's bodiless root would never hear it.
void EnemyShotHits(const std::string& path) {
    GameObject* shot = Template(path);
    if (!shot) return;
    for (engine::Collider* part : shot->GetComponentsInChildren<engine::Collider>(true)) {
        auto* cue = Ensure<audio::ShotSound>(part->gameObject());
        cue->onHit = FightSound::Hit;
        cue->hitsOnlyTheFighter = true;
    }
}

}  // namespace

void AttachFightSounds() {
    Shot(kPlayerBulletPath, FightSound::FighterShot, FightSound::Hit);
    Shot(kEnemyClusterPath, FightSound::EnemyShot, std::nullopt);
    Shot(kBossBulletPath, FightSound::BossRing, std::nullopt);
    for (const char* path : {kEnemyClusterPath, kBossBulletPath}) EnemyShotHits(path);
    Shot(kMissilePath, FightSound::MissileLaunch, FightSound::Explosion);
    for (const Ref<GameObject>& prop : PropTemplates()) Ensure<audio::PickupSound>(prop.Get());
    for (const char* path : {kFighterPath, kEnemyPath, kBossPath}) {
        Ensure<audio::DeathSound>(Template(path));
    }
    if (auto* bossDeath = Ensure<audio::DeathSound>(Template(kBossPath))) {
        bossDeath->sound = FightSound::BossDeath;
    }
    Ensure<audio::ArrivalSound>(Template(kBossPath));
    if (GameObject* fighter = Template(kFighterPath)) {
        if (Beam* beam = fighter->GetComponentInChildren<Beam>(true)) {
            Ensure<audio::BeamSound>(beam->gameObject());
        }
    }
    // The camera sees about 45 degrees to each side: doubling a source's angle puts what is at
    // the screen's edge in one ear, where life-size angles left the fight near the middle.
    engine::Audio::Get().SetStereoWidth(2);
    GameObject::Create("FightSounds")->AddComponent<audio::FightMusic>();
}

}  // namespace voltwing::content
