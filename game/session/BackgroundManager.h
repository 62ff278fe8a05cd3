#pragma once
// The scrolling background: a root carrying a ring of track segments and the boss room moves
// towards the camera, the rearmost segment jumps to the front, the root rolls with the fighter,
// and the boss approach and the race past the boss room are run from the bus's BossScene event.
#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Transform.h"

namespace gk {
class EventComponent;
}

class BackgroundManager : public engine::Behaviour {
public:
    // The live background, or null outside a fight scene.
    static BackgroundManager* Instance();

    float maxAngle = 10;
    float moveV = 10;
    float distanceBt = 1100;
    std::vector<engine::Ref<engine::Transform>> backList;  // segments in ring order (scene)
    engine::Ref<engine::Transform> bossRoom;               // hidden outside boss levels (scene)
    int32_t curIndex = 0;
    bool isReset = true;  // no boss approach in progress

    // Rolls the root by maxAngle times `a` (the fighter's sideways fraction of its box, -1..1),
    // except during a boss approach.
    void SetErule(float a);
    // Ends a boss approach or the race after it at once, as if the boss room had just passed
    // behind the camera: the room hidden, the track laid out ahead, normal speed, and the bus
    // told. Nothing happens outside a boss phase.
    void DropBossRoom();

    float GetCurV() const { return curV; }
    bool GetIsPause() const { return isPause; }

    BackgroundManager() = default;
    // The bus and the scroll state are run-time state of one background.
    BackgroundManager(const BackgroundManager& other);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ChangeStatus(bool status);
    void StartSpeedLineOnFighter();
    gk::EventComponent* eventComponent = nullptr;
    float moveDis = 0;
    bool isPause = false;
    float curV = 10;
    bool listening_ = false;
};
