#pragma once
// The computer pilot of `--autoplay`: plays a fight through one finger, as a player would. Each
// press is a stroke: it lands on the nearest enemy, drags to steer the fighter out of the path of
// the enemies' shots and over props, and its release fires a shot, or the beam when it was held
// long enough (at a boss). It presses the missile button when it is ready and, with retry on, the
// retry control when the fight ends. Everything it does follows from what the screen shows and
// its seed, so a seed replays the run.
#include <vector>

#include "app/autoplay/Pilot.h"
#include "engine/core/Math.h"

namespace voltwing::app {

class Autopilot final : public Pilot {
public:
    using Pilot::Pilot;

    void Fly() override;

    // An enemy shot on its way: where it crosses the fighter's plane (x, y) and in how many
    // seconds.
    struct Threat {
        engine::Vector2 crossing;
        float seconds = 0;
    };

private:
    enum class Hand { Free, Stroking, Launching };
    // Lifts the finger; the next press comes after a short rest.
    void Lift();

    Hand hand_ = Hand::Free;
    engine::Vector2 anchor_{0, 0};  // where the stroke pressed
    float heldSeconds_ = 0;
    float strokeSeconds_ = 0;  // how long this stroke is held before its release
    int32_t restFrames_ = 0;
    engine::Vector2 stick_{0, 0};  // the last steering direction, kept unless another is better
    std::vector<Threat> threats_;  // this frame's, kept to reuse its storage
};

}  // namespace voltwing::app
