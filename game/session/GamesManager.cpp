#include "game/session/GamesManager.h"

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/platform/Analytics.h"
#include "game/session/EnermyManager.h"
#include "game/weapons/PropManager.h"

namespace {
engine::Ref<GamesManager> instance_;
}  // namespace

GamesManager* GamesManager::Instance() {
    return instance_.Get();
}

void GamesManager::Awake() {
    instance_ = engine::Ref<GamesManager>(this);
    engine::World::Get().OnEnd([] { instance_.Reset(); });
    GameStart();
    engine::Debug::Log("Test: Game Awake");
}

void GamesManager::Start() {
    engine::AnalyticsClient::Shared().NewDesignEvent("GameOpen", 1);
}

Player* GamesManager::GetPlayer() const {
    return player.Get();
}

engine::Transform* GamesManager::PlayerTransform() const {
    // Until the fighter's class lands the handle is only ever empty.
    return nullptr;
}

void GamesManager::GameStart() {
    // The fighter's spawn is wired in once its class is available.
}

void GamesManager::SetIsGameStart(bool status) {
    isGameStart = status;
    PropManager* props = PropManager::Instance();
    if (status) {
        if (props) props->CreateProps();
        StartCoroutine(CreateProps());
    } else {
        StopAllCoroutines();
        if (props) props->ClearAllProps();
    }
}

void GamesManager::DoWithPropCor(bool status) {
    if (status == isSpecial) return;
    isSpecial = status;
    if (status) {
        StopAllCoroutines();
    } else {
        if (PropManager* props = PropManager::Instance()) props->CreateProps();
        StartCoroutine(CreateProps());
    }
}

engine::IEnumerator GamesManager::CreateProps() {
    co_await engine::WaitForSeconds{refreshPropTime};
    if (PropManager* props = PropManager::Instance()) props->CreateProps();
    StartCoroutine(CreateProps());
}
