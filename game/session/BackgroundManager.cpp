#include "game/session/BackgroundManager.h"

#include <algorithm>

#include "effects/EffectManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "framework/EventComponent.h"
#include "game/session/BossSceneBus.h"
#include "game/session/GamesManager.h"

using engine::Vector3;

namespace {
engine::Ref<BackgroundManager> instance_;

// Past this world z the boss room has left the screen behind the camera.
constexpr float kBossRoomGoneZ = -200;
// The boss room has arrived once it is this close ahead.
constexpr float kBossRoomArrivedZ = 200;
}  // namespace

BackgroundManager* BackgroundManager::Instance() {
    return instance_.Get();
}

// A new scene setting has to be added to this list, or copies fall back to its default.
BackgroundManager::BackgroundManager(const BackgroundManager& other)
    : engine::Behaviour(other),
      maxAngle(other.maxAngle),
      moveV(other.moveV),
      distanceBt(other.distanceBt),
      backList(other.backList),
      bossRoom(other.bossRoom),
      curIndex(other.curIndex),
      isReset(other.isReset),
      curV(other.curV) {}

void BackgroundManager::Awake() {
    eventComponent = session::RegistryBus();
    instance_ = engine::Ref<BackgroundManager>(this);
    engine::World::Get().OnEnd([] { instance_.Reset(); });
}

void BackgroundManager::Start() {
    listening_ = session::ListenToBossScene(
        eventComponent, gk::EventCallback<bool>(this, &BackgroundManager::ChangeStatus));
    curV = moveV;
}

void BackgroundManager::OnDestroy() {
    if (!listening_) return;
    listening_ = false;
    session::LeaveBossScene(eventComponent,
                            gk::EventCallback<bool>(this, &BackgroundManager::ChangeStatus));
}

void BackgroundManager::Update() {
    engine::Transform* root = transform();
    const float dt = engine::Time::deltaTime();
    engine::GameObject* room = bossRoom ? bossRoom->gameObject() : nullptr;
    if (isPause) {
        if (bossRoom && bossRoom->position().z > kBossRoomArrivedZ) {
            root->Translate(Vector3(0, 0, -curV * dt), engine::Space::World);
        }
        return;
    }
    if (room && room->activeSelf() && bossRoom->position().z <= kBossRoomGoneZ) {
        // This comes before the broadcast because EnermyManager::ChangeStatus ignores the event
        // while isReset is false. The listener of this object returns at once, as isPause is
        // already false.
        isReset = true;
        room->SetActive(false);
        curV = moveV;
        if (eventComponent) eventComponent->Broadcast(gk::CustomEventType::BossScene, false);
    }
    root->Translate(Vector3(0, 0, -curV * dt), engine::Space::World);
    StartSpeedLineOnFighter();
    // While the root races past the boss room the ring is left alone: ChangeStatus has just laid
    // it out ahead of the room.
    if (curV != moveV) return;
    moveDis += dt * curV;
    if (moveDis >= distanceBt && !backList.empty()) {
        moveDis = 0;
        const int32_t count = static_cast<int32_t>(backList.size());
        curIndex = std::clamp(curIndex, 0, count - 1);
        // The segment before curIndex in the ring is the one farthest ahead: with three segments
        // and curIndex 0 it is index 2. Placing from its position leaves no gap even if moveDis
        // overshot distanceBt.
        const int32_t front = curIndex == 0 ? count - 1 : curIndex - 1;
        if (backList[curIndex] && backList[front]) {
            backList[curIndex]->SetPosition(backList[front]->position() +
                                            Vector3(0, 0, distanceBt));
        }
        curIndex += 1;
        if (curIndex >= count) curIndex = 0;
    }
}

void BackgroundManager::ChangeStatus(bool status) {
    // EnermyManager repeats false every frame while the boss level winds down; only the first one
    // may lay out the segments.
    if (status == isPause) return;
    if (status) {
        isReset = false;
        const int32_t count = static_cast<int32_t>(backList.size());
        if (bossRoom && count > 0) {
            const int32_t i = std::clamp(curIndex, 0, count - 1);
            const int32_t front = i == 0 ? count - 1 : i - 1;
            if (backList[front])
                bossRoom->SetPosition(backList[front]->position() + Vector3(0, -20, 220));
        }
        transform()->SetLocalEulerAngles(Vector3(0, 0, 0));
        if (bossRoom) bossRoom->gameObject()->SetActive(true);
        moveDis = 0;
        // Segment 0 is the rearmost once the ring is laid out again below, so recycling has to
        // resume with it.
        curIndex = 0;
        curV = moveV * 10;
    } else if (bossRoom) {
        // With distanceBt 1100 the segments land 220, 1320 and 2420 ahead of the room; the 20
        // upwards undoes the room's drop of 20.
        for (size_t i = 0; i < backList.size(); ++i) {
            if (!backList[i]) continue;
            backList[i]->SetPosition(bossRoom->position() +
                                     Vector3(0, 20, distanceBt * static_cast<float>(i) + 220));
        }
    }
    isPause = status;
}

void BackgroundManager::DropBossRoom() {
    if (isReset && !isPause) return;
    if (bossRoom) {
        // Where the race would have left the track: laid out beyond the room, which has passed.
        Vector3 passed = bossRoom->position();
        passed.z = kBossRoomGoneZ;
        for (size_t i = 0; i < backList.size(); ++i) {
            if (!backList[i]) continue;
            backList[i]->SetPosition(passed +
                                     Vector3(0, 20, distanceBt * static_cast<float>(i) + 220));
        }
        bossRoom->gameObject()->SetActive(false);
    }
    isPause = false;
    isReset = true;
    moveDis = 0;
    curIndex = 0;
    curV = moveV;
    if (eventComponent) eventComponent->Broadcast(gk::CustomEventType::BossScene, false);
}

void BackgroundManager::SetErule(float a) {
    if (!isReset) return;
    // With maxAngle 10, an `a` of 0.5 gives 5 degrees and 2 is held at 10. maxAngle must not be
    // negative, since std::clamp needs its bounds in order.
    const float angle = std::clamp(maxAngle * a, -maxAngle, maxAngle);
    transform()->SetLocalEulerAngles(Vector3(0, 0, angle));
}

void BackgroundManager::StartSpeedLineOnFighter() {
    GamesManager* games = GamesManager::Instance();
    engine::Transform* fighter = games ? games->PlayerTransform() : nullptr;
    if (!fighter) return;
    EffectControl::EffectManager::NewEffect(engine::Ref<engine::Transform>(fighter), "SpeedLine");
}
