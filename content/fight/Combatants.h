#pragma once
// The combatants' templates: the fighter (muzzle, aim point, camera centre, six-emitter beam rig,
// missile launchers, rag parts), the ordinary enemy (normal and hurt looks, legacy hit animation,
// rag parts and boxes), the boss (its animator set-up runs the fury sequence once per fury) and
// the desk the boss throws. Each is built on its first Load under its resource path.
#include <memory>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"

namespace voltwing::content {

inline constexpr const char* kFighterPath = "Prefabs/Player";
inline constexpr const char* kEnemyPath = "Prefabs/Enemy";
inline constexpr const char* kBossPath = "Prefabs/Boss";
inline constexpr const char* kThrownDeskPath = "Prefabs/Desk";

// The templates; empty (after an error naming the path) when one cannot be built.
engine::Ref<engine::GameObject> FighterTemplate();
engine::Ref<engine::GameObject> EnemyTemplate();
engine::Ref<engine::GameObject> BossTemplate();
engine::Ref<engine::GameObject> ThrownDeskTemplate();

// The boss's animator set-up, shared by every boss: "Idle" until "isFury", then "Fury" (its
// event ChangeStatusStepTwo raises "isPush"), "Throw" (ThrowDesk), "Change"
// (ChangeStatusStepThree raises "isChange") and "Furious", which it never leaves: the sequence
// runs once per fury.
std::shared_ptr<const engine::AnimatorController> BossAnimatorController();

// Seconds after the boss turns furious at which each step's event fires.
struct BossFuryTiming {
    float push = 0.6f;
    float throwDesk = 1.5f;
    float change = 2.8f;
};
inline constexpr BossFuryTiming kBossFury{};

}  // namespace voltwing::content
