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

    gk::IEventComponent* bus() {
        return gk::ComponentManager::Instance()->GetGKComponent<gk::IEventComponent>();
    }
    void BossScene(bool status) { bus()->Broadcast(gk::CustomEventType::BossScene, status); }
};

}  // namespace session_test
