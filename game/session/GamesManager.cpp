/*
 * Spawns the fighter and times the props. GameStart, first run from Awake, swaps any old fighter
 * for a new copy and hands it to the follow camera and the enemy manager. The running flag and the
 * boss pause both act on the prop cycle, a coroutine that waits, asks PropManager for a batch and
 * starts itself again.
 */
#include "game/session/GamesManager.h"

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/platform/Analytics.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/weapons/PropManager.h"

void GamesManager::Awake() {
    instance_ = engine::Ref<GamesManager>(this);
    engine::World::Get().OnEnd([] { instance_.Reset(); });
    GameStart();
    engine::Debug::Log("Test: Game Awake");
}

void GamesManager::Start() {
    engine::AnalyticsClient::Shared().NewDesignEvent("GameOpen", 1);
}

engine::Transform* GamesManager::PlayerTransform() const {
    Player* fighter = player.Get();
    return fighter ? fighter->transform() : nullptr;
}

void GamesManager::GameStart() {
    engine::Transform* own = transform();
    // The fighter is taken to be the first child, so nothing else may sit ahead of it.
    if (player && own->childCount() > 0) engine::Destroy(own->GetChild(0)->gameObject());
    engine::GameObject* copy = playerPre ? engine::Instantiate(playerPre, own) : nullptr;
    if (!copy) {
        player.Reset();
        return;
    }
    copy->transform()->SetPosition(bornPos);
    player = engine::Ref<Player>(copy->GetComponent<Player>());
    Player* fighter = player.Get();
    if (!fighter) return;
    engine::VirtualCamera* follow = cm.empty() ? nullptr : cm[0].Get();
    if (fighter->cm.empty()) fighter->cm.resize(1);
    fighter->cm[0] = cm.empty() ? engine::Ref<engine::VirtualCamera>() : cm[0];
    if (follow) follow->Follow = fighter->center;
    // The first spawn happens in Awake, so the enemy manager gets that fighter only if its own
    // Awake has already run.
    if (EnermyManager* enemies = EnermyManager::Instance()) {
        enemies->player = engine::Ref<Character>(fighter);
    }
}

void GamesManager::SetIsGameStart(bool status) {
    isGameStart = status;
    PropManager* props = PropManager::Instance();
    if (status) {
        if (props) props->CreateProps();
        StartPropCycle();
    } else {
        StopAllCoroutines();
        if (props) props->ClearAllProps();
    }
    if (MainUI* hud = MainUI::Instance()) hud->ShowEnding(!status);
}

void GamesManager::DoWithPropCor(bool status) {
    // Levels 1 to 4 pass false and return here; level 5 passes true, and level 6 passes false
    // again, which resumes the cycle.
    if (status == isSpecial) return;
    isSpecial = status;
    if (status) {
        StopAllCoroutines();
    } else if (isGameStart) {
        // Between fights there is no cycle to resume: the next fight's start makes its batch.
        if (PropManager* props = PropManager::Instance()) props->CreateProps();
        StartPropCycle();
    }
}

void GamesManager::StartPropCycle() {
    // The cycle is the only routine the game manager runs.
    StopAllCoroutines();
    StartCoroutine(CreateProps());
}

engine::IEnumerator GamesManager::CreateProps() {
    co_await engine::WaitForSeconds{refreshPropTime};
    if (PropManager* props = PropManager::Instance()) props->CreateProps();
    // Started directly, since StartPropCycle would stop all coroutines while this one is still
    // running. Each round reads refreshPropTime afresh.
    StartCoroutine(CreateProps());
}
