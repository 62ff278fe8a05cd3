/*
 * Places a pickup, hands its index to the fighter who touches it, and retires it through
 * PropManager. Both ways out, falling behind and being collected, end in ClearItem, which
 * deactivates the object for a later ReUse.
 */
#include "game/weapons/Prop.h"

#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Analytics.h"
#include "game/combatants/Character.h"
#include "game/combatants/Rag.h"
#include "game/session/GamesManager.h"
#include "game/weapons/PropManager.h"

namespace {
constexpr int32_t kPlayerLayer = 9;
}

void Prop::ReUse() {
    GamesManager* gm = GamesManager::Instance();
    // Without a game manager the region is 60 by 40, which gives x from -60 to 60 and z from 0 to
    // 40, clear of the -10 cut-off in Update.
    const engine::Vector2 limit = gm ? gm->moveLimit : engine::Vector2(60, 40);
    // Drawn one by one: the order of the draws is part of a reproducible fight.
    const float x = engine::Random::Range(-limit.x, limit.x);
    const float y = engine::Random::Range(-limit.x, limit.x);
    const float z = engine::Random::Range(0.0f, limit.y);
    transform()->SetPosition(engine::Vector3(x, y, z));
    gameObject()->SetActive(true);
}

void Prop::Update() {
    if (transform()->position().z < -10) {
        if (PropManager* manager = PropManager::Instance()) manager->ClearItem(gameObject());
    }
}

void Prop::OnCollisionEnter(const engine::Collision& collision) {
    engine::GameObject* other = collision.gameObject();
    if (!other || other->layer() != kPlayerLayer) return;
    if (Character* c = CharacterOf(other)) c->SetEffectIndex(index);
    engine::AnalyticsClient::Shared().NewDesignEvent("GetProp", static_cast<float>(index));
    // Reached even when no Character was found, so the touch still uses up the prop.
    if (PropManager* manager = PropManager::Instance()) manager->ClearItem(gameObject());
}
