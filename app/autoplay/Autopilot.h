#pragma once
// The computer pilot of `--autoplay`: plays a fight through the pointer only, as a player would
// with a finger. It taps the nearest enemy, charges and fires the beam at a boss, presses the
// missile button when it is ready and, with retry on, the retry control when the fight ends.
// Everything it does follows from the fight's state and its seed, so a seed replays the run.
#include "app/autoplay/Pilot.h"

namespace voltwing::app {

class Autopilot final : public Pilot {
public:
    using Pilot::Pilot;

    void Fly() override;

private:
    enum class Hand { Free, Tapping, Charging, Launching };
    Hand hand_ = Hand::Free;
    float heldSeconds_ = 0;
    int32_t restFrames_ = 0;
};

}  // namespace voltwing::app
