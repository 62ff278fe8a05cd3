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
#include "engine/testing/TestWorld.h"
#include "game/audio/FightSounds.h"
#include "game/audio/SoundCues.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"

namespace voltwing::content {
namespace {

using audio::FightSound;
using audio::FightSoundsHeard;

// Counts sounds as differences from a baseline, because the counters carry on from one test to the
// next within the process. If a sound stood at 7 in SetUp and stands at 8 now, it was heard once
// in this test.
class FightSoundsInTheScene : public ::testing::Test {
protected:
    void SetUp() override {
        // Where the loopback device cannot be opened the test is skipped, not failed; TearDown
        // still runs after a skip.
        if (!engine::Audio::Get().Open(engine::AudioDeviceKind::Loopback)) GTEST_SKIP();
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
        // Both the maximum and the current health are raised to 1073741824, far more than the
        // enemies' shots can take away during a test, so the fight cannot end early.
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

    // The shot is fired by a direct call and counted with no step in between, so the sound must
    // start within the call itself.
    fighter->CreateBullet();
    EXPECT_EQ(HeardSinceStart(FightSound::FighterShot), 1);
    // The enemies fire back once they are in reach.
    for (int32_t frame = 0; frame < 60 * 30 && HeardSinceStart(FightSound::EnemyShot) == 0;
         ++frame) {
        tw.Step();
    }
    EXPECT_GT(HeardSinceStart(FightSound::EnemyShot), 0);

    EnermyManager* enemies = EnermyManager::Instance();
    ASSERT_FALSE(enemies->enermies.empty());
    // A hit of 1048576 is meant to kill at one blow, and the two steps that follow let the death
    // play out before its explosion is counted.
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
    // Far enough in the past that a landing on the very first frame counts: 0 minus -100 is 100,
    // well over the gap of 3.
    int32_t lastHeardFrame = -100;
    for (int32_t frame = 0; frame < 60 * 60 && landed < 3; ++frame) {
        const int32_t hpBefore = fighter->curHp;
        const int64_t hitsBefore = HeardSinceStart(FightSound::Hit);
        tw.Step();
        const bool heard = HeardSinceStart(FightSound::Hit) > hitsBefore;
        if (fighter->curHp < hpBefore) {
            // After a hit heard on frame 40, a landing on frame 42 is passed over, since its sound
            // may be held back, while one on frame 43 must be heard. Skipping also leaves the last
            // heard frame as it was, so the gap is measured from the last landing that counted.
            if (frame - lastHeardFrame < 3) continue;
            ++landed;
            EXPECT_TRUE(heard) << "landing " << landed << " on frame " << frame;
        } else {
            // The opposite check: on a frame where the fighter loses no health, no hit may be
            // heard.
            EXPECT_FALSE(heard) << "a hit heard on frame " << frame
                                << " where nothing struck the fighter";
        }
        if (heard) lastHeardFrame = frame;
    }
    // Fewer than three means the limit of 3600 frames ran out first, and the checks above were
    // hardly exercised.
    EXPECT_EQ(landed, 3) << "the enemies' shots should reach a fighter that does not dodge";
}

TEST_F(FightSoundsInTheScene, TheBossIsHeardArrivingOnceAtItsLevel) {
    engine::testing::TestWorld tw;
    ASSERT_NE(StartFight(tw), nullptr);
    EnermyManager* enemies = EnermyManager::Instance();
    // Strikes the first enemy in the list once per frame to run quickly through the levels, and
    // stops as soon as level 5 is built or 36000 frames have passed.
    for (int32_t frame = 0; enemies->GetLevel() < 5 && frame < 60 * 600; ++frame) {
        // Checked before every step, so an arrival sound during levels 1 to 4 fails with the level
        // at which it was heard.
        EXPECT_EQ(HeardSinceStart(FightSound::BossArrival), 0) << "level " << enemies->GetLevel();
        if (!enemies->enermies.empty()) {
            if (auto* e = enemies->enermies.front()->GetComponent<Enermy>()) e->BeHit(1 << 20);
        }
        tw.Step();
    }
    ASSERT_EQ(enemies->GetLevel(), 5);
    // Two more seconds give the arrival time to be heard, and would also reveal a repeat, since
    // the count must be exactly 1.
    tw.StepSeconds(2);
    EXPECT_EQ(HeardSinceStart(FightSound::BossArrival), 1);
}

// The cues hang on the templates that Resources hands out, and these outlast a scene. The scene is
// therefore loaded twice in a row: if the second build added its cues without looking for existing
// ones, each template would carry two and every sound would be started twice.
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
    // The cluster's own template was checked above; each bullet below it carries a cue of its own
    // and could be doubled separately.
    for (engine::Transform* bullet :
         engine::Resources::Load(kEnemyClusterPath)->transform()->children()) {
        EXPECT_EQ(bullet->gameObject()->GetComponents<audio::ShotSound>().size(), 1u);
    }
}

}  // namespace
}  // namespace voltwing::content
