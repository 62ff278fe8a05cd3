// The fight's sounds through the loopback device: the scene's music, the level's start and the
// shots, hits and deaths of a fight, each heard when it happens.
#include <gtest/gtest.h>

#include <array>

#include "content/fight/Combatants.h"
#include "content/fight/Weapons.h"
#include "content/scenes/MainScene.h"
#include "engine/audio/Audio.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"
#include "game/audio/FightSounds.h"
#include "game/audio/SoundCues.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "tests/support/NamedCase.h"
#include "tests/support/SoundMeasure.h"

namespace voltwing::content {
namespace {

using audio::FightSound;
using audio::FightSoundsHeard;

// Checks the fight's sounds in two ways: by counting how often each sound was heard, and by
// measuring the energy of audio rendered from the loopback device. The device is opened before a
// test builds its world and closed after that world is gone, since each world is local to its test
// body. Counts are compared with a snapshot taken at set-up, before the scene loads, so sounds
// from earlier tests do not matter while those of the scene's first frame do. Most tests then
// drive the fight frame by frame and look at what was heard.
class FightSoundsInTheScene : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a loopback device the test body is skipped, but TearDown still runs.
        if (!engine::Audio::Get().Open(engine::AudioDeviceKind::Loopback)) GTEST_SKIP();
        // The enum's values double as indices here, so they must run from 0 to kFightSoundCount -
        // 1.
        for (int32_t i = 0; i < audio::kFightSoundCount; ++i) before_[i] = Heard(i);
    }
    void TearDown() override { engine::Audio::Get().Close(); }
    static int64_t Heard(int32_t i) { return FightSoundsHeard(static_cast<FightSound>(i)); }
    int64_t HeardSinceStart(FightSound s) const {
        return FightSoundsHeard(s) - before_[static_cast<size_t>(s)];
    }
    // The fight scene, one frame in, with a fighter nothing can kill; null when it is missing.
    static Player* StartFight(engine::testing::TestWorld& tw) {
        if (!engine::SceneManager::LoadScene(kMainScene)) return nullptr;
        tw.Step();
        Player* fighter = GamesManager::Instance()->player.Get();
        // 1 << 30 is about 1.07 billion hit points, which still fits a 32-bit int. A test can
        // still end the fight by dealing exactly curHp.
        if (fighter) fighter->HP = fighter->curHp = 1 << 30;
        return fighter;
    }
    std::array<int64_t, audio::kFightSoundCount> before_{};
};

TEST_F(FightSoundsInTheScene, AFightIsHeardShotByShot) {
    engine::testing::TestWorld tw;
    Player* fighter = StartFight(tw);
    ASSERT_NE(fighter, nullptr);
    EXPECT_EQ(HeardSinceStart(FightSound::Music), 1);
    EXPECT_EQ(HeardSinceStart(FightSound::LevelStart), 1);

    // The shot must be counted within the call itself, as no frame is stepped before the check.
    fighter->CreateBullet();
    EXPECT_EQ(HeardSinceStart(FightSound::FighterShot), 1);
    // The enemies fire back once they are in reach.
    for (int32_t frame = 0; frame < 60 * 30 && HeardSinceStart(FightSound::EnemyShot) == 0;
         ++frame) {
        tw.Step();
    }
    // Not an exact count, because several enemies may fire in the frame that ends the loop.
    EXPECT_GT(HeardSinceStart(FightSound::EnemyShot), 0);

    EnermyManager* enemies = EnermyManager::Instance();
    ASSERT_FALSE(enemies->enermies.empty());
    enemies->enermies.front()->GetComponent<Enermy>()->BeHit(1 << 20);
    tw.Step(2);
    EXPECT_EQ(HeardSinceStart(FightSound::Explosion), 1);
    EXPECT_LE(engine::Audio::Get().activeVoices(), engine::Audio::Get().voiceLimit());
}

// The fighter never fires here, so every hit heard is an enemy shot landing.
TEST_F(FightSoundsInTheScene, EnemyShotsThatLandOnTheFighterAreHeard) {
    engine::testing::TestWorld tw;
    Player* fighter = StartFight(tw);
    ASSERT_NE(fighter, nullptr);
    // Landings within the hit's repeat gap (under three frames) are heard once.
    int32_t landed = 0;
    // Far enough back that a landing on frame 0 is already outside the repeat gap.
    int32_t lastHeardFrame = -100;
    for (int32_t frame = 0; frame < 60 * 60 && landed < 3; ++frame) {
        // Both readings come before the step, so the health lost and the sound heard belong to the
        // same single frame.
        const int32_t hpBefore = fighter->curHp;
        const int64_t hitsBefore = HeardSinceStart(FightSound::Hit);
        tw.Step();
        const bool heard = HeardSinceStart(FightSound::Hit) > hitsBefore;
        if (fighter->curHp < hpBefore) {
            // After a hit heard on frame 10, landings on frames 11 and 12 are passed over and one
            // on frame 13 counts again. Passing over leaves lastHeardFrame alone, so the gap does
            // not stretch.
            if (frame - lastHeardFrame < 3) continue;
            ++landed;
            EXPECT_TRUE(heard) << "landing " << landed << " on frame " << frame;
        } else {
            EXPECT_FALSE(heard) << "a hit heard on frame " << frame
                                << " where nothing struck the fighter";
        }
        if (heard) lastHeardFrame = frame;
    }
    EXPECT_EQ(landed, 3) << "the enemies' shots should reach a fighter that does not dodge";
}

TEST_F(FightSoundsInTheScene, TheBossIsHeardArrivingOnceAtItsLevel) {
    engine::testing::TestWorld tw;
    ASSERT_NE(StartFight(tw), nullptr);
    EnermyManager* enemies = EnermyManager::Instance();
    for (int32_t frame = 0; enemies->GetLevel() < 5 && frame < 60 * 600; ++frame) {
        // Checked only below level 5: the step that reaches level 5 ends the loop first, so an
        // arrival heard in that very step is not taken for an early one.
        EXPECT_EQ(HeardSinceStart(FightSound::BossArrival), 0) << "level " << enemies->GetLevel();
        // The list can be empty between waves; stepping on lets the next one come.
        if (!enemies->enermies.empty()) {
            if (auto* e = enemies->enermies.front()->GetComponent<Enermy>()) e->BeHit(1 << 20);
        }
        tw.Step();
    }
    ASSERT_EQ(enemies->GetLevel(), 5);
    tw.StepSeconds(2);
    EXPECT_EQ(HeardSinceStart(FightSound::BossArrival), 1);
}

// Where the fight's camera sees a sound decides the ear it is heard in: the camera's view spans
// about 45 degrees to each side, and even a source just off the middle is clearly on its side.
struct OnScreenCase : voltwing::testing::NamedCase {
    FightSound sound;
    float viewportX;
    float depth;  // ahead of the camera
    // The ear expected to be louder, which picks the sign of the decibel check.
    bool left;
};

class FightSoundsOnTheScreen : public FightSoundsInTheScene,
                               public ::testing::WithParamInterface<OnScreenCase> {};

TEST_P(FightSoundsOnTheScreen, ASoundOnOneSideOfTheScreenIsAtLeast6dBLouderInThatEar) {
    const OnScreenCase& c = GetParam();
    engine::testing::TestWorld tw;
    ASSERT_NE(StartFight(tw), nullptr);
    const engine::Camera* camera = engine::Camera::main();
    ASSERT_NE(camera, nullptr);
    engine::Audio& audio = engine::Audio::Get();
    // Anything still playing would be mixed into the rendered quarter second and blur the
    // difference between the ears.
    audio.StopAll();  // the music and the level's jingle
    PlayFightSound(c.sound, camera->ViewportToWorldPoint({c.viewportX, 0.5f, c.depth}));
    const double leftDb =
        voltwing::testing::EnergyByEar(audio.Render(audio.sampleRate() / 4)).leftOverRightDb();
    // Positive means louder on the left. 6 dB is about four times the energy.
    if (c.left)
        EXPECT_GE(leftDb, 6);
    else
        EXPECT_LE(leftDb, -6);
}

// With 45 degrees to each side, viewport 0.4 at depth 80 lies 0.2 * 80 = 16 units left, only about
// 11 degrees off the middle, yet it must pass the same 6 dB as 0.25, at about 27 degrees.
INSTANTIATE_TEST_SUITE_P(
    Places, FightSoundsOnTheScreen,
    ::testing::Values(
        OnScreenCase{{"AnExplosionAtTheLeft"}, FightSound::Explosion, 0.25f, 60, true},
        OnScreenCase{{"AnExplosionAtTheRight"}, FightSound::Explosion, 0.75f, 60, false},
        OnScreenCase{{"AnExplosionJustLeftOfTheMiddle"}, FightSound::Explosion, 0.4f, 80, true},
        OnScreenCase{{"AnEnemyShotJustRightOfTheMiddle"}, FightSound::EnemyShot, 0.6f, 50, false}),
    voltwing::testing::CaseName());

TEST_F(FightSoundsInTheScene, TheMusicStopsForTheEndingsStingAndComesBackOnRetry) {
    engine::testing::TestWorld tw;
    Player* fighter = StartFight(tw);
    ASSERT_NE(fighter, nullptr);
    engine::Audio& audio = engine::Audio::Get();
    const double playing =
        voltwing::testing::EnergyByEar(audio.Render(audio.sampleRate() / 2)).total();
    fighter->BeHit(fighter->curHp);
    tw.Step(2);
    ASSERT_FALSE(GamesManager::Instance()->GetIsGameStart());
    EXPECT_EQ(HeardSinceStart(FightSound::Ending), 1);
    tw.StepSeconds(3);  // the sting rings out
    const double ended =
        voltwing::testing::EnergyByEar(audio.Render(audio.sampleRate() / 2)).total();
    // A thousandth of the energy is 30 dB down. Comparing with the first rendering keeps the check
    // independent of the music's absolute loudness.
    EXPECT_LT(ended, playing * 1e-3) << "only the music was left to be heard";

    MainUI::Instance()->RetryGame();
    tw.Step(2);
    // The count runs from set-up, so this is the first start plus the one after the retry.
    EXPECT_EQ(HeardSinceStart(FightSound::Music), 2);
    const double back =
        voltwing::testing::EnergyByEar(audio.Render(audio.sampleRate() / 2)).total();
    EXPECT_GT(back, playing * 0.3);
}

// The cues sit on the templates that Resources hands out, so a second build can meet templates
// that already carry them. Two equal components on one template would sound its cue twice.
TEST_F(FightSoundsInTheScene, BuildingTheSceneAgainHangsNoSecondSetOfCues) {
    engine::testing::TestWorld tw;
    ASSERT_TRUE(engine::SceneManager::LoadScene(kMainScene));
    ASSERT_TRUE(engine::SceneManager::LoadScene(kMainScene));
    for (const char* path : {kPlayerBulletPath, kEnemyClusterPath, kBossBulletPath, kMissilePath}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(engine::Resources::Load(path)->GetComponents<audio::ShotSound>().size(), 1u);
    }
    EXPECT_EQ(engine::Resources::Load(kFighterPath)->GetComponents<audio::DeathSound>().size(), 1u);
    EXPECT_EQ(engine::Resources::Load(kBossPath)->GetComponents<audio::ArrivalSound>().size(), 1u);
    // The cluster's bullets carry cues of their own besides the one on its root, so each child is
    // checked too.
    for (engine::Transform* bullet :
         engine::Resources::Load(kEnemyClusterPath)->transform()->children()) {
        EXPECT_EQ(bullet->gameObject()->GetComponents<audio::ShotSound>().size(), 1u);
    }
}

}  // namespace
}  // namespace voltwing::content
