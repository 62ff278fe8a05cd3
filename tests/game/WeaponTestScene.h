#pragma once
// A small weapons scene for tests: the game, bullet and camera managers, an effect manager whose
// library holds a plain template for every effect name the weapons request, and helpers that
// make characters with an aim point and a collider part carrying their Rag.
#include <string>
#include <vector>

#include "effects/EffectGeneric.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectManager.h"
#include "effects/EffectPool.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/CameraSystem.h"
#include "engine/render/VirtualCamera.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Character.h"
#include "game/combatants/Player.h"
#include "game/combatants/Rag.h"
#include "game/session/CameraManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/BulletManager.h"

namespace weapons_test {

using EffectControl::EffectManager;
using engine::GameObject;
using engine::Ref;
using engine::Transform;
using engine::Vector3;

inline const std::vector<std::string>& WeaponEffectNames() {
    static const std::vector<std::string> names = {
        "Bullet",       "Bullet1",     "Bullet2",     "Bullet_Huge", "Explosion",
        "MissileTrail", "LazerCharge", "LazerLuanch", "LazerHit",
    };
    return names;
}

// One collider part of a character: where weapons strike it.
inline GameObject* AddPart(Character* c, const Vector3& localPosition,
                           const Vector3& size = Vector3(1, 1, 1)) {
    GameObject* part = GameObject::Create("Part", c->transform());
    part->SetLayer(c->gameObject()->layer());
    part->transform()->SetLocalPosition(localPosition);
    part->AddComponent<engine::BoxCollider>()->SetSize(size);
    auto* body = part->AddComponent<engine::Rigidbody>();
    body->SetIsKinematic(true);
    part->AddComponent<Rag>()->character = Ref<Character>(c);
    return part;
}

// A character at `at` on `layer` with its aim point 0.5 above its root and one part there.
template <typename T = Character>
T* MakeCharacter(const std::string& name, const Vector3& at, int32_t layer, bool withPart = true) {
    GameObject* root = GameObject::Create(name);
    root->SetLayer(layer);
    root->SetTag(layer == Character::kPlayerLayer ? "Player" : "Enemy");
    root->transform()->SetPosition(at);
    auto* c = root->AddComponent<T>();
    c->SetEnabled(false);  // a target, not an actor: no frame logic of its own
    GameObject* aim = GameObject::Create("Aim", root->transform());
    aim->transform()->SetLocalPosition(Vector3(0, 0.5f, 0));
    c->targetP = Ref<Transform>(aim->transform());
    if (withPart) AddPart(c, Vector3(0, 0.5f, 0));
    return c;
}

// A plain effect that counts the modifications it gets.
class CountingEffect : public EffectControl::EffectGeneric {
public:
    int32_t modified = 0;
    void Modify(EffectControl::EffectArgs args) override {
        ++modified;
        EffectGeneric::Modify(std::move(args));
    }
};

struct WeaponScene {
    engine::testing::TestWorld tw;
    GamesManager* gm = nullptr;
    BulletManager* bullets = nullptr;
    CameraManager* camera = nullptr;
    EffectManager* effects = nullptr;
    EffectControl::EffectLibrary* library = nullptr;

    explicit WeaponScene(float frameTime = 0.02f) : tw(frameTime) {
        GameObject* fx = GameObject::Create("Effects");
        library = fx->AddComponent<EffectControl::EffectLibrary>();
        fx->AddComponent<EffectControl::EffectPool>();
        effects = fx->AddComponent<EffectManager>();
        for (const std::string& name : WeaponEffectNames()) AddEffect(name, name != "Explosion");

        gm = GameObject::Create("GamesManager")->AddComponent<GamesManager>();
        bullets = GameObject::Create("BulletManager")->AddComponent<BulletManager>();
        GameObject* cam = GameObject::Create("CameraManager");
        cam->AddComponent<engine::ImpulseSource>();
        camera = cam->AddComponent<CameraManager>();
    }

    void AddEffect(const std::string& name, bool maintain) {
        GameObject* t = GameObject::CreateTemplate(name);
        auto* e = t->AddComponent<CountingEffect>();
        e->maintain = maintain;
        e->FinishWhenLostTarget = maintain;
        e->despawnCountdown = 0;
        library->library.Set(name, Ref<EffectControl::Effect>(e));
    }

    // The fighter the game manager hands out: bullets speed up by their distance from it.
    Player* SetPlayer(const Vector3& at) {
        auto* p = MakeCharacter<Player>("Fighter", at, Character::kPlayerLayer);
        gm->player = Ref<Player>(p);
        return p;
    }

    // Live effects of `name`, on `target` when one is given; finished ones count until despawned.
    size_t Live(const std::string& name, const Transform* target = nullptr,
                bool unfinishedOnly = true) const {
        size_t n = 0;
        for (const auto& e : effects->effects()) {
            if (!e || e->Name() != name) continue;
            if (target && e->Target.Get() != target) continue;
            if (unfinishedOnly && e->finished) continue;
            ++n;
        }
        return n;
    }

    // The live effect of `name` on `target`, or null.
    CountingEffect* On(const std::string& name, const Transform* target) const {
        for (const auto& e : effects->effects()) {
            if (e && e->Name() == name && e->Target.Get() == target) {
                return dynamic_cast<CountingEffect*>(e.Get());
            }
        }
        return nullptr;
    }

    size_t Shakes() { return tw.world().GetSystem<engine::CameraSystem>().impulseCount(); }
};

}  // namespace weapons_test
