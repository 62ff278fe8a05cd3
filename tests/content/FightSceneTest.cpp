/*
 * Drives the whole fight scene through simulated pointer clicks and checks how levels, boss, death
 * and retry follow one another. A helper projects the nearest enemy's aim point onto the screen,
 * and a second one taps that point until the enemy manager reports the wanted level. Tests must
 * step the world once after loading, since the first frame builds level 1 and starts the fight.
 * The parameterised part at the end gives the scene builder faulty templates and expects an exact
 * error message and an unchanged object count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "content/scenes/MainScene.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/BackgroundManager.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "tests/support/NamedCase.h"

namespace voltwing::content {
namespace {

using namespace engine;

// The nearest living enemy's aim point on the screen, or nothing when it is off screen.
std::optional<Vector2> NearestEnemyOnScreen() {
    GamesManager* games = GamesManager::Instance();
    EnermyManager* enemies = EnermyManager::Instance();
    if (!games || !games->player || !enemies) return std::nullopt;
    GameObject* nearest = enemies->Nearest(games->player->gameObject());
    Camera* camera = Camera::main();
    if (!nearest || !camera) return std::nullopt;
    const Enermy* enemy = nearest->GetComponent<Enermy>();
    // The aim point is preferred; an enemy without one, or an object without the behaviour, is
    // aimed at by its own position.
    Vector3 at =
        enemy && enemy->targetP ? enemy->targetP->position() : nearest->transform()->position();
    Vector3 p = camera->WorldToScreenPoint(at);
    // Only the depth is tested here: zero or less means at or behind the camera plane, where x and
    // y are no use as a tap position. The boss test compares x and y with the screen size itself.
    if (p.z <= 0) return std::nullopt;
    return Vector2(p.x, p.y);
}

// Taps the nearest enemy, one click every other frame pair, until the manager has built `level`
// or `mostFrames` have passed; answers the frames taken. The fighter must stay alive.
int32_t TapUntilLevel(engine::testing::TestWorld& tw, int32_t level, int32_t mostFrames) {
    EnermyManager* enemies = EnermyManager::Instance();
    int32_t frame = 0;
    while (enemies->GetLevel() < level && frame < mostFrames) {
        std::optional<Vector2> at = NearestEnemyOnScreen();
        if (at) {
            tw.Click(*at);
            // A click counts as two frames and a plain step as one, so the result can exceed the
            // limit by one: a click begun at frame 7199 of 7200 ends at 7201.
            frame += 2;
        } else {
            tw.Step();
            frame += 1;
        }
        EXPECT_TRUE(GamesManager::Instance()->GetIsGameStart()) << "the fighter fell at " << frame;
        // The expectation above records the failure but does not stop the loop, so the break keeps
        // a lost fight from being tapped on until the limit. Callers then find the level short of
        // what they asked for.
        if (!GamesManager::Instance()->GetIsGameStart()) break;
    }
    return frame;
}

TEST(FightScene, IsTheStartSceneAndSpawnsTheFighterInWaiting) {
    engine::testing::TestWorld tw;
    EXPECT_EQ(SceneManager::StartScene(), kMainScene);
    ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
    // The log text is read only when the assertion fails, and then at least one line is sure to
    // exist.
    ASSERT_FALSE(tw.Logged("Building scene", LogLevel::Error)) << tw.log().Lines().back().text;
    ASSERT_NE(GamesManager::Instance(), nullptr);
    ASSERT_NE(GamesManager::Instance()->player.Get(), nullptr);
    EXPECT_FALSE(GamesManager::Instance()->GetIsGameStart()) << "no level built yet";
    tw.Step();
    EXPECT_TRUE(GamesManager::Instance()->GetIsGameStart()) << "level 1 starts the fight";
    EXPECT_EQ(EnermyManager::Instance()->GetLevel(), 1);
    EXPECT_TRUE(tw.Logged("Test: Game Awake"));
}

// Played through the pointer only: tap the nearest enemy until the wave is gone.
TEST(FightScene, TappingTheNearestEnemyClearsLevelOneAndBuildsLevelTwo) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
    tw.Step();
    EnermyManager* enemies = EnermyManager::Instance();
    MainUI* hud = MainUI::Instance();
    ASSERT_NE(hud, nullptr);
    // The size is taken before the first tap, because the same list holds the enemies of level 2
    // by the time the totals are checked.
    const int32_t wave = static_cast<int32_t>(enemies->enermies.size());
    ASSERT_GE(wave, 3);
    EXPECT_EQ(hud->levelLabel->text, "Level 1");

    const int32_t frame = TapUntilLevel(tw, 2, 60 * 120);
    ASSERT_EQ(enemies->GetLevel(), 2) << "level 1 was not cleared in " << frame << " frames";
    EXPECT_EQ(hud->levelLabel->text, "Level 2");
    EXPECT_EQ(hud->curEnemries, wave) << "one kill per enemy of the wave";
    // Each kill is worth 50 coins, so a wave of three enemies must leave 150.
    EXPECT_EQ(hud->coinNums, wave * 50);
    EXPECT_EQ(hud->numLabel->text, std::to_string(enemies->enermies.size()));
}

// The fifth level's boss rides in with its room and halts in front of the fighter, in reach.
TEST(FightScene, TheBossOfLevelFiveHaltsInFrontOfTheFighterWithinReach) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
    tw.Step();
    // The frame count is not needed here; the level assertion below catches both a timeout and a
    // fallen fighter.
    TapUntilLevel(tw, 5, 60 * 240);
    EnermyManager* enemies = EnermyManager::Instance();
    ASSERT_EQ(enemies->GetLevel(), 5);
    ASSERT_EQ(enemies->enermies.size(), 1u);
    BackgroundManager* back = BackgroundManager::Instance();
    // The room approaches with falling z, and the loop waits up to 1800 frames for it to come down
    // to 200. The 60 frames after that give the boss time to come to its halt before its position
    // is measured.
    for (int32_t i = 0; i < 60 * 30 && back->bossRoom->position().z > 200; ++i) tw.Step();
    ASSERT_LE(back->bossRoom->position().z, 200.0f) << "the boss room never arrived";
    tw.Step(60);

    const Vector3 boss = enemies->enermies[0]->transform()->position();
    const Vector3 fighter = GamesManager::Instance()->GetPlayer()->transform()->position();
    // The boss must stand more than 5 units ahead of the fighter but nearer than four times the
    // enemies' attack distance.
    EXPECT_GT(boss.z, fighter.z + 5);
    EXPECT_LT(boss.z, fighter.z + enemies->attackDis * 4);
    EXPECT_LT(std::abs(boss.y - fighter.y), 10.0f);
    std::optional<Vector2> at = NearestEnemyOnScreen();
    ASSERT_TRUE(at) << "the boss is behind the camera";
    EXPECT_GT(at->x, 0);
    EXPECT_LT(at->x, Screen::width());
    EXPECT_GT(at->y, 0);
    EXPECT_LT(at->y, Screen::height());
}

// Left alone the fighter falls; the banner's retry control, clicked through the pointer, starts
// a new fight from level 1 with a fresh fighter.
TEST(FightScene, AfterTheFighterFallsTheRetryControlStartsAgainFromLevelOne) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(SceneManager::LoadScene(kMainScene));
    GamesManager* games = GamesManager::Instance();
    MainUI* hud = MainUI::Instance();
    tw.Step();
    constexpr float kIdleLimit = 200;
    // The limit is in simulated seconds, so the number of steps follows from the world's frame
    // time.
    for (float t = 0; t < kIdleLimit && games->GetIsGameStart(); t += tw.frameTime()) tw.Step();
    ASSERT_FALSE(games->GetIsGameStart()) << "the idle fighter survived";
    ASSERT_TRUE(games->GetPlayer()->isDied);
    ASSERT_TRUE(hud->endingBanel->activeSelf());
    // Held as a Ref and not as a raw pointer, so that the fighter's destruction can be seen as the
    // reference turning false.
    Ref<Player> fallen(games->GetPlayer());

    GameObject* retry = GameObject::Find("RetryButton");
    ASSERT_NE(retry, nullptr);
    tw.Click(retry->GetComponent<RectTransform>()->screenRect().center());
    tw.Step(2);
    EXPECT_FALSE(fallen) << "the fallen fighter is gone";
    ASSERT_NE(games->GetPlayer(), nullptr);
    EXPECT_FALSE(games->GetPlayer()->isDied);
    EXPECT_TRUE(games->GetIsGameStart());
    EXPECT_EQ(EnermyManager::Instance()->GetLevel(), 1);
    EXPECT_EQ(hud->levelLabel->text, "Level 1");
    EXPECT_FALSE(hud->endingBanel->activeSelf());
    // The margin of a tenth of a second allows for the frames that have already run since the
    // restart.
    EXPECT_GT(hud->curTime, 299.9f) << "the countdown starts again from 300";
}

// A fighter without the camera centre, registered once for the set-up test below.
const bool brokenFighterRegistered = [] {
    // The initialiser runs before main, so both paths are registered whichever tests are selected
    // and in whatever order they run. The first template has the Player behaviour but no 'center'
    // child, the second has no behaviour added at all.
    Resources::Register("Test/FighterWithoutCenter", [] {
        GameObject* t = GameObject::CreateTemplate("Fighter");
        t->AddComponent<Player>();
        return t;
    });
    Resources::Register("Test/NotAFighter", [] { return GameObject::CreateTemplate("Rock"); });
    return true;
}();

// One faulty set of template paths with the complete error text it must produce; the text is
// compared as a whole, so rewording an error means changing the case too.
struct BadSetUp : voltwing::testing::NamedCase {
    FightTemplatePaths paths;
    const char* message;
};

class FightSceneSetUp : public ::testing::TestWithParam<BadSetUp> {};

// The object count is taken before the batch opens and compared after the exception has unwound
// it, so objects left behind by a half-finished build would show up as a difference.
TEST_P(FightSceneSetUp, ALackingTemplateIsAnErrorNamingItBeforeAnythingIsMade) {
    ASSERT_TRUE(brokenFighterRegistered);
    engine::testing::TestWorld tw;
    const size_t before = tw->SceneObjectCount();
    try {
        World::Batch batch(tw.world());
        BuildFight(GetParam().paths);
        FAIL() << "the build went through";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    EXPECT_EQ(tw->SceneObjectCount(), before);
}

// Replaces a single path and leaves the others at their defaults, so the error can be traced to
// that one template.
FightTemplatePaths WithFighter(const char* path) {
    FightTemplatePaths p;
    p.fighter = path;
    return p;
}
FightTemplatePaths WithBoss(const char* path) {
    FightTemplatePaths p;
    p.boss = path;
    return p;
}

// The fighter cases go one step further each time: no template under the path, a template without
// the behaviour, then one with the behaviour but no camera centre. The boss case shows that the
// behaviour check covers more than the fighter.
INSTANTIATE_TEST_SUITE_P(
    Cases, FightSceneSetUp,
    ::testing::Values(
        BadSetUp{"Unregistered", WithFighter("Prefabs/Nobody"),
                 "the fight scene lacks the template 'Prefabs/Nobody'"},
        BadSetUp{"NoBehaviour", WithFighter("Test/NotAFighter"),
                 "the fight scene lacks the behaviour of the template 'Test/NotAFighter'"},
        BadSetUp{"NoCameraCentre", WithFighter("Test/FighterWithoutCenter"),
                 "the fight scene lacks the camera centre 'center' of the template "
                 "'Test/FighterWithoutCenter'"},
        BadSetUp{"BossIsNoEnemy", WithBoss("Test/NotAFighter"),
                 "the fight scene lacks the behaviour of the template 'Test/NotAFighter'"}),
    voltwing::testing::CaseName());

}  // namespace
}  // namespace voltwing::content
