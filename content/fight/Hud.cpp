#include "content/fight/Hud.h"

#include "engine/ui/Canvas.h"

namespace voltwing::content {

MainUI* BuildHud(const HudSetup& setup) {
    engine::GameObject* canvasObject = engine::CreateUIObject("HUD");
    auto* canvas = canvasObject->AddComponent<engine::Canvas>();
    if (setup.uiCamera) {
        canvas->renderMode = engine::Canvas::RenderMode::ScreenSpaceCamera;
        canvas->worldCamera = engine::Ref<engine::Camera>(setup.uiCamera);
    }
    auto* ui = canvasObject->AddComponent<MainUI>();
    ui->uiCamera = canvas->worldCamera;
    ui->canvasTrans =
        engine::Ref<engine::RectTransform>(canvasObject->GetComponent<engine::RectTransform>());
    return ui;
}

}  // namespace voltwing::content
