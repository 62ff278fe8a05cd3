#include "app/autoplay/Pilot.h"

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/GamesManager.h"

namespace voltwing::app {
namespace {

// A person takes a moment to read the banner before tapping retry.
constexpr int32_t kRetryWaitFrames = 30;

std::optional<engine::Vector2> PressableCentre(const engine::Button* button) {
    if (!button || !button->interactable || !button->gameObject()->activeInHierarchy()) {
        return std::nullopt;
    }
    const auto* rect = button->GetComponent<engine::RectTransform>();
    if (!rect) return std::nullopt;
    return rect->screenRect().center();
}

}  // namespace

Pilot::Pilot(std::shared_ptr<engine::ScriptedInputSource> finger, const PilotOptions& options)
    : finger_(std::move(finger)), options_(options), choices_(options.seed) {}

bool Pilot::TendEnding() {
    // Before its first frame the HUD still shows the banner it is about to hide: only a fight
    // that has run can have ended.
    if (GamesManager* games = GamesManager::Instance(); games && games->GetIsGameStart()) {
        sawFight_ = true;
    }
    const std::optional<engine::Vector2> retry =
        sawFight_ ? sight::ShownRetryButton() : std::nullopt;
    if (!retry) {
        retryWait_ = kRetryWaitFrames;
        if (retryHeld_) {
            finger_->Release();
            retryHeld_ = false;
        }
        return false;
    }
    if (retryHeld_) {
        finger_->Release();
        retryHeld_ = false;
        // The click acts after this frame's updates: wait a little before another look.
        retryWait_ = kRetryWaitFrames;
    } else if (retryWait_ > 0) {
        --retryWait_;
    } else if (options_.retry) {
        finger_->Press(*retry);
        retryHeld_ = true;
    }
    return true;
}

namespace sight {

bool Flying() {
    GamesManager* games = GamesManager::Instance();
    const Player* fighter = games ? games->GetPlayer() : nullptr;
    return fighter && !fighter->isDied && games->GetIsGameStart();
}

std::optional<engine::Vector2> ReadyMissileButton() {
    MainUI* hud = MainUI::Instance();
    return PressableCentre(hud ? hud->missileBtn.Get() : nullptr);
}

std::optional<engine::Vector2> ShownRetryButton() {
    MainUI* hud = MainUI::Instance();
    engine::GameObject* banner = hud ? hud->endingBanel.Get() : nullptr;
    if (!banner || !banner->activeInHierarchy()) return std::nullopt;
    return PressableCentre(banner->GetComponentInChildren<engine::Button>());
}

}  // namespace sight

}  // namespace voltwing::app
