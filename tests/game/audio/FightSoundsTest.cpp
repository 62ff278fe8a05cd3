/*
 * Checks the fight's sounds in three ways: the clips themselves, how many play requests are
 * granted, and what the mix contains. FightSoundsTest opens a loopback device before a test and
 * closes it after, and a machine that cannot open one skips the test. The mix tests go through
 * Rendered, which reopens the device, starts the given sounds, lets some time pass and hands back
 * the samples. Those samples are reduced to energies and compared as ratios in decibels, so the
 * limits hold for relative loudness and not for exact sample values.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/testing/TestWorld.h"
#include "game/audio/FightSounds.h"
#include "tests/support/NamedCase.h"
#include "tests/support/SoundMeasure.h"

namespace voltwing::audio {
namespace {

TEST(FightSoundBankTest, EverySoundHasAClipOfAFittingLength) {
    const FightSoundBank& bank = FightSoundBank::Get();
    for (int32_t i = 0; i < kFightSoundCount; ++i) {
        const auto sound = static_cast<FightSound>(i);
        SCOPED_TRACE(FightSoundName(sound));
        const engine::ClipRef& clip = bank.clip(sound);
        // A null clip ends the test here, because the checks below dereference it.
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name(), FightSoundName(sound));
        // One-shots are short so a storm frees its voices; the music is a pattern of bars.
        if (sound == FightSound::Music) {
            EXPECT_GT(clip->length(), 4.0f);
        } else {
            EXPECT_GT(clip->length(), 0.04f);
            EXPECT_LT(clip->length(), 3.0f);
        }
        // Each sample is widened to 32 bits first, so -32768 becomes 32768 and both arguments of
        // max have one type. A peak of 3000 is about 9% of full scale, which rules out a silent or
        // nearly silent clip.
        int32_t peak = 0;
        for (int16_t s : clip->samples()) peak = std::max(peak, std::abs(int32_t{s}));
        EXPECT_GT(peak, 3000);
    }
}

class FightSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so Close is
        // also called after an Open that failed.
        if (!engine::Audio::Get().Open(engine::AudioDeviceKind::Loopback)) GTEST_SKIP();
    }
    void TearDown() override { engine::Audio::Get().Close(); }
};

TEST_F(FightSoundsTest, ARingOfShotsInOneFrameIsHeardOnceAndAgainAfterItsGap) {
    engine::testing::TestWorld tw;
    engine::Audio& audio = engine::Audio::Get();
    int32_t heard = 0;
    // No frame is stepped inside the loop, so all twenty requests fall in one frame and only one
    // may return a voice that converts to true.
    for (int32_t i = 0; i < 20; ++i)
        heard += static_cast<bool>(PlayFightSound(FightSound::BossRing));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(audio.activeVoices(), 1);
    tw.StepSeconds(0.2f);
    EXPECT_TRUE(PlayFightSound(FightSound::BossRing));
}

TEST_F(FightSoundsTest, TheMusicKeepsItsVoiceThroughAStormOfShots) {
    engine::testing::TestWorld tw;
    const engine::Voice music = PlayFightSound(FightSound::Music);
    for (int32_t frame = 0; frame < 60; ++frame) {
        for (int32_t i = 0; i < 40; ++i) {
            // The modulo picks only sounds numbered below Music, so the storm never asks for the
            // music again and the voice checked at the end is the first one. The x position runs
            // from 0 to 39.
            PlayFightSound(static_cast<FightSound>(i % static_cast<int32_t>(FightSound::Music)),
                           {static_cast<float>(i), 0, 5});
        }
        tw.Step();
        ASSERT_LE(engine::Audio::Get().activeVoices(), engine::Audio::Get().voiceLimit());
    }
    EXPECT_TRUE(engine::Audio::Get().IsPlaying(music));
}

using Placed = std::pair<FightSound, engine::Vector3>;

// `seconds` of the sounds started together on a freshly opened device (no ducking left over),
// after `lead` seconds of frames in which the music's ducking settles. The listener is at the
// origin facing +z; the fighter flies about 18 ahead of the camera and the enemies 40 to 100.
std::vector<float> Rendered(std::initializer_list<Placed> sounds, float lead, float seconds) {
    engine::Audio& audio = engine::Audio::Get();
    audio.Open(engine::AudioDeviceKind::Loopback);
    for (const auto& [sound, at] : sounds) {
        // Starts the clips on the device itself and not through PlayFightSound; no TestWorld is
        // needed, and time moves only by the Update calls below.
        audio.Play(FightSoundBank::Get().clip(sound), FightSoundParams(sound, at));
    }
    for (float t = 0; t < lead; t += 1.0f / 60) audio.Update(1.0f / 60);
    const std::span<const float> mix =
        audio.Render(static_cast<int32_t>(seconds * static_cast<float>(audio.sampleRate())));
    // The span only views the samples; the copy lets a caller keep several mixes while later calls
    // reopen the device.
    return {mix.begin(), mix.end()};
}

double Energy(const std::vector<float>& mix) {
    return testing::EnergyByEar(mix).total();
}

constexpr engine::Vector3 kAtTheFighter{0, 0, 18};
constexpr engine::Vector3 kAtAnEnemy{0, 0, 60};

TEST_F(FightSoundsTest, AnExplosionOutweighsAShotAndTheMusicInTheBassAndTheBossDeathOutweighsIt) {
    using testing::Db;
    const int32_t rate = engine::Audio::Get().sampleRate();
    auto bass = [rate](std::initializer_list<Placed> sounds) {
        // Each sound is rendered alone from its start, with no lead, over the same half second, so
        // the energies can be compared directly.
        return testing::LowBandEnergy(Rendered(sounds, 0, 0.5f), rate, 200);
    };
    const double shot = bass({{FightSound::FighterShot, kAtTheFighter}});
    const double music = bass({{FightSound::Music, {}}});
    const double explosion = bass({{FightSound::Explosion, kAtAnEnemy}});
    const double bossDeath = bass({{FightSound::BossDeath, {0, 0, 80}}});
    EXPECT_GT(Db(explosion / shot), 20);
    EXPECT_GT(Db(explosion / music), 3)
        << "an enemy's explosion must be heard over the music's bass";
    EXPECT_GT(bossDeath, explosion);
}

// What the music is heard at under a sound: the mix with the sound less the sound alone.
struct UnderCase : testing::NamedCase {
    FightSound sound;
    engine::Vector3 at;
    // A positive drop means that the music got quieter. The range for a shot, -0.5 to 0.5,
    // straddles zero because a shot should leave the music as it was.
    double leastDropDb;
    double mostDropDb;
};

class FightSoundsDuckTest : public FightSoundsTest,
                            public ::testing::WithParamInterface<UnderCase> {};

TEST_P(FightSoundsDuckTest, TheMusicDropsUnderTheFightsLoudSoundsButNotUnderItsShots) {
    const UnderCase& c = GetParam();
    const std::vector<float> music = Rendered({{FightSound::Music, {}}}, 0.1f, 0.3f);
    std::vector<float> under = Rendered({{FightSound::Music, {}}, {c.sound, c.at}}, 0.1f, 0.3f);
    const std::vector<float> sound = Rendered({{c.sound, c.at}}, 0.1f, 0.3f);
    ASSERT_EQ(under.size(), sound.size());
    // The three renders share one lead and length, so equal indices are equal moments. Taking the
    // lone sound away from the mix leaves the music as it was played under it; with a quarter of
    // the energy left, the ratio below is 4 and the drop is positive.
    for (size_t i = 0; i < under.size(); ++i) under[i] -= sound[i];
    const double dropDb = testing::Db(Energy(music) / Energy(under));
    EXPECT_GE(dropDb, c.leastDropDb);
    EXPECT_LE(dropDb, c.mostDropDb);
}

// The ranges 4 to 8 and 10 to 16 do not meet, so the boss's death has to push the music down
// further than an explosion or the beam does.
INSTANTIATE_TEST_SUITE_P(
    Sounds, FightSoundsDuckTest,
    ::testing::Values(UnderCase{{"AnExplosion"}, FightSound::Explosion, kAtAnEnemy, 4, 8},
                      UnderCase{{"TheBeamFiring"}, FightSound::BeamRelease, kAtTheFighter, 4, 8},
                      UnderCase{{"TheBossDying"}, FightSound::BossDeath, {0, 0, 80}, 10, 16},
                      UnderCase{{"AShot"}, FightSound::FighterShot, kAtTheFighter, -0.5, 0.5}),
    testing::CaseName());

}  // namespace
}  // namespace voltwing::audio
