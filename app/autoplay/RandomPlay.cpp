/*
 * Turns seeded random choices into one finger's presses, drags and releases. Fly counts
 * waitSeconds_ down with the finger up or down: up, it ends in PressSomewhere, which picks the
 * point, the hold time and perhaps a drag target; down, it ends in a release and a new pause. at_
 * carries the finger's place between frames, so each drag step starts where the last one ended.
 */
#include "app/autoplay/RandomPlay.h"

#include <array>

#include "engine/core/Time.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "game/hud/MainUI.h"

namespace voltwing::app {

engine::Vector2 RandomPlay::AnyPlace() {
    return {Between(0, static_cast<float>(engine::Screen::width())),
            Between(0, static_cast<float>(engine::Screen::height()))};
}

std::optional<engine::Vector2> RandomPlay::OnAControl() {
    MainUI* hud = MainUI::Instance();
    if (!hud) return std::nullopt;
    std::array<engine::Button*, 2> controls{hud->missileBtn.Get(), nullptr};
    if (engine::GameObject* banner = hud->endingBanel.Get()) {
        controls[1] = banner->GetComponentInChildren<engine::Button>();
    }
    std::array<engine::Rect, 2> shown{};
    size_t count = 0;
    for (engine::Button* button : controls) {
        // A button that shows but is not interactable still counts, unlike in the sight helpers.
        if (!button || !button->gameObject()->activeInHierarchy()) continue;
        const auto* rect = button->GetComponent<engine::RectTransform>();
        if (rect) shown[count++] = rect->screenRect();
    }
    if (count == 0) return std::nullopt;
    // Skipped controls leave no gap, so an index below count lands on a filled entry.
    const engine::Rect& r = shown[static_cast<size_t>(choices().Range(0, static_cast<int>(count)))];
    return engine::Vector2{Between(r.x, r.x + r.width), Between(r.y, r.y + r.height)};
}

void RandomPlay::PressSomewhere() {
    std::optional<engine::Vector2> control;
    if (choices().value() < 0.25f) control = OnAControl();
    at_ = control ? *control : AnyPlace();
    finger().Press(at_);
    hand_ = Hand::Down;
    // Taps, holds, and now and then one past the beam's two-second charge.
    const float kind = choices().value();
    if (kind < 0.5f) {
        waitSeconds_ = Between(0, 0.08f);
    } else if (kind < 0.85f) {
        waitSeconds_ = Between(0.1f, 1.5f);
    } else {
        // The range starts under two seconds, so some of these holds fall short of the beam.
        waitSeconds_ = Between(1.8f, 3.5f);
    }
    dragTo_.reset();
    if (choices().value() < 0.5f) {
        dragTo_ = AnyPlace();
        dragSpeed_ = Between(100, 4000);
    }
}

void RandomPlay::Fly() {
    const float dt = engine::Time::deltaTime();
    waitSeconds_ -= dt;
    if (hand_ == Hand::Up) {
        if (waitSeconds_ <= 0) PressSomewhere();
        return;
    }
    if (waitSeconds_ <= 0) {
        finger().Release();
        hand_ = Hand::Up;
        waitSeconds_ = Between(0, 0.8f);
        return;
    }
    if (!dragTo_) return;
    const engine::Vector2 towards = *dragTo_ - at_;
    const float step = dragSpeed_ * dt;
    // At 1000 pixels a second a 0.016 s frame covers 16 pixels, so a target 10 away is reached
    // exactly, not overshot. A zero distance also ends here, before normalized().
    if (towards.magnitude() <= step) {
        at_ = *dragTo_;
        // Drags wander: on to a new place, or stay put for the rest of the hold.
        dragTo_.reset();
        if (choices().value() < 0.6f) dragTo_ = AnyPlace();
    } else {
        at_ = at_ + towards.normalized() * step;
    }
    finger().MoveTo(at_);
}

}  // namespace voltwing::app
