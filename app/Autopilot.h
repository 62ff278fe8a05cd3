#pragma once
// The computer pilot of `--autoplay`: plays a headless fight through the pointer only, as a
// player would with a finger. It taps the nearest enemy, charges and fires the beam at a boss and
// presses the missile button when it is ready. Everything it does follows from the fight's state,
// so a seed still replays the run exactly.
#include <cstdint>
#include <memory>

#include "engine/input/Input.h"

namespace voltwing::app {

class Autopilot {
public:
    // Feeds `input`, which must be one of the world's input sources.
    explicit Autopilot(std::shared_ptr<engine::ScriptedInputSource> input);

    // Once before every frame: queues this frame's pointer action.
    void Fly();

private:
    enum class Hand { Free, Tapping, Charging, Launching };
    std::shared_ptr<engine::ScriptedInputSource> input_;
    Hand hand_ = Hand::Free;
    float heldSeconds_ = 0;
    int32_t restFrames_ = 0;
};

}  // namespace voltwing::app
