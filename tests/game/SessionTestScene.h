#pragma once
// A small fight-session scene for tests: the background with a ring of segments and a boss room,
// the enemy manager, and the bus they talk over.
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "framework/EventComponent.h"
#include "game/session/BackgroundManager.h"
#include "game/session/EnermyManager.h"

namespace session_test {

struct BackgroundScene {
    engine::testing::TestWorld tw;
    BackgroundManager* back = nullptr;
    std::vector<engine::Transform*> segments;
    engine::Transform* room = nullptr;
    EnermyManager* enemies = nullptr;

    explicit BackgroundScene(int32_t segmentCount = 3, float distance = 1100) {
        engine::GameObject* root = engine::GameObject::Create("Background");
        for (int32_t i = 0; i < segmentCount; ++i) {
            engine::GameObject* s = engine::GameObject::Create("Segment", root->transform());
            s->transform()->SetLocalPosition({0, 0, distance * static_cast<float>(i)});
            segments.push_back(s->transform());
        }
        engine::GameObject* r = engine::GameObject::Create("BossRoom", root->transform());
        r->SetActive(false);
        room = r->transform();
        back = root->AddComponent<BackgroundManager>();
        back->distanceBt = distance;
        for (engine::Transform* s : segments) back->backList.emplace_back(s);
        back->bossRoom = engine::Ref<engine::Transform>(room);
    }

    // Plain enemy templates (no behaviour), so a level's build is all that runs.
    EnermyManager* AddEnemyManager() {
        engine::GameObject* ordinary = engine::GameObject::CreateTemplate("Enemy");
        engine::GameObject* boss = engine::GameObject::CreateTemplate("Boss");
        enemies = engine::GameObject::Create("EnermyManager")->AddComponent<EnermyManager>();
        enemies->enemyPres = {engine::Ref<engine::GameObject>(ordinary),
                              engine::Ref<engine::GameObject>(boss)};
        return enemies;
    }
    // Every living enemy dies and leaves the list, as a killed enemy does.
    void KillAll() {
        for (auto& e : enemies->enermies) engine::Destroy(e.Get());
        enemies->enermies.clear();
    }
    // Steps until the manager has built a level (at most `seconds`); answers whether it did.
    bool StepUntilLevelBuilt(float seconds) {
        for (float t = 0; t < seconds; t += tw.frameTime()) {
            if (!enemies->enermies.empty()) return true;
            tw.Step();
        }
        return !enemies->enermies.empty();
    }

    gk::IEventComponent* bus() {
        return gk::ComponentManager::Instance()->GetGKComponent<gk::IEventComponent>();
    }
    void BossScene(bool status) { bus()->Broadcast(gk::CustomEventType::BossScene, status); }
};

}  // namespace session_test
