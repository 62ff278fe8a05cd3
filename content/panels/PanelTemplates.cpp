// Panel templates under the panel resource paths: a full-screen rectangle on the UI layer with a
// dimmed background picture and a title naming the panel. The UI root makes a copy of one under
// its layer container whenever the panel service asks for it.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "framework/ViewComponent.h"

namespace voltwing::content {
namespace {

using namespace engine;

void Stretch(RectTransform* rect) {
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
}

GameObject* BuildPanel(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    GameObject* root = GameObject::CreateTemplate(name);
    root->SetLayer(LayerMask::NameToLayer("UI"));
    Stretch(root->AddComponent<RectTransform>());

    GameObject* background = CreateUIObject("Background", root->transform());
    Stretch(background->GetComponent<RectTransform>());
    auto* image = background->AddComponent<Image>();
    image->sprite = "PanelBackground";
    image->color = Color(0, 0, 0, 0.6f);

    GameObject* title = CreateUIObject("Title", root->transform());
    auto* titleRect = title->GetComponent<RectTransform>();
    titleRect->anchorMin = {0.5f, 1};
    titleRect->anchorMax = {0.5f, 1};
    titleRect->pivot = {0.5f, 1};
    titleRect->anchoredPosition = {0, -40};
    titleRect->sizeDelta = {800, 80};
    auto* text = title->AddComponent<Text>();
    text->text = name;
    text->fontSize = 48;
    text->alignment = TextAnchor::MiddleCenter;
    return root;
}

const bool registered = [] {
    for (const char* path :
         {gk::PanelConfig::UILoginPrefabPath, gk::PanelConfig::UIFightPrefabPath,
          gk::PanelConfig::UIFighResulttPrefabPath, gk::PanelConfig::UIMatchingFightPrefabPath,
          gk::PanelConfig::UITipUIPrefabPath, gk::PanelConfig::UIRewardsUIPrefabPath,
          gk::PanelConfig::UISettingPrefabPath, gk::PanelConfig::UIVideoRewardPrefabPath}) {
        std::string p = path;
        Resources::Register(p, [p] { return BuildPanel(p); });
    }
    return true;
}();

}  // namespace
}  // namespace voltwing::content
