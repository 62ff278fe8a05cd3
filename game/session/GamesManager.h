#pragma once
// The fight scene's game manager: spawns the player's fighter, owns the running flag of the fight
// and the prop cycle, and holds tuning values that bullets, the beam, props and the HUD read.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/render/VirtualCamera.h"
#include "game/session/ColorConfig.h"

class Player;

class GamesManager : public engine::Behaviour {
public:
    // The live game manager, or null outside a fight scene. Inline: every shot asks each frame.
    static GamesManager* Instance() { return instance_.Get(); }

    engine::Ref<engine::GameObject> playerPre;  // the fighter's template (scene)
    engine::Ref<Player> player;                 // the fighter spawned last
    std::shared_ptr<ColorConfig> colorConfig;
    float beamDisTime = 0.5f;
    float refreshPropTime = 3;
    float cameraSpeed = 10;
    engine::Vector2 moveLimit{60, 40};
    float spBulletDis = 2;
    int32_t spBulletAt = 25;
    std::vector<int32_t> spBulletsNum;  // rounds per shot kind, index 0 the plain shot (scene)
    float missileNeedNum = 10;
    engine::Vector3 bornPos;
    int32_t height = 10;
    int32_t resolutions = 100;
    // Element 0 follows the fighter (scene); element 1 is unused.
    std::vector<engine::Ref<engine::VirtualCamera>> cm =
        std::vector<engine::Ref<engine::VirtualCamera>>(2);

    // What the fighters of this scene fired, over every fight: releases that made a shot, beams
    // handed a target, and launches that sent a missile. Analytics hears of the attempts too.
    struct FiredTally {
        int64_t shots = 0;
        int64_t beams = 0;
        int64_t missiles = 0;
    };
    FiredTally fired;

    // Spawns the fighter at bornPos, or replaces the present one; never touches the running flag.
    void GameStart();
    // Starts (prop batch now, then the cycle) or ends (props cleared) a fight; shows or hides the
    // ending banner.
    void SetIsGameStart(bool status);
    // Pauses the prop cycle for a boss level (true) or resumes it (false) with a batch, if a
    // fight runs; repeats are ignored.
    void DoWithPropCor(bool status);
    bool GetIsGameStart() const { return isGameStart; }
    Player* GetPlayer() const { return player.Get(); }
    bool GetIsSpecial() const { return isSpecial; }
    // The fighter's transform, or null while there is no fighter.
    engine::Transform* PlayerTransform() const;

    void Awake() override;
    void Start() override;

private:
    static inline engine::Ref<GamesManager> instance_;
    engine::IEnumerator CreateProps();
    // Starts the prop cycle in place of any that runs: never two at once.
    void StartPropCycle();
    bool isGameStart = false;
    bool isSpecial = false;
};
