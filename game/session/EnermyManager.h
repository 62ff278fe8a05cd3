#pragma once
// The enemy manager: the list of living enemies and the level counter. Whenever the list is empty
// it builds the next level (a wave, or a boss on every fifth level, coordinated with the
// background through the bus's BossScene event), and it answers the nearest enemy for targeting.
#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace gk {
class EventComponent;
}
class Character;

class EnermyManager : public engine::Behaviour {
public:
    // The live enemy manager, or null outside a fight scene.
    static EnermyManager* Instance();

    engine::Ref<Character> player;  // the fighter; set by the game manager at every spawn
    // Element 0 the ordinary enemy, element 1 the boss (scene).
    std::vector<engine::Ref<engine::GameObject>> enemyPres;
    engine::Vector2 enemyNums{3, 5};
    engine::Vector3 enemyPosLimit{20, 10, 35};
    float limitz = 5;
    float attackDis = 25;
    std::vector<engine::Ref<engine::GameObject>> enermies;  // living enemies, creation order
    bool isAttackOpen = true;
    float bossWaitTime = 2;
    float bulletsBornDur = 2;
    float hugeDur = 0.5f;
    float hugeR = 2;
    float hugeRA = 0.5f;
    int32_t hugeRN = 12;
    int32_t smallN = 1;
    float smallDur = 0.5f;
    float smallR = 3;
    float smallRA = 0;
    int32_t smallRN = 12;

    // Builds the next level: a wave of ordinary enemies, or the boss on every fifth level.
    void NextLevel();
    void Add(engine::GameObject* g);
    // Removes and destroys every enemy, last first.
    void Clear();
    // The nearest living enemy to `o` (ties to the later one), or null.
    engine::GameObject* Nearest(const engine::GameObject* o) const;
    // Back to level 0 with no enemies; the next frame builds level 1. A boss level ends with it:
    // the background drops its boss room at once instead of racing past it first.
    void ResetLevel();

    int32_t GetLevel() const { return level; }
    bool GetIsInBoss() const { return isInBoss; }

    EnermyManager() = default;
    // The bus and the level state are run-time state of one manager.
    EnermyManager(const EnermyManager& other);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ChangeStatus(bool status);
    gk::EventComponent* eventComponent = nullptr;
    bool initEnemy = false;
    bool isInBoss = false;
    int32_t level = 0;
    bool listening_ = false;
};
