#pragma once
// The combatants' templates: the fighter (muzzle, aim point, camera centre, beam rig, missile
// launchers, rag parts), the ordinary enemy (normal and hurt looks, legacy hit animation, rag
// parts and boxes), the boss (its animator set-up runs the fury sequence once per fury) and the
// boss's desk with its thrown copy. Each is registered under its resource path.
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"

namespace voltwing::content {

inline const std::string kFighterPath = "Prefabs/Player";
inline const std::string kEnemyPath = "Prefabs/Enemy";
inline const std::string kBossPath = "Prefabs/Boss";
inline const std::string kThrownDeskPath = "Prefabs/Desk";

// The boss's animator set-up: idle, and the fury sequence entered on "isFury" whose timed events
// call ChangeStatusStepTwo, ThrowDesk and ChangeStatusStepThree in that order; "isChange" brings
// it back to idle. Shared by every boss.
std::shared_ptr<const engine::AnimatorController> BossAnimatorController();

// Seconds into the fury sequence at which each step's event fires, and its length.
struct BossFuryTiming {
    float push = 0.6f;
    float throwDesk = 1.4f;
    float change = 2.4f;
    float length = 2.6f;
};
inline constexpr BossFuryTiming kBossFury{};

}  // namespace voltwing::content
