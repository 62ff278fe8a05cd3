#include "game/hud/MainUI.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Analytics.h"

namespace {

using engine::Ref;

Ref<MainUI> instance;

constexpr float kHpBarWidth = 500;
constexpr float kEnemyHpBarWidth = 300;
constexpr float kBarHeight = 35;
constexpr int32_t kCoinsPerKill = 50;
constexpr float kFightSeconds = 300;

void SetText(const Ref<engine::Text>& label, const std::string& text) {
    if (engine::Text* t = label.Get()) t->text = text;
}

void SetText(const Ref<engine::Text>& label, int32_t value) {
    SetText(label, fmt::format("{}", value));
}

void SetActive(const Ref<engine::GameObject>& object, bool active) {
    if (engine::GameObject* o = object.Get()) o->SetActive(active);
}

// Hit points as a number and a bar whose width is the ratio (not capped above).
void ShowHp(const Ref<engine::Text>& label, const Ref<engine::RectTransform>& bar, int32_t curhp,
            int32_t totalhp, float fullWidth) {
    SetText(label, std::max(curhp, 0));
    float ratio = static_cast<float>(curhp) / static_cast<float>(totalhp);
    if (!(ratio > 0)) ratio = 0;
    if (engine::RectTransform* rt = bar.Get()) rt->sizeDelta = {ratio * fullWidth, kBarHeight};
}

std::string LevelName(int32_t level) {
    return fmt::format("level{}", level);
}

}  // namespace

MainUI* MainUI::Instance() {
    return instance.Get();
}

void MainUI::Awake() {
    instance = Ref<MainUI>(this);
    engine::World::Get().OnEnd([] { instance.Reset(); });
}

void MainUI::Start() {
    SetText(coinLabel, coinNums);
    SetText(levelLabel, fmt::format("Level {}", level));
    if (engine::Button* b = missileBtn.Get()) b->interactable = false;
    SetActive(showLight, false);
    SetActive(endingBanel, false);
    if (engine::Image* fill = btnProgress.Get()) fill->SetFillAmount(0);
}

void MainUI::Update() {
    // The countdown is wired to the game manager with the fight scene.
}

void MainUI::UpdateLevel() {
    engine::AnalyticsClient& analytics = engine::AnalyticsClient::Shared();
    if (level > 0)
        analytics.NewProgressionEvent(engine::ProgressionStatus::Complete, LevelName(level));
    level += 1;
    SetText(levelLabel, fmt::format("Level {}", level));
    analytics.NewProgressionEvent(engine::ProgressionStatus::Start, LevelName(level));
}

void MainUI::UpdateCoins() {
    coinNums += kCoinsPerKill;
    SetText(coinLabel, coinNums);
}

void MainUI::UpdateEnemyNums(int32_t num) {
    SetText(numLabel, num);
}

void MainUI::UpdateHP(int32_t curhp, int32_t totalhp) {
    ShowHp(hpLabel, hpRT, curhp, totalhp, kHpBarWidth);
}

void MainUI::UpdateEnemyHP(int32_t curhp, int32_t totalhp) {
    ShowHp(enemyhpLabel, enemyhpRT, curhp, totalhp, kEnemyHpBarWidth);
}

void MainUI::UpdateBullets(int32_t, int32_t) {}

void MainUI::UpdateEnemyPos(const engine::Vector3&, bool) {}

void MainUI::UpdateEnemyNone() {
    if (engine::GameObject* panel = HoverPanel()) panel->SetActive(false);
}

void MainUI::UpdateBtn() {}

void MainUI::ResetBtn() {
    curEnemries = 0;
    if (engine::Image* fill = btnProgress.Get()) fill->SetFillAmount(0);
    if (engine::Button* b = missileBtn.Get()) b->interactable = false;
    SetActive(showLight, false);
}

void MainUI::ShowEnding(bool status) {
    SetActive(endingBanel, status);
}

void MainUI::RetryGame() {
    curTime = kFightSeconds;
}

void MainUI::ClickMissile() {
    engine::AnalyticsClient::Shared().NewDesignEvent("ClickMissileBtn", 1);
}

engine::GameObject* MainUI::HoverPanel() const {
    engine::Text* label = enemyhpLabel.Get();
    engine::Transform* parent = label ? label->transform()->parent() : nullptr;
    return parent ? parent->gameObject() : nullptr;
}
