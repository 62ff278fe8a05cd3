/*
 * Calls the HUD's update methods directly and reads back its label texts, bar sizes, visible
 * objects and analytics events. SetUp connects a recording sink, builds the managers and the HUD,
 * steps one frame and empties the log, so a test begins with a settled HUD. Most tests go one way,
 * from a call into the widgets. The countdown and retry tests also follow the way back, where the
 * HUD ends the fight, respawns the fighter or has the enemy manager begin again at level 1.
 */
#include "game/hud/MainUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Analytics.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "game/combatants/Player.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/BulletManager.h"
#include "tests/support/NamedCase.h"

namespace {

using namespace engine;

// Keeps every analytics event of a test as "name:status" or "name=value", in order.
class RecordingSink : public IAnalyticsSink {
public:
    // Design events carry a number and the rest a progression status, which gives entries such as
    // "ClickMissileBtn=1" and "level4:Fail".
    void Deliver(const AnalyticsEvent& event) override {
        if (event.kind == AnalyticsEventKind::Design) {
            events.push_back(fmt::format("{}={}", event.name, event.value));
        } else {
            events.push_back(fmt::format("{}:{}", event.name, ProgressionStatusName(event.status)));
        }
    }
    std::vector<std::string> events;
};

// A HUD wired by hand (the fight's canvas is content's business), with the game manager, enemy
// manager and shot container it talks to, and the analytics client recording.
class MainUITest : public ::testing::Test {
protected:
    void SetUp() override {
        AnalyticsClient& client = AnalyticsClient::Shared();
        // The client outlives a single test, so it starts clean here and is reset again in
        // TearDown; otherwise it would keep an earlier test's sink.
        client.Reset();
        client.AddSink(sink);
        client.Initialize();

        GameObject* camera = GameObject::Create("Main Camera");
        // The target panel is placed through Camera::main(), which looks for this tag.
        camera->SetTag("MainCamera");
        camera->AddComponent<Camera>();

        enemies = GameObject::Create("EnermyManager")->AddComponent<EnermyManager>();
        enemies->enemyPres = {Ref<GameObject>(GameObject::CreateTemplate("Enemy")),
                              Ref<GameObject>(GameObject::CreateTemplate("Boss"))};
        enemies->SetEnabled(false);  // levels are built only where a test asks for them
        games = GameObject::Create("GamesManager")->AddComponent<GamesManager>();
        // The full number of rounds for each kind of shot, indexed by kind: 5 for kind 2 and 3 for
        // kind 3. The pip test depends on these two values.
        games->spBulletsNum = {0, 5, 5, 3};
        shots = GameObject::Create("BulletManager")->AddComponent<BulletManager>();

        GameObject* canvas = CreateUIObject("HUD");
        canvas->AddComponent<Canvas>();
        ui = canvas->AddComponent<MainUI>();
        ui->canvasTrans = Ref<RectTransform>(canvas->GetComponent<RectTransform>());
        Transform* root = canvas->transform();
        ui->levelLabel = Ref<Text>(Label("Level", root));
        ui->timeLabel = Ref<Text>(Label("Time", root));
        ui->coinLabel = Ref<Text>(Label("Coins", root));
        ui->numLabel = Ref<Text>(Label("Enemies", root));
        ui->hpLabel = Ref<Text>(Label("HP", root));
        ui->hpRT = Ref<RectTransform>(CreateUIObject("HPBar", root)->GetComponent<RectTransform>());
        GameObject* rounds = CreateUIObject("Rounds", root);
        ui->bulletsObj = Ref<GameObject>(rounds);
        ui->bulletsLabel = Ref<Text>(Label("RoundsLabel", rounds->transform()));
        // One pip more than the largest full set of 5, so a test can see that a pip outside the
        // set stays dark.
        for (int i = 0; i < 6; ++i) {
            ui->bullets.emplace_back(
                CreateUIObject("Pip" + std::to_string(i), rounds->transform()));
        }
        ui->gun = Ref<Image>(CreateUIObject("Gun", rounds->transform())->AddComponent<Image>());
        // Indexed by the kind of shot, in step with spBulletsNum: kind 2 shows "explosive" and
        // kind 3 "huge".
        ui->gunSp = {"plain", "spread", "explosive", "huge"};
        // The HUD is given the label and the bar under this panel but not the panel itself, yet
        // the hover test expects the whole panel to show, move and hide. Both must therefore stay
        // its children.
        hover = CreateUIObject("TargetPanel", root);
        ui->enemyhpLabel = Ref<Text>(Label("TargetHP", hover->transform()));
        ui->enemyhpRT = Ref<RectTransform>(
            CreateUIObject("TargetBar", hover->transform())->GetComponent<RectTransform>());
        GameObject* button = CreateUIObject("Missile", root);
        ui->missileBtn = Ref<Button>(button->AddComponent<Button>());
        ui->btnProgress = Ref<Image>(button->AddComponent<Image>());
        ui->showLight = Ref<GameObject>(CreateUIObject("Light", button->transform()));
        ui->endingBanel = Ref<GameObject>(CreateUIObject("Ending", root));
        // The first frame lets the components start. The log is emptied afterwards because
        // starting sends events of its own, such as the games manager's GameOpen.
        tw.Step();
        sink->events.clear();
    }
    void TearDown() override { AnalyticsClient::Shared().Reset(); }

    static Text* Label(const char* name, Transform* parent) {
        return CreateUIObject(name, parent)->AddComponent<Text>();
    }
    // Lists which pips are lit, in the order of ui->bullets, so that a whole row can be compared
    // at once.
    std::vector<bool> PipsShown() const {
        std::vector<bool> shown;
        for (const auto& pip : ui->bullets) shown.push_back(pip->activeSelf());
        return shown;
    }
    // Returned by reference so that a test can also empty the log halfway through.
    std::vector<std::string>& events() { return sink->events; }

    engine::testing::TestWorld tw;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    EnermyManager* enemies = nullptr;
    GamesManager* games = nullptr;
    BulletManager* shots = nullptr;
    MainUI* ui = nullptr;
    GameObject* hover = nullptr;
};

TEST_F(MainUITest, StartsWithItsCountersShownAndTheControlsAtRest) {
    EXPECT_EQ(MainUI::Instance(), ui);
    EXPECT_EQ(ui->levelLabel->text, "Level 0");
    EXPECT_EQ(ui->coinLabel->text, "0");
    EXPECT_FALSE(ui->missileBtn->interactable);
    EXPECT_FALSE(ui->showLight->activeSelf());
    EXPECT_FALSE(ui->endingBanel->activeSelf());
    EXPECT_EQ(ui->btnProgress->fillAmount(), 0);
}

// The first call has no earlier level to complete and reports just a start. The second must report
// level 1 as complete before it starts level 2.
TEST_F(MainUITest, LevelsCompleteThePreviousOneAndStartTheNext) {
    ui->UpdateLevel();
    EXPECT_EQ(ui->levelLabel->text, "Level 1");
    EXPECT_EQ(events(), std::vector<std::string>{"level1:Start"});
    ui->UpdateLevel();
    EXPECT_EQ(ui->levelLabel->text, "Level 2");
    EXPECT_EQ(events(),
              (std::vector<std::string>{"level1:Start", "level1:Complete", "level2:Start"}));
}

// Each call adds 50 coins, so two make 100.
TEST_F(MainUITest, CoinsAndEnemiesLeftAreShownInPlainDigits) {
    ui->UpdateCoins();
    ui->UpdateCoins();
    EXPECT_EQ(ui->coinNums, 100);
    EXPECT_EQ(ui->coinLabel->text, "100");
    ui->UpdateEnemyNums(4);
    EXPECT_EQ(ui->numLabel->text, "4");
    ui->UpdateEnemyNums(0);
    EXPECT_EQ(ui->numLabel->text, "0");
}

struct HpCase : voltwing::testing::NamedCase {
    bool target;  // the hover panel's bar (300 wide) rather than the fighter's (500)
    int32_t cur, total;
    const char* label;
    float width;
};

class MainUIHp : public MainUITest, public ::testing::WithParamInterface<HpCase> {};

// The width is the full width times cur / total: 50 of 100 on the fighter's bar gives 500 * 0.5 =
// 250, and 30 of 120 on the target's gives 300 * 0.25 = 75. The height stays 35.
TEST_P(MainUIHp, ShowsTheHitPointsAndABarOfTheirRatio) {
    const HpCase& c = GetParam();
    if (c.target) {
        ui->UpdateEnemyHP(c.cur, c.total);
    } else {
        ui->UpdateHP(c.cur, c.total);
    }
    const Text* label = (c.target ? ui->enemyhpLabel : ui->hpLabel).Get();
    const RectTransform* bar = (c.target ? ui->enemyhpRT : ui->hpRT).Get();
    EXPECT_EQ(label->text, c.label);
    EXPECT_FLOAT_EQ(bar->sizeDelta.x, c.width);
    EXPECT_FLOAT_EQ(bar->sizeDelta.y, 35);
}

// The label is held at zero from below but has no upper limit, and the bar follows: 120 of 100
// gives 600. A total of zero or less gives an empty bar instead of a division, while the label
// still shows the current points.
INSTANTIATE_TEST_SUITE_P(Cases, MainUIHp,
                         ::testing::Values(HpCase{"Half", false, 50, 100, "50", 250},
                                           HpCase{"BelowZeroShowsZero", false, -20, 100, "0", 0},
                                           HpCase{"AboveFullIsNotCapped", false, 120, 100, "120",
                                                  600},
                                           HpCase{"TargetQuarter", true, 30, 120, "30", 75},
                                           HpCase{"TargetDead", true, 0, 120, "0", 0},
                                           HpCase{"NoTotalIsAnEmptyBar", false, 40, 0, "40", 0},
                                           HpCase{"TargetWithoutTotal", true, 30, 0, "30", 0},
                                           HpCase{"NegativeTotal", false, 40, -100, "40", 0}),
                         voltwing::testing::CaseName());

// The lit pips are the last ones of the full set, so pips go dark from the front as rounds are
// spent. Kind 2 holds 5, so with 3 left indices 2 to 4 are lit; kind 3 holds 3, so with 2 left
// indices 1 and 2 are.
TEST_F(MainUITest, SpecialRoundsShowTheLastPipsOfTheFullSetAndTheWeapon) {
    ui->UpdateBullets(3, 2);
    EXPECT_TRUE(ui->bulletsObj->activeSelf());
    EXPECT_EQ(ui->bulletsLabel->text, "3");
    EXPECT_EQ(PipsShown(), (std::vector<bool>{false, false, true, true, true, false}));
    EXPECT_EQ(ui->gun->sprite, "explosive");

    // A kind with a smaller full set (3) hides the pips the larger one had lit.
    ui->UpdateBullets(2, 3);
    EXPECT_EQ(PipsShown(), (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(ui->gun->sprite, "huge");
}

TEST_F(MainUITest, NoRoundsOrThePlainShotHideTheRoundsPanel) {
    for (auto [cur, kind] : {std::pair{0, 2}, std::pair{4, 0}}) {
        // Shown again for each pair, so that the hiding done by the first cannot make the second
        // pass.
        ui->bulletsObj->SetActive(true);
        ui->UpdateBullets(cur, kind);
        EXPECT_FALSE(ui->bulletsObj->activeSelf()) << cur << " rounds of kind " << kind;
    }
}

TEST_F(MainUITest, KillsChargeTheMissileButtonUntilItIsReady) {
    games->missileNeedNum = 10;
    // Nine kills of the ten needed fill the button to 9 / 10 = 0.9, and it stays locked until the
    // tenth.
    for (int i = 0; i < 9; ++i) ui->UpdateBtn();
    EXPECT_NEAR(ui->btnProgress->fillAmount(), 0.9f, 1e-6f);
    EXPECT_FALSE(ui->missileBtn->interactable);
    EXPECT_FALSE(ui->showLight->activeSelf());
    ui->UpdateBtn();
    EXPECT_EQ(ui->btnProgress->fillAmount(), 1);
    EXPECT_TRUE(ui->missileBtn->interactable);
    EXPECT_TRUE(ui->showLight->activeSelf());
    // A kill beyond the number needed leaves the fill at 1 and the button ready.
    ui->UpdateBtn();
    EXPECT_EQ(ui->btnProgress->fillAmount(), 1);
    EXPECT_TRUE(ui->missileBtn->interactable);

    ui->ResetBtn();
    EXPECT_EQ(ui->curEnemries, 0);
    EXPECT_EQ(ui->btnProgress->fillAmount(), 0);
    EXPECT_FALSE(ui->missileBtn->interactable);
    EXPECT_FALSE(ui->showLight->activeSelf());
}

TEST_F(MainUITest, TheMissileButtonReportsItsClick) {
    ui->ClickMissile();  // no fighter: nothing to launch, the click is still reported
    EXPECT_EQ(events(), std::vector<std::string>{"ClickMissileBtn=1"});
}

TEST_F(MainUITest, TheCountdownRunsOnlyDuringAFight) {
    // These frames pass with no fight running, so the countdown has to stay at its full 300
    // seconds.
    tw.Step(30);
    EXPECT_EQ(ui->curTime, 300) << "no fight yet";
    games->SetIsGameStart(true);
    // Long frames make the arithmetic plain: 300 - 2 * 0.75 = 298.5, which the label shows as 298.
    tw.SetFrameTime(0.75f);
    tw.Step(2);
    EXPECT_FLOAT_EQ(ui->curTime, 298.5f);
    EXPECT_EQ(ui->timeLabel->text, "298") << "truncated towards zero";
}

TEST_F(MainUITest, TheCountdownEndsTheFightAtZero) {
    games->SetIsGameStart(true);
    // Less than one frame is left: 0.4 - 0.5 would be -0.1, so the time has to be held at zero,
    // and the same frame ends the fight.
    ui->curTime = 0.4f;
    tw.SetFrameTime(0.5f);
    tw.Step();
    EXPECT_EQ(ui->curTime, 0);
    EXPECT_EQ(ui->timeLabel->text, "0");
    EXPECT_FALSE(games->GetIsGameStart());
    tw.Step(3);
    EXPECT_EQ(ui->curTime, 0) << "stopped with the fight";
}

TEST_F(MainUITest, TheEndingBannerFollowsItsStatus) {
    ui->ShowEnding(true);
    EXPECT_TRUE(ui->endingBanel->activeSelf());
    ui->ShowEnding(false);
    EXPECT_FALSE(ui->endingBanel->activeSelf());
}

TEST_F(MainUITest, TheTargetPanelHoversOverTheTargetAndHidesWithoutOne) {
    // Hidden first, so that the check below shows the update itself bringing the panel back.
    hover->SetActive(false);
    const Vector3 target{4, -10, 60};
    ui->UpdateEnemyPos(target, false);
    ASSERT_TRUE(hover->activeSelf());
    // The expected place is worked out separately: the point 20 units above the target is
    // projected to the screen and then converted into the canvas's own coordinates.
    Vector3 screen = Camera::main()->WorldToScreenPoint(target + Vector3(0, 20, 0));
    Vector2 expected;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(
        ui->canvasTrans.Get(), {screen.x, screen.y}, nullptr, expected));
    Vector2 at = hover->GetComponent<RectTransform>()->anchoredPosition;
    EXPECT_NEAR(at.x, expected.x, 1e-3f);
    EXPECT_NEAR(at.y, expected.y, 1e-3f);
    // The target's y of -10 plus 20 gives +10, above the camera's axis, so the panel belongs in
    // the upper half of the canvas. Without the lift it would be in the lower half.
    EXPECT_GT(at.y, 0) << "20 units above a target below the camera's axis";
    EXPECT_EQ(hover->transform()->localScale(), Vector3(0.6f, 0.6f, 0.6f));

    // The flag changes the panel's scale, from 0.6 when false to 1.5 when true.
    ui->UpdateEnemyPos(target, true);
    EXPECT_EQ(hover->transform()->localScale(), Vector3(1.5f, 1.5f, 1.5f));

    ui->UpdateEnemyNone();
    EXPECT_FALSE(hover->activeSelf());
}

TEST_F(MainUITest, RetryReportsTheFailedLevelThenClearsEverythingAndStartsAgainFromLevelOne) {
    // Four calls bring the HUD to level 4, the level the retry must report as failed.
    for (int i = 0; i < 4; ++i) ui->UpdateLevel();
    ui->UpdateCoins();
    ui->UpdateBtn();
    ui->curTime = 12;
    ui->ShowEnding(true);
    ui->UpdateEnemyPos({0, 0, 60}, true);  // the ended fight's target
    GameObject::Create("shot", shots->transform());
    enemies->enermies.emplace_back(GameObject::Create("enemy", enemies->transform()));
    // Drops the starts and completions logged on the way to level 4, so that what follows comes
    // from the retry alone.
    events().clear();

    ui->RetryGame();
    EXPECT_EQ(events(), std::vector<std::string>{"level4:Fail"});
    // The level goes back to 0, not 1: the enemy manager raises it when it builds the first level.
    EXPECT_EQ(ui->level, 0);
    EXPECT_EQ(ui->coinNums, 0);
    EXPECT_EQ(ui->curTime, 300);
    EXPECT_EQ(ui->curEnemries, 0);
    EXPECT_EQ(ui->levelLabel->text, "Level 0");
    EXPECT_EQ(ui->coinLabel->text, "0");
    EXPECT_EQ(ui->timeLabel->text, "300");
    EXPECT_FALSE(ui->endingBanel->activeSelf());
    EXPECT_EQ(ui->btnProgress->fillAmount(), 0);
    EXPECT_FALSE(hover->activeSelf()) << "no bar of a target that is gone";
    EXPECT_TRUE(enemies->enermies.empty());

    // The enemy manager starts level 1 by itself, which shows on the HUD.
    enemies->SetEnabled(true);
    tw.Step();
    EXPECT_EQ(enemies->GetLevel(), 1);
    EXPECT_EQ(ui->levelLabel->text, "Level 1");
    // Level 1 follows the failure without a completion event, because the retry has set the level
    // back to 0.
    EXPECT_EQ(events(), (std::vector<std::string>{"level4:Fail", "level1:Start"}));
}

TEST_F(MainUITest, RetryRespawnsTheFighterAndTheFirstLevelStartsTheFightAgain) {
    GameObject* fighter = GameObject::CreateTemplate("Fighter");
    fighter->AddComponent<Player>();
    games->playerPre = Ref<GameObject>(fighter);
    // The manager woke in SetUp without a fighter template, so the first fighter has to be spawned
    // by hand here.
    games->GameStart();
    Player* first = games->player.Get();
    ASSERT_NE(first, nullptr);
    games->SetIsGameStart(false);  // the fight has ended

    ui->RetryGame();
    // The old pointer is only compared, not followed, because the retry replaces the fighter it
    // pointed to.
    EXPECT_NE(games->player.Get(), first) << "a fresh fighter";
    EXPECT_FALSE(games->GetIsGameStart()) << "waiting for the first level";
    // Enabling the manager lets the next frame build level 1, and that, not the retry itself,
    // starts the fight.
    enemies->SetEnabled(true);
    tw.Step();
    EXPECT_TRUE(games->GetIsGameStart());
    EXPECT_EQ(ui->levelLabel->text, "Level 1");
    EXPECT_FALSE(ui->endingBanel->activeSelf());
}

}  // namespace
