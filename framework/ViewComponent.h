#pragma once
// The panel service: shows and hides UI panels by resource path. It only broadcasts the request
// on the event bus; the UI root does the work.
#include <cstdint>
#include <string>

#include "framework/EventCallback.h"
#include "framework/IComponent.h"

namespace gk {

// The values are also indexes into UIRoot's uiList, so they must stay contiguous from 0 and in
// container order: Dialog is 2, the third container.
enum class PanelHierarchy : int32_t { Bottom = 0, View = 1, Dialog = 2, Tip = 3, Top = 4 };
const char* PanelHierarchyName(PanelHierarchy layer);

struct PanelConfig {
    static constexpr const char* UILoginPrefabPath = "Prefabs/UI/LoginPanel";
    static constexpr const char* UIFightPrefabPath = "Prefabs/UI/FightView";
    static constexpr const char* UIFighResulttPrefabPath = "Prefabs/UI/FightResultView";
    static constexpr const char* UIMatchingFightPrefabPath = "Prefabs/UI/FightMatchingPanel";
    static constexpr const char* UITipUIPrefabPath = "Prefabs/UI/TipUI";
    static constexpr const char* UIRewardsUIPrefabPath = "Prefabs/UI/RewardUI";
    static constexpr const char* UISettingPrefabPath = "Prefabs/UI/SettingUI";
    static constexpr const char* UIVideoRewardPrefabPath = "Prefabs/UI/VedioRewardUI";
};

// The default bodies do nothing, so an implementation that leaves one out ignores that request and
// does not run its callback.
class IGUIComponent : public IComponent {
public:
    virtual void ShowUI(const std::string&, PanelHierarchy, EventCallback<>, int32_t) {}
    // Asks for the panel shown from this resource path to be hidden (deactivated, kept for the
    // next show); the callback runs once it is. Call it from gameplay at any time; the default
    // service broadcasts it on the event bus and the UI root does the work at once.
    virtual void HideUI(const std::string&, EventCallback<>) {}
};

// Holds no state of its own; the panels themselves are tracked by UIRoot.
class ViewComponent : public IGUIComponent {
public:
    void ShowUI(const std::string& path, PanelHierarchy layer, EventCallback<> callback,
                int32_t sortId) override;
    void HideUI(const std::string& path, EventCallback<> callback) override;
};

}  // namespace gk
