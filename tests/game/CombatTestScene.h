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

    // A fighter at `at` with a muzzle, aim point, a beam rig without emitters and `shot` as its
    // bullet.
    Player* MakePlayer(Vector3 at = {0, 0, 0}) {
        GameObject* root = GameObject::Create("Fighter");
        root->SetLayer(Character::kPlayerLayer);
        root->SetTag("Player");
        root->transform()->SetPosition(at);
        auto* p = root->AddComponent<Player>();
        p->characterPre = root;
        p->shootP = GameObject::Create("ShootP", root->transform())->transform();
        p->beamPos = GameObject::Create("BeamPos", root->transform())->transform();
        p->targetP = GameObject::Create("TargetP", root->transform())->transform();
        p->bullet = shot;
        p->beam = GameObject::Create("Beam", root->transform())->AddComponent<Beam>();
        p->movelimit = {10, 10};
        p->Speed = 10;
        p->BulletMoveV = 0;
        gm->player = p;
        em->player = p;
        return p;
    }

    // An enemy at `at` in the enemy manager's list, with a body that carries a Rag.
    Enermy* MakeEnemy(Vector3 at, Character* target = nullptr) {
        GameObject* root = GameObject::Create("Enemy");
        root->SetLayer(Character::kEnemyLayer);
        root->SetTag("Enemy");
        root->transform()->SetPosition(at);
        auto* e = root->AddComponent<Enermy>();
        e->characterPre = root;
        e->targetP = GameObject::Create("TargetP", root->transform())->transform();
        e->shootP = GameObject::Create("ShootP", root->transform())->transform();
        e->TarEnermy = target;
        e->Speed = 0;
        e->movelimit = {0, 0};
        em->Add(root);
        return e;
    }
};

}  // namespace combat_test
