/*
 * Keeps the fight supplied with enemies: Update watches the list, and once it is empty NextLevel
 * builds a wave or a boss, places it, tells the prop cycle which kind of level it is and starts
 * the fight if none runs. A boss level needs more than an empty list to end. Its flag goes up in
 * NextLevel and comes down through the BossScene bus, so Update keeps broadcasting the end until
 * ChangeStatus accepts it. The listener uses the bus fetched in Awake, is registered in Start and
 * is removed in OnDestroy.
 */
#include "game/session/EnermyManager.h"

#include <string>

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "framework/EventComponent.h"
#include "game/combatants/Character.h"
#include "game/combatants/Enermy.h"
#include "game/hud/MainUI.h"
#include "game/session/BackgroundManager.h"
#include "game/session/BossSceneBus.h"
#include "game/session/GamesManager.h"

using engine::Vector3;

namespace {
engine::Ref<EnermyManager> instance_;

// Farther than this no enemy is ever found.
constexpr float kNearestLimit = 99999;
constexpr int32_t kBossEvery = 5;
// The boss hovers this far from the boss room's origin.
const Vector3 kBossOffset{0, 3, -150};
}  // namespace

EnermyManager* EnermyManager::Instance() {
    return instance_.Get();
}

// The enemy list is left out along with the bus, the level and the flags, so a copy begins empty
// at level 0 and registers its own listener in Start. A new setting has to be added here too, or
// copies fall back to its default.
EnermyManager::EnermyManager(const EnermyManager& other)
    : engine::Behaviour(other),
      player(other.player),
      enemyPres(other.enemyPres),
      enemyNums(other.enemyNums),
      enemyPosLimit(other.enemyPosLimit),
      limitz(other.limitz),
      attackDis(other.attackDis),
      isAttackOpen(other.isAttackOpen),
      bossWaitTime(other.bossWaitTime),
      bulletsBornDur(other.bulletsBornDur),
      hugeDur(other.hugeDur),
      hugeR(other.hugeR),
      hugeRA(other.hugeRA),
      hugeRN(other.hugeRN),
      smallN(other.smallN),
      smallDur(other.smallDur),
      smallR(other.smallR),
      smallRA(other.smallRA),
      smallRN(other.smallRN) {}

void EnermyManager::Awake() {
    eventComponent = session::RegistryBus();
    instance_ = engine::Ref<EnermyManager>(this);
    // The static reference outlasts the scene, so it is emptied when the world ends.
    engine::World::Get().OnEnd([] { instance_.Reset(); });
}

void EnermyManager::Start() {
    listening_ = session::ListenToBossScene(
        eventComponent, gk::EventCallback<bool>(this, &EnermyManager::ChangeStatus));
}

void EnermyManager::OnDestroy() {
    if (!listening_) return;
    listening_ = false;
    session::LeaveBossScene(eventComponent,
                            gk::EventCallback<bool>(this, &EnermyManager::ChangeStatus));
}

void EnermyManager::Update() {
    // Emptiness counts entries, not live objects: a reference whose enemy is gone still holds back
    // the next level until it is erased.
    if (initEnemy || !enermies.empty()) return;
    if (isInBoss) {
        // Sent again on each frame that finds the boss level still open, since ChangeStatus drops
        // the message while the background's isReset is false.
        if (eventComponent) eventComponent->Broadcast(gk::CustomEventType::BossScene, false);
        return;
    }
    initEnemy = true;
    NextLevel();
}

void EnermyManager::NextLevel() {
    if (MainUI* hud = MainUI::Instance()) hud->UpdateLevel();
    level += 1;
    // One base point for the whole wave keeps it together: with the defaults z lies between 35 and
    // 70 and x between -20 and 20, and each enemy adds a small offset. Both draws are made on a
    // boss level too, though only a wave uses them.
    const float baseZ = engine::Random::Range(enemyPosLimit.z, 2 * enemyPosLimit.z);
    const float baseX = engine::Random::Range(-enemyPosLimit.x, enemyPosLimit.x);
    // The count has just gone up, so the first level is 1 and bosses come at 5, 10, 15 and so on.
    if (level % kBossEvery != 0) {
        const int32_t n = engine::Random::Range(static_cast<int32_t>(enemyNums.x),
                                                static_cast<int32_t>(enemyNums.y));
        for (int32_t i = 0; i < n; ++i) {
            engine::GameObject* enemy =
                enemyPres.empty() ? nullptr : engine::Instantiate(enemyPres[0], transform());
            if (!enemy) break;
            Add(enemy);
            enemy->SetName(std::to_string(i));
            if (Enermy* e = enemy->GetComponent<Enermy>()) e->TarEnermy = player;
            const float dx = static_cast<float>(engine::Random::Range(-5, 5));
            const float y = engine::Random::Range(-enemyPosLimit.y, enemyPosLimit.y);
            const float dz = static_cast<float>(engine::Random::Range(0, 20));
            enemy->transform()->SetPosition(Vector3(baseX + dx, y, baseZ + dz));
        }
        if (GamesManager* games = GamesManager::Instance()) games->DoWithPropCor(false);
        if (MainUI* hud = MainUI::Instance()) hud->UpdateEnemyNums(n);
    } else {
        // Set here and not left to the broadcast, because ChangeStatus ignores the message when
        // there is no background.
        isInBoss = true;
        if (eventComponent) eventComponent->Broadcast(gk::CustomEventType::BossScene, true);
        engine::GameObject* boss =
            enemyPres.size() < 2 ? nullptr : engine::Instantiate(enemyPres[1], transform());
        if (boss) {
            Add(boss);
            boss->SetName("00");
            if (Enermy* e = boss->GetComponent<Enermy>()) {
                e->isUniq = true;
                e->TarEnermy = player;
                e->BossShoot();
            }
            BackgroundManager* back = BackgroundManager::Instance();
            if (back && back->bossRoom) {
                // The room is read after the broadcast, so a move made by a listener counts. A
                // room at z 400 puts the boss at z 250.
                boss->transform()->SetPosition(back->bossRoom->position() + kBossOffset);
            }
        }
        if (GamesManager* games = GamesManager::Instance()) games->DoWithPropCor(true);
        if (MainUI* hud = MainUI::Instance()) hud->UpdateEnemyNums(1);
    }
    initEnemy = false;
    // A fighter that died with the last enemy of its level stays dead: the banner waits for the
    // retry instead of a fight starting around it.
    GamesManager* games = GamesManager::Instance();
    if (games && player && !player->isDied && !games->GetIsGameStart()) games->SetIsGameStart(true);
}

void EnermyManager::Add(engine::GameObject* g) {
    enermies.emplace_back(g);
}

void EnermyManager::Clear() {
    while (!enermies.empty()) {
        // The entry leaves the list before its object is destroyed, so code run by the destruction
        // no longer finds it there.
        engine::Ref<engine::GameObject> last = enermies.back();
        enermies.pop_back();
        if (last) engine::Destroy(last.Get());
    }
}

engine::GameObject* EnermyManager::Nearest(const engine::GameObject* o) const {
    if (!o) return nullptr;
    engine::GameObject* best = nullptr;
    float bestDistance = kNearestLimit;
    const Vector3 from = o->transform()->position();
    for (const auto& entry : enermies) {
        if (!entry) continue;
        const float d = Vector3::Distance(from, entry->transform()->position());
        if (d <= bestDistance) {
            best = entry.Get();
            bestDistance = d;
        }
    }
    return best;
}

void EnermyManager::ResetLevel() {
    level = 0;
    Clear();
    // An empty list alone is not enough after a boss: with the flag still up, Update would
    // broadcast instead of building level 1.
    if (!isInBoss) return;
    // The background's own report that the room has gone clears the boss level through the bus;
    // without a background nothing else would.
    if (BackgroundManager* back = BackgroundManager::Instance()) back->DropBossRoom();
    isInBoss = false;
}

void EnermyManager::ChangeStatus(bool status) {
    BackgroundManager* back = BackgroundManager::Instance();
    // With no background, or during an approach, the flag stays as it was, so a false sent then
    // does not end the boss level.
    if (back && back->isReset) isInBoss = status;
}
