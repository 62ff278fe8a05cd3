/*
 * Plays the fight scene from loading to the fighter's death and on through a retry, checking the
 * HUD's labels and the analytics events at each stage. A sink on the shared analytics client turns
 * events into short strings, so their order can be compared with plain lists. The sink has to be
 * added before the scene loads, because the first events are expected after a single step. Level,
 * countdown and event count are saved at the moment of death and serve as the reference for what
 * follows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/scenes/MainScene.h"
#include "engine/core/Scene.h"
#include "engine/platform/Analytics.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"

namespace voltwing::content {
namespace {

using namespace engine;

class Recording : public IAnalyticsSink {
public:
    // A design event is kept as its bare name, any other kind as name and status, so the start of
    // level 1 reads "level1:Start".
    void Deliver(const AnalyticsEvent& event) override {
        events.push_back(event.kind == AnalyticsEventKind::Design
                             ? event.name
                             : event.name + ":" + ProgressionStatusName(event.status));
    }
    std::vector<std::string> events;
};

// The fight scene left alone until the enemies kill the fighter, then retried through the
// ending banner's control with the pointer.
TEST(FightHud, AnIdleFighterDiesTheBannerShowsAndRetryStartsAgainFromLevelOne) {
    AnalyticsClient::Shared().Reset();
    auto sink = std::make_shared<Recording>();
    AnalyticsClient::Shared().AddSink(sink);

    engine::testing::TestWorld tw;
    ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
    tw.Step();
    MainUI* hud = MainUI::Instance();
    GamesManager* games = GamesManager::Instance();
    ASSERT_TRUE(hud && games);
    EXPECT_TRUE(AnalyticsClient::Shared().isInitialized());
    EXPECT_EQ(sink->events, (std::vector<std::string>{"GameOpen", "level1:Start"}));
    EXPECT_EQ(hud->hpLabel->text, std::to_string(games->player->HP));

    // A bound of 18000 frames keeps the test from running for ever if the fighter survives;
    // normally the loop ends as soon as the fight stops.
    constexpr int kMostFrames = 60 * 300;
    for (int frame = 0; frame < kMostFrames && games->GetIsGameStart(); ++frame) tw.Step();
    ASSERT_FALSE(games->GetIsGameStart()) << "the idle fighter survived";
    EXPECT_TRUE(hud->endingBanel->activeSelf());
    EXPECT_EQ(hud->hpLabel->text, "0");
    const int32_t reached = hud->level;
    const float timeLeft = hud->curTime;
    const size_t deadEvents = sink->events.size();
    tw.Step(30);
    EXPECT_EQ(hud->curTime, timeLeft) << "the countdown stops with the fight";

    // Kept only to compare addresses after the retry, and not to be dereferenced once the fighter
    // has been replaced.
    Player* fallen = games->player.Get();
    GameObject* retry = hud->endingBanel->transform()->Find("RetryButton")->gameObject();
    tw.Click(retry->GetComponent<RectTransform>()->screenRect().center());
    tw.Step();
    EXPECT_NE(games->player.Get(), fallen) << "a fresh fighter";
    EXPECT_TRUE(games->GetIsGameStart());
    EXPECT_FALSE(hud->endingBanel->activeSelf());
    EXPECT_EQ(hud->levelLabel->text, "Level 1");
    EXPECT_EQ(EnermyManager::Instance()->GetLevel(), 1);
    // The retry tap is no shot: after the death come the fail and the new start only.
    const std::vector<std::string> last(sink->events.end() - 2, sink->events.end());
    // The fail event carries the level reached at death, which had to be read before the retry put
    // the HUD back to level 1.
    EXPECT_EQ(last, (std::vector<std::string>{"level" + std::to_string(reached) + ":Fail",
                                              "level1:Start"}));
    EXPECT_EQ(sink->events.size(), deadEvents + 2);
    EXPECT_EQ(sink->events[0], "GameOpen");
    AnalyticsClient::Shared().Reset();
}

}  // namespace
}  // namespace voltwing::content
