#pragma once
// The random player of `--autoplay random`: presses, drags and releases the pointer at random
// places and times, anywhere on the screen and now and then on a HUD control (the missile
// button, the ending banner's retry), to shake out faults no sensible player would reach. It
// plays on through the ending banner: its retry is one of the controls it presses.
#include <optional>

#include "app/autoplay/Pilot.h"
#include "engine/core/Math.h"

namespace voltwing::app {

class RandomPlay final : public Pilot {
public:
    using Pilot::Pilot;

    void Fly() override;

private:
    enum class Hand { Up, Down };
    float Between(float low, float high) { return choices().Range(low, high); }
    engine::Vector2 AnyPlace();
    // A point on a visible HUD control, or nothing when none shows.
    std::optional<engine::Vector2> OnAControl();
    void PressSomewhere();

    Hand hand_ = Hand::Up;
    float waitSeconds_ = 0;  // until the next press (up) or the release (down)
    engine::Vector2 at_;
    std::optional<engine::Vector2> dragTo_;
    float dragSpeed_ = 0;  // pixels a second
};

}  // namespace voltwing::app
