/*
 * Checks the clips in the fight sound bank and the limits on playing them. The bank test reads the
 * clips without opening a device, while the playback tests open the shared audio engine in
 * loopback and close it after each test. In those, a TestWorld moves time along between calls to
 * PlayFightSound, and the outcome is read from the returned voices and the engine's voice count.
 */
#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/testing/TestWorld.h"
#include "game/audio/FightSounds.h"
#include "tests/support/NamedCase.h"

namespace voltwing::audio {
namespace {

TEST(FightSoundBankTest, EverySoundHasAClipOfAFittingLength) {
    const FightSoundBank& bank = FightSoundBank::Get();
    for (int32_t i = 0; i < kFightSoundCount; ++i) {
        const auto sound = static_cast<FightSound>(i);
        SCOPED_TRACE(FightSoundName(sound));
        const engine::ClipRef& clip = bank.clip(sound);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name(), FightSoundName(sound));
        // One-shots are short so a storm frees its voices; the music is a pattern of bars.
        if (sound == FightSound::Music) {
            EXPECT_GT(clip->length(), 4.0f);
        } else {
            EXPECT_GT(clip->length(), 0.04f);
            EXPECT_LT(clip->length(), 3.0f);
        }
        // Held in 32 bits because the magnitude of the sample -32768 is 32768, one more than an
        // int16_t can hold. A silent clip leaves the peak at 0 and fails.
        int32_t peak = 0;
        for (int16_t s : clip->samples()) peak = std::max(peak, std::abs(int32_t{s}));
        EXPECT_GT(peak, 3000);
    }
}

class FightSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a loopback device the test body is skipped. TearDown still runs, so Close is
        // also called after a failed Open.
        if (!engine::Audio::Get().Open(engine::AudioDeviceKind::Loopback)) GTEST_SKIP();
    }
    void TearDown() override { engine::Audio::Get().Close(); }
};

TEST_F(FightSoundsTest, ARingOfShotsInOneFrameIsHeardOnceAndAgainAfterItsGap) {
    engine::testing::TestWorld tw;
    engine::Audio& audio = engine::Audio::Get();
    int32_t heard = 0;
    // A refused call returns a voice that converts to false, so the sum counts the calls that were
    // really played.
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
            // The remainder runs through the sounds numbered below Music, so the storm never
            // starts the music again and the voice checked at the end is the original one.
            PlayFightSound(static_cast<FightSound>(i % static_cast<int32_t>(FightSound::Music)),
                           {static_cast<float>(i), 0, 5});
        }
        tw.Step();
        ASSERT_LE(engine::Audio::Get().activeVoices(), engine::Audio::Get().voiceLimit());
    }
    EXPECT_TRUE(engine::Audio::Get().IsPlaying(music));
}

}  // namespace
}  // namespace voltwing::audio
