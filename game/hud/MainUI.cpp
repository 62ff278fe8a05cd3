/*
 * Keeps the level, coins, remaining time and missile charge, and writes them to scene widgets as
 * the rest of the game calls in. A widget whose reference is empty is skipped while the counting
 * goes on. Update runs the clock and ends the fight when it reaches zero; RetryGame sets the
 * counters back and has bullets and enemies cleared. The missile button forms a loop: UpdateBtn
 * fills it, ClickMissile asks the player to launch, and the launch calls ResetBtn.
 */
#include "game/hud/MainUI.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/Analytics.h"
#include "game/combatants/Player.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/BulletManager.h"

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

// Hit points as a number and a bar whose width is the ratio (not capped above). Without a total
// there is nothing to measure against: the bar is empty rather than endlessly wide.
void ShowHp(const Ref<engine::Text>& label, const Ref<engine::RectTransform>& bar, int32_t curhp,
            int32_t totalhp, float fullWidth) {
    SetText(label, std::max(curhp, 0));
    // The casts avoid whole-number division: 50 of 200 gives 0.25 and, at a full width of 300, a
    // bar 75 wide. Hit points below zero give a negative ratio, which the next line turns into an
    // empty bar.
    float ratio = totalhp > 0 ? static_cast<float>(curhp) / static_cast<float>(totalhp) : 0;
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
    // Registered in Awake, before Start runs, and reset when the world ends so that Instance does
    // not hand out the HUD of a finished world.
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
    GamesManager* games = GamesManager::Instance();
    if (!games || !games->GetIsGameStart()) return;
    curTime -= engine::Time::deltaTime();
    if (curTime <= 0) {
        // Clamped so that a long last frame cannot leave a negative time on the label, which
        // otherwise just drops the fraction: 59.9 seconds reads 59.
        curTime = 0;
        games->SetIsGameStart(false);
    }
    SetText(timeLabel, static_cast<int32_t>(curTime));
}

// From level 0 there is nothing completed to report, so that call sends only the start of level1.
// Later calls report the old level before the count moves on: from 3, level3 is completed and then
// level4 started.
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

void MainUI::UpdateBullets(int32_t curbullet, int32_t effindex) {
    // The player reports the count after spending a round, so the last special round is what hides
    // the panel.
    if (curbullet == 0 || effindex == 0) {
        SetActive(bulletsObj, false);
        return;
    }
    GamesManager* games = GamesManager::Instance();
    if (!games || effindex < 0 || effindex >= static_cast<int32_t>(games->spBulletsNum.size())) {
        return;
    }
    const int32_t full = games->spBulletsNum[static_cast<size_t>(effindex)];
    SetText(bulletsLabel, std::max(curbullet, 0));
    // Pips beyond the scene's set are skipped rather than read out of range.
    const auto pip = [this](int32_t i) -> engine::GameObject* {
        if (i < 0 || i >= static_cast<int32_t>(bullets.size())) return nullptr;
        return bullets[static_cast<size_t>(i)].Get();
    };
    for (int32_t i = 0; i < full; ++i) {
        if (engine::GameObject* p = pip(i)) p->SetActive(true);
    }
    // Pips beyond this kind's full set would still show a kind with more rounds.
    for (int32_t i = std::max(full, 0); i < static_cast<int32_t>(bullets.size()); ++i) {
        if (engine::GameObject* p = pip(i)) p->SetActive(false);
    }
    // Spent rounds go dark from the front. With a full set of 6 and 4 left, pips 0 and 1 are
    // switched off and 2 to 5 stay lit. With more rounds than the full set the loop does not run
    // and the whole set stays lit.
    for (int32_t i = 0; i < full - curbullet; ++i) {
        if (engine::GameObject* p = pip(i)) p->SetActive(false);
    }
    if (engine::Image* picture = gun.Get();
        picture && effindex < static_cast<int32_t>(gunSp.size())) {
        picture->sprite = gunSp[static_cast<size_t>(effindex)];
    }
    SetActive(bulletsObj, true);
}

void MainUI::UpdateEnemyPos(const engine::Vector3& pos_enemy, bool isuniq) {
    engine::GameObject* panel = HoverPanel();
    if (!panel) return;
    if (!panel->activeSelf()) panel->SetActive(true);
    engine::Camera* camera = engine::Camera::main();
    auto* rect = panel->GetComponent<engine::RectTransform>();
    if (camera && rect) {
        // The point above the enemy goes from world to screen and then to canvas coordinates,
        // which anchoredPosition needs. If the second conversion fails, the panel stays where it
        // was.
        const engine::Vector3 screen =
            camera->WorldToScreenPoint(pos_enemy + engine::Vector3(0, enemyOffsetHeight, 0));
        engine::Vector2 local;
        if (engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
                canvasTrans.Get(), {screen.x, screen.y}, uiCamera.Get(), local)) {
            rect->anchoredPosition = local;
        }
    }
    const float scale = isuniq ? 1.5f : 0.6f;
    panel->transform()->SetLocalScale({scale, scale, scale});
}

void MainUI::UpdateEnemyNone() {
    if (engine::GameObject* panel = HoverPanel()) panel->SetActive(false);
}

void MainUI::UpdateBtn() {
    curEnemries += 1;
    GamesManager* games = GamesManager::Instance();
    if (!games) return;
    const float need = games->missileNeedNum;
    engine::Image* fill = btnProgress.Get();
    // Tested before the division, so a need of 0 or less counts as full at once. With a need of 5,
    // the third call after a reset fills the button to 0.6 and the fifth enables it.
    if (need <= static_cast<float>(curEnemries)) {
        if (fill) fill->SetFillAmount(1);
        if (engine::Button* b = missileBtn.Get()) b->interactable = true;
        SetActive(showLight, true);
    } else if (fill) {
        fill->SetFillAmount(static_cast<float>(curEnemries) / need);
    }
}

// CreateDaodan calls this once for each missile it launches, so repeating it has to leave the same
// result.
void MainUI::ResetBtn() {
    curEnemries = 0;
    if (engine::Image* fill = btnProgress.Get()) fill->SetFillAmount(0);
    if (engine::Button* b = missileBtn.Get()) b->interactable = false;
    SetActive(showLight, false);
}

void MainUI::ShowEnding(bool status) {
    SetActive(endingBanel, status);
    // The last target's panel would hover over the banner: the fight it marked is over.
    if (status) UpdateEnemyNone();
}

void MainUI::RetryGame() {
    if (GamesManager* games = GamesManager::Instance()) games->GameStart();
    // Sent while level still holds the level that was lost; after the lines below it would name
    // level0.
    engine::AnalyticsClient::Shared().NewProgressionEvent(engine::ProgressionStatus::Fail,
                                                          LevelName(level));
    level = 0;
    coinNums = 0;
    curTime = kFightSeconds;
    curEnemries = 0;
    SetText(coinLabel, 0);
    SetText(levelLabel, fmt::format("Level {}", level));
    SetText(timeLabel, static_cast<int32_t>(kFightSeconds));
    SetActive(endingBanel, false);
    ResetBtn();
    // The ended fight's target (a boss, say) is gone with the enemies below.
    UpdateEnemyNone();
    if (BulletManager* shots = BulletManager::Instance()) shots->ClearBullet();
    // Comes after the counters and labels are set back, so that anything the new level reports to
    // the HUD is not overwritten by the reset.
    if (EnermyManager* enemies = EnermyManager::Instance()) enemies->ResetLevel();
}

// The charge is not touched here: the button goes dark only when CreateDaodan launches something,
// so a click with no enemy present leaves it ready. The click is counted either way.
void MainUI::ClickMissile() {
    GamesManager* games = GamesManager::Instance();
    if (Player* player = games ? games->player.Get() : nullptr) player->CreateDaodan();
    engine::AnalyticsClient::Shared().NewDesignEvent("ClickMissileBtn", 1);
}

// The panel has no reference of its own: it is the object directly above the enemy hit-point
// label. Putting that label under another parent changes what UpdateEnemyPos moves and scales and
// what UpdateEnemyNone hides.
engine::GameObject* MainUI::HoverPanel() const {
    engine::Text* label = enemyhpLabel.Get();
    engine::Transform* parent = label ? label->transform()->parent() : nullptr;
    return parent ? parent->gameObject() : nullptr;
}
