/*
 * Plays the fight as a small state machine that turns game state into pointer presses on a
 * scripted input source. A call to Fly either finishes the press under way, waits out a rest, or
 * starts a new press, with a ready missile button preferred over the nearest enemy. The press and
 * its release fall in different calls, so the frame between them sees the pointer down.
 */
#include "app/Autopilot.h"

#include <optional>

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"

namespace voltwing::app {
namespace {

// A beam needs the press held past the fighter's two seconds.
constexpr float kChargeSeconds = 2.2f;
// A pause after each action, as a finger lifts between taps.
constexpr int32_t kRestFrames = 2;

struct Target {
    engine::Vector2 screen;
    bool boss = false;
};

// Gives nothing when there is no enemy manager, camera or enemy, and Fly then simply tries again
// on its next call.
std::optional<Target> NearestOnScreen(const Player& fighter) {
    EnermyManager* enemies = EnermyManager::Instance();
    engine::Camera* camera = engine::Camera::main();
    if (!enemies || !camera) return std::nullopt;
    engine::GameObject* nearest = enemies->Nearest(fighter.gameObject());
    if (!nearest) return std::nullopt;
    const Enermy* enemy = nearest->GetComponent<Enermy>();
    // Aims at the enemy's targetP when it has one, otherwise at the object's own position.
    const engine::Vector3 at =
        enemy && enemy->targetP ? enemy->targetP->position() : nearest->transform()->position();
    const engine::Vector3 p = camera->WorldToScreenPoint(at);
    // A point behind the camera still projects to some x and y, but pressing there would not hit
    // the enemy.
    if (p.z <= 0) return std::nullopt;
    return Target{{p.x, p.y}, enemy && enemy->isUniq};
}

std::optional<engine::Vector2> ReadyMissileButton() {
    MainUI* hud = MainUI::Instance();
    engine::Button* button = hud ? hud->missileBtn.Get() : nullptr;
    if (!button || !button->interactable || !button->gameObject()->activeInHierarchy()) {
        return std::nullopt;
    }
    const auto* rect = button->GetComponent<engine::RectTransform>();
    if (!rect) return std::nullopt;
    return rect->screenRect().center();
}

}  // namespace

Autopilot::Autopilot(std::shared_ptr<engine::ScriptedInputSource> input)
    : input_(std::move(input)) {}

void Autopilot::Fly() {
    GamesManager* games = GamesManager::Instance();
    const Player* fighter = games ? games->GetPlayer() : nullptr;
    // A non-null fighter implies a non-null `games`, so the last test cannot dereference null.
    const bool flying = fighter && !fighter->isDied && games->GetIsGameStart();

    switch (hand_) {
        // A tap pressed on call 1 is released on call 2, calls 3 and 4 rest, and call 5 may press
        // again.
        case Hand::Tapping:
        case Hand::Launching:
            input_->Release();
            hand_ = Hand::Free;
            restFrames_ = kRestFrames;
            return;
        case Hand::Charging:
            heldSeconds_ += engine::Time::deltaTime();
            // With frames of 0.5 s the hold reads 0.5, 1.0, 1.5, 2.0, 2.5 and is released on the
            // fifth call. A fight that stops releases it early, so the pointer is not left down.
            if (!flying || heldSeconds_ >= kChargeSeconds) {
                input_->Release();
                hand_ = Hand::Free;
                restFrames_ = kRestFrames;
            }
            return;
        case Hand::Free:
            break;
    }
    if (restFrames_ > 0) {
        --restFrames_;
        return;
    }
    // Tested only after the switch, so that a press begun during the fight is still released once
    // it is over.
    if (!flying) return;
    if (std::optional<engine::Vector2> missile = ReadyMissileButton()) {
        input_->Press(*missile);
        hand_ = Hand::Launching;
        return;
    }
    std::optional<Target> target = NearestOnScreen(*fighter);
    if (!target) return;
    input_->Press(target->screen);
    hand_ = target->boss ? Hand::Charging : Hand::Tapping;
    heldSeconds_ = 0;
}

}  // namespace voltwing::app
