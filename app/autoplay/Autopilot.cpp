#include "app/autoplay/Autopilot.h"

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

std::optional<Target> NearestOnScreen(const Player& fighter) {
    EnermyManager* enemies = EnermyManager::Instance();
    engine::Camera* camera = engine::Camera::main();
    if (!enemies || !camera) return std::nullopt;
    engine::GameObject* nearest = enemies->Nearest(fighter.gameObject());
    if (!nearest) return std::nullopt;
    const Enermy* enemy = nearest->GetComponent<Enermy>();
    const engine::Vector3 at =
        enemy && enemy->targetP ? enemy->targetP->position() : nearest->transform()->position();
    const engine::Vector3 p = camera->WorldToScreenPoint(at);
    if (p.z <= 0) return std::nullopt;
    return Target{{p.x, p.y}, enemy && enemy->isUniq};
}

}  // namespace

void Autopilot::Fly() {
    const bool flying = sight::Flying();

    switch (hand_) {
        case Hand::Tapping:
        case Hand::Launching:
            finger().Release();
            hand_ = Hand::Free;
            restFrames_ = kRestFrames;
            return;
        case Hand::Charging:
            heldSeconds_ += engine::Time::deltaTime();
            if (!flying || heldSeconds_ >= kChargeSeconds) {
                finger().Release();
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
    if (TendEnding() || !flying) return;
    if (std::optional<engine::Vector2> missile = sight::ReadyMissileButton()) {
        finger().Press(*missile);
        hand_ = Hand::Launching;
        return;
    }
    std::optional<Target> target = NearestOnScreen(*GamesManager::Instance()->GetPlayer());
    if (!target) return;
    finger().Press(target->screen);
    hand_ = target->boss ? Hand::Charging : Hand::Tapping;
    heldSeconds_ = 0;
}

}  // namespace voltwing::app
