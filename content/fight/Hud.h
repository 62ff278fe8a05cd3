#pragma once
// The fight scene's HUD canvas: every label, bar, pip and picture of MainUI, the missile button
// and the ending banner with its retry control, wired to a MainUI on the canvas.
#include <cstdint>

#include "engine/render/Camera.h"
#include "game/hud/MainUI.h"

namespace voltwing::content {

struct HudSetup {
    // The camera the canvas is seen through; none makes an overlay canvas.
    engine::Camera* uiCamera = nullptr;
    // Special-round pips: at least the largest of GamesManager::spBulletsNum.
    int32_t pips = 10;
};

// Builds the canvas at the scene root during a scene build; answers its MainUI.
MainUI* BuildHud(const HudSetup& setup = {});

}  // namespace voltwing::content
