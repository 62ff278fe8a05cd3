// What the fight answers a pickup with, in the fight scene: a burst where the prop was, a pulse
// of the HUD's special-rounds panel and the pickup sound (where the loopback device opens).
#include <gtest/gtest.h>

#include "content/scenes/MainScene.h"
#include "effects/EffectManager.h"
#include "engine/audio/Audio.h"
#include "engine/core/Scene.h"
#include "engine/testing/TestWorld.h"
#include "game/audio/FightSounds.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/looks/FightLooks.h"
#include "game/session/GamesManager.h"
#include "game/weapons/PropManager.h"

namespace voltwing::content {
namespace {

using namespace engine;

TEST(FightAnswers, APickupBurstsWhereItWasPulsesItsPanelAndIsHeard) {
    const bool hearing = Audio::Get().Open(AudioDeviceKind::Loopback);
    const int64_t heard = audio::FightSoundsHeard(audio::FightSound::PropPickup);
    {
        engine::testing::TestWorld tw;
        ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
        tw.Step();
        Player* fighter = GamesManager::Instance()->player.Get();
        ASSERT_NE(fighter, nullptr);
        fighter->HP = fighter->curHp = 1 << 30;
        ASSERT_FALSE(PropManager::Instance()->propList.empty());
        GameObject* prop = PropManager::Instance()->propList.front().Get();
        // Just ahead of the fighter: the track carries it in.
        prop->transform()->SetPosition(fighter->transform()->position() + Vector3(0, 0, 2));
        for (int i = 0; i < 60 && prop->activeSelf(); ++i) tw.Step();
        ASSERT_FALSE(prop->activeSelf()) << "taken";

        int bursts = 0;
        for (const auto& e : EffectControl::EffectManager::Instance()->effects()) {
            bursts += e && e->Name() == "PropPickup";
        }
        EXPECT_EQ(bursts, 1);
        GameObject* panel = MainUI::Instance()->bulletsObj.Get();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->activeSelf());
        EXPECT_TRUE(panel->GetComponent<PanelPulse>()->pulsing());
        tw.StepSeconds(0.1f);
        EXPECT_GT(panel->transform()->localScale().x, 1.05f) << "swelling";
        tw.StepSeconds(1);
        EXPECT_FALSE(panel->GetComponent<PanelPulse>()->pulsing());
        EXPECT_FLOAT_EQ(panel->transform()->localScale().x, 1);
    }
    if (hearing) {
        EXPECT_EQ(audio::FightSoundsHeard(audio::FightSound::PropPickup), heard + 1);
        Audio::Get().Close();
    }
}

// The target panel shows its target as it is from the fight's first frame: its full hit points
// (not a stand-in number), where the following frames keep it.
TEST(FightAnswers, TheFirstFrameShowsTheTargetsFullHitPointsWhereItStays) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
    tw.Step();
    MainUI* hud = MainUI::Instance();
    ASSERT_TRUE(hud->HoverPanel()->activeSelf());
    EXPECT_EQ(hud->enemyhpLabel->text, "100");
    auto* panel = hud->HoverPanel()->GetComponent<RectTransform>();
    const Vector2 first = panel->anchoredPosition;
    tw.Step();
    EXPECT_LT(Vector2::Distance(first, panel->anchoredPosition), 20) << "on the reference canvas";
}

}  // namespace
}  // namespace voltwing::content
