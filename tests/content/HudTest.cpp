/*
 * Tests the fight's HUD on its own, without loading the fight scene. The fixture sets up
 * analytics, a camera and a pointer event system, builds the canvas and steps once, so each test
 * starts from a HUD that has run a frame. Clicks go to the centre of a control's screen rectangle
 * and take the same path as real pointer input. Their effect is read from the HUD's fields and
 * from the event names the sink has collected.
 */
#include "content/fight/Hud.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Analytics.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/EventSystem.h"

namespace {

using namespace engine;

class CountingSink : public IAnalyticsSink {
public:
    // Only the name is kept and the status is dropped, so a progression event shows up here as
    // plain "level2".
    void Deliver(const AnalyticsEvent& event) override { names.push_back(event.name); }
    std::vector<std::string> names;
};

// The fight's HUD canvas in a world with a pointer event system, used through the pointer only.
class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client is shared by the whole process, so it is reset before and after each test to
        // keep one test's sink out of the next. The sink is added before Initialize so that it is
        // in place from the start.
        AnalyticsClient::Shared().Reset();
        AnalyticsClient::Shared().AddSink(sink);
        AnalyticsClient::Shared().Initialize();
        GameObject* camera = GameObject::Create("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Camera>();
        GameObject* events = GameObject::Create("EventSystem");
        events->AddComponent<EventSystem>();
        events->AddComponent<StandaloneInputModule>();
        // The 6 is the number of bullet entries that the set-up test expects to find.
        ui = voltwing::content::BuildHud({nullptr, 6});
        tw.Step();
    }
    void TearDown() override { AnalyticsClient::Shared().Reset(); }

    void ClickOn(const Component* control) {
        Rect r = control->GetComponent<RectTransform>()->screenRect();
        tw.Click(r.center());
    }

    // Declared as a member so that the world exists before SetUp creates the first object in it.
    engine::testing::TestWorld tw;
    std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
    MainUI* ui = nullptr;
};

TEST_F(HudTest, EveryFieldOfTheHudIsSetUp) {
    ASSERT_EQ(MainUI::Instance(), ui);
    EXPECT_TRUE(ui->canvasTrans);
    for (const Ref<Text>* label : {&ui->levelLabel, &ui->timeLabel, &ui->coinLabel, &ui->numLabel,
                                   &ui->hpLabel, &ui->bulletsLabel, &ui->enemyhpLabel}) {
        EXPECT_TRUE(*label);
    }
    EXPECT_TRUE(ui->hpRT && ui->enemyhpRT && ui->aim);
    EXPECT_TRUE(ui->bulletsObj && ui->gun && ui->missileBtn && ui->btnProgress);
    EXPECT_TRUE(ui->showLight && ui->endingBanel);
    EXPECT_EQ(ui->bullets.size(), 6u);
    EXPECT_EQ(ui->gunSp.size(), 4u) << "one picture per shot kind";
    // The hover panel is a direct child of the canvas, where its position is computed.
    ASSERT_NE(ui->HoverPanel(), nullptr);
    EXPECT_EQ(ui->HoverPanel()->transform()->parent(), ui->canvasTrans->transform());
    EXPECT_FALSE(ui->HoverPanel()->activeSelf());
    EXPECT_FALSE(ui->bulletsObj->activeSelf());
}

TEST_F(HudTest, OnlyTheControlsTakePointerHits) {
    EventSystem* events = EventSystem::current();
    // The same point is probed twice with the pointer at rest, so only the banner shown in between
    // can change the answer.
    tw.MoveTo({960, 700});
    tw.Step();
    EXPECT_FALSE(events->IsPointerOverGameObject()) << "the labels let taps through to the fight";
    ui->ShowEnding(true);
    tw.Step();
    EXPECT_TRUE(events->IsPointerOverGameObject()) << "the ending banner covers the fight";
}

TEST_F(HudTest, TheMissileButtonClicksOnlyWhenReady) {
    ClickOn(ui->missileBtn.Get());
    EXPECT_TRUE(sink->names.empty()) << "still charging";
    // The button starts out not interactable, which is why the first click reports nothing;
    // setting the flag by hand stands for a finished charge.
    ui->missileBtn->interactable = true;
    ClickOn(ui->missileBtn.Get());
    EXPECT_EQ(sink->names, std::vector<std::string>{"ClickMissileBtn"});
}

TEST_F(HudTest, TheRetryControlRetries) {
    // Two calls bring the level to 2, which is the number the retry must report before it puts the
    // level back to 0.
    ui->UpdateLevel();
    ui->UpdateLevel();
    ui->ShowEnding(true);
    tw.Step();
    // Drops whatever was delivered earlier, so the comparison below sees the events of the click
    // alone.
    sink->names.clear();
    GameObject* retry = ui->endingBanel->transform()->Find("RetryButton")->gameObject();
    ClickOn(retry->transform());
    EXPECT_EQ(sink->names, std::vector<std::string>{"level2"});
    EXPECT_EQ(ui->level, 0);
    EXPECT_FALSE(ui->endingBanel->activeSelf());
}

}  // namespace
