// The fight's sounds on its templates and scene: sound behaviours join the shots, props,
// combatants and the beam rig (once per template), and the music plays for the scene.
#include "content/fight/SoundCues.h"

#include <string>

#include "content/fight/Combatants.h"
#include "content/fight/Weapons.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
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

}  // namespace

void AttachFightSounds() {
    Shot(kPlayerBulletPath, FightSound::FighterShot, FightSound::Hit);
    Shot(kEnemyClusterPath, FightSound::EnemyShot, std::nullopt);
    Shot(kBossBulletPath, FightSound::BossRing, std::nullopt);
    Shot(kMissilePath, FightSound::MissileLaunch, FightSound::Explosion);
    for (const Ref<GameObject>& prop : PropTemplates()) Ensure<audio::PickupSound>(prop.Get());
    for (const char* path : {kFighterPath, kEnemyPath, kBossPath}) {
        Ensure<audio::DeathSound>(Template(path));
    }
    if (GameObject* fighter = Template(kFighterPath)) {
        if (Beam* beam = fighter->GetComponentInChildren<Beam>(true)) {
            Ensure<audio::BeamSound>(beam->gameObject());
        }
    }
    GameObject::Create("FightSounds")->AddComponent<audio::FightMusic>();
}

}  // namespace voltwing::content
