#pragma once
// The fight's invariants, checked after every frame of a headless run in builds with assertions
// (NDEBUG not defined), so a long or random run stops at the first frame that breaks one. Reads
// the session's single instances and walks the scene: debug builds only.
#include <cstdint>
#include <optional>
#include <string>

namespace engine {
class World;
}

namespace voltwing::app {

// The most live shots, effects and props a sound fight holds.
struct FightBounds {
    // The boss storm's rings are the peak: about 440 shots in flight in long random and piloted
    // runs, cleared as they pass the fighter. Many times that means shots are leaking.
    int64_t bullets = 3000;
    // Every shot, hit and explosion starts a short effect that goes back to the pool within
    // seconds; the storm keeps about 560 running at its peak.
    int64_t effects = 3000;
    // Props come in batches of at most 20 every 3 s and leave when collected or passed; a few
    // batches overlap at most.
    int64_t props = 200;
};

// Whether the fight's invariants hold now: the first broken one, named, or nothing. Without a
// fight in the world only the finite-motion check applies.
std::optional<std::string> BrokenInvariant(const engine::World& world,
                                           const FightBounds& bounds = {});

}  // namespace voltwing::app
