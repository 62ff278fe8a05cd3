#pragma once
// The fight scene's name and the values it sets on the session; tests and the app read them.
#include <cstdint>
#include <string>
#include <vector>

#include "content/fight/Combatants.h"

#include "engine/core/Math.h"

namespace voltwing::content {

inline constexpr const char* kMainScene = "Main";

// Where the fighter is spawned, and the camera's offset from the fighter's centre.
inline constexpr engine::Vector3 kBornPos{0, 0, 0};
inline constexpr engine::Vector3 kCameraOffset{0, 4, -18};
// How close ordinary enemies come: the targeted one to this distance, the others to 1.5 times it,
// which stays inside their attack range.
inline constexpr float kEnemyApproach = 14;
// Rounds granted per shot kind: plain (unused), spread, explosive, huge.
inline const std::vector<int32_t> kSpecialRounds{0, 10, 6, 5};

// The templates the fight is built from, by resource path.
struct FightTemplatePaths {
    std::string fighter = kFighterPath;
    std::string enemy = kEnemyPath;
    std::string boss = kBossPath;
};

// Builds the whole fight during a scene build. A template, or a part of one that the fight reads
// every frame, that is missing raises an error naming it before anything is created.
void BuildFight(const FightTemplatePaths& paths = {});

}  // namespace voltwing::content
