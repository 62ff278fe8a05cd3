#pragma once
// A small fight for the combatants' tests: a camera, the game, enemy and bullet managers, and
// builders for a fighter and enemies made in the test (no content templates). The enemy manager
// is switched off so that it never builds levels of its own.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Analytics.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/combatants/Rag.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Beam.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/BulletManager.h"

namespace combat_test {

using namespace engine;

// Collects the names of the design events sent while it lives.
class DesignEvents {
public:
    DesignEvents() {
        AnalyticsClient::Shared().Reset();
        AnalyticsClient::Shared().AddSink(std::make_shared<SenderAnalyticsSink>(
            [names = names_](const AnalyticsEvent& e) { names->push_back(e.name); }));
        AnalyticsClient::Shared().Initialize();
    }
    ~DesignEvents() { AnalyticsClient::Shared().Reset(); }
    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& s : *names_) n += s == name;
        return n;
    }

private:
    std::shared_ptr<std::vector<std::string>> names_ = std::make_shared<std::vector<std::string>>();
};

struct FightScene {
    engine::testing::TestWorld tw;
    DesignEvents events;
    GamesManager* gm = nullptr;
    EnermyManager* em = nullptr;
    BulletManager* bm = nullptr;
    Ref<GameObject> shot;  // a plain bullet template that lives long and does not move

    FightScene() {
        GameObject* cam = GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        cam->transform()->SetPosition({0, 0, -10});
        GameObject* managers = GameObject::Create("Managers");
        em = managers->AddComponent<EnermyManager>();
        em->SetEnabled(false);
        gm = GameObject::Create("Game")->AddComponent<GamesManager>();
        bm = GameObject::Create("BulletManager")->AddComponent<BulletManager>();
        GameObject* t = GameObject::CreateTemplate("Shot");
        t->AddComponent<Bullet>()->lifeTime = 1e6f;
        shot = t;
    }

    int Shots() const { return bm->transform()->childCount(); }

    // A character of type T on `layer`, tagged `tag`, at `at`, whose body is its root, with a
    // muzzle and an aim point.
    template <typename T>
    static T* MakeCharacter(const char* name, int32_t layer, const char* tag, Vector3 at) {
        GameObject* root = GameObject::Create(name);
        root->SetLayer(layer);
        root->SetTag(tag);
        root->transform()->SetPosition(at);
        auto* c = root->AddComponent<T>();
        c->characterPre = root;
        c->shootP = GameObject::Create("ShootP", root->transform())->transform();
        c->targetP = GameObject::Create("TargetP", root->transform())->transform();
        return c;
    }

    // A fighter at `at` with a beam rig without emitters and `shot` as its bullet.
    Player* MakePlayer(Vector3 at = {0, 0, 0}) {
        auto* p = MakeCharacter<Player>("Fighter", Character::kPlayerLayer, "Player", at);
        p->beamPos = GameObject::Create("BeamPos", p->transform())->transform();
        p->bullet = shot;
        p->beam = GameObject::Create("Beam", p->transform())->AddComponent<Beam>();
        p->movelimit = {10, 10};
        p->Speed = 10;
        p->BulletMoveV = 0;
        gm->player = p;
        em->player = p;
        return p;
    }

    // A still enemy at `at` in the enemy manager's list.
    Enermy* MakeEnemy(Vector3 at, Character* target = nullptr) {
        auto* e = MakeCharacter<Enermy>("Enemy", Character::kEnemyLayer, "Enemy", at);
        e->TarEnermy = target;
        e->Speed = 0;
        e->movelimit = {0, 0};
        em->Add(e->gameObject());
        return e;
    }
};

}  // namespace combat_test
