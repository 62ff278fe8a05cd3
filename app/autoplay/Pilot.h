#pragma once
// What every computer pilot shares. A pilot plays through one finger (a scripted pointer) the
// way a person would: it may look at the scene to decide, but it acts only by pressing, dragging
// and releasing. Its own choices draw from a generator seeded by the run's seed and never from
// the game's, so a pilot changes nothing in the fight's random sequence but what its finger does.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/core/Random.h"
#include "engine/input/Input.h"

namespace voltwing::app {

struct PilotOptions {
    uint32_t seed = 1;
    // Press the ending banner's retry control whenever a fight ends.
    bool retry = false;
};

class Pilot {
public:
    // `finger` must be one of the world's input sources.
    Pilot(std::shared_ptr<engine::ScriptedInputSource> finger, const PilotOptions& options);
    virtual ~Pilot() = default;
    Pilot(const Pilot&) = delete;
    Pilot& operator=(const Pilot&) = delete;

    // Once before every frame: queues this frame's pointer events.
    virtual void Fly() = 0;

protected:
    engine::ScriptedInputSource& finger() { return *finger_; }
    engine::RandomGenerator& choices() { return choices_; }
    const PilotOptions& options() const { return options_; }

    // While the ending banner shows, taps its retry control (with retry on) and answers true: the
    // fight is over and the pilot has nothing else to do. A press of the pilot's own must have
    // been released first.
    bool TendEnding();

private:
    std::shared_ptr<engine::ScriptedInputSource> finger_;
    PilotOptions options_;
    engine::RandomGenerator choices_;
    bool sawFight_ = false;
    bool retryHeld_ = false;
    int32_t retryWait_ = 0;
};

// What the pilots read from the screen, as eyes would.
namespace sight {

// The fight is on and the fighter alive.
bool Flying();
// The centre of the missile button while it can be pressed.
std::optional<engine::Vector2> ReadyMissileButton();
// The centre of the retry control while the ending banner shows.
std::optional<engine::Vector2> ShownRetryButton();

}  // namespace sight

}  // namespace voltwing::app
