#pragma once
// Brings a loaded fight scene to its first boss level, for the benchmarks that hold a boss fight.
#include "engine/testing/TestWorld.h"
#include "game/combatants/Enermy.h"
#include "game/session/EnermyManager.h"

namespace voltwing::bench {

// Clears levels 1 to 4 by hand, striking each enemy down in turn, and steps until level 5, the
// first boss level, is built. Answers false when it does not come within ten minutes of play.
inline bool ClearToTheFirstBoss(engine::testing::TestWorld& world) {
    EnermyManager* enemies = EnermyManager::Instance();
    if (!enemies) return false;
    for (int frame = 0; enemies->GetLevel() < 5 && frame < 60 * 600; ++frame) {
        if (!enemies->enermies.empty()) {
            if (auto* e = enemies->enermies.front()->GetComponent<Enermy>()) e->BeHit(1 << 20);
        }
        world.Step();
    }
    return enemies->GetLevel() == 5;
}

}  // namespace voltwing::bench
