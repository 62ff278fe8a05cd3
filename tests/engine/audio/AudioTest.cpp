/*
 * Checks the mixer, the AudioSource component and the behaviour without a device by listening to
 * what is really mixed. The loopback tests open the one shared Audio instance, play synthetic
 * clips, render a stretch of frames and compare loudness, ear balance or tone energy between
 * situations. Rendering moves playback on, so successive measurements hear successive stretches of
 * a sound. Volume, mute, voice limit and stereo width belong to the shared instance and outlast a
 * test, so the fixture puts them back. Tests that build a TestWorld step it after a scene change,
 * before they listen for the effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/NamedCase.h"
#include "tests/support/SoundMeasure.h"

namespace engine {
namespace {

// The clips and the loopback device share this rate, so the usual 4410 rendered frames cover 0.1 s
// of a clip.
constexpr int32_t kRate = 44100;

// A steady square tone: loud enough to measure, long enough to outlast a render.
ClipRef Tone(float seconds = 1, float hz = 440) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        // The fraction of the current cycle picks the sign: +12000 for the first half, -12000 for
        // the second. The absolute level is therefore the same at every sample, and Listen gives a
        // steady figure wherever its window starts.
        samples[i] = std::fmod(static_cast<float>(i) * hz / kRate, 1.0f) < 0.5f ? 12000 : -12000;
    }
    return std::make_shared<AudioClip>("tone", kRate, std::move(samples));
}

// A pure tone, so a DFT bin can pick it out of a mix.
ClipRef Sine(float seconds, float hz) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        // The phase is counted in turns and in double, so a long clip stays on pitch and its
        // energy stays in the one bin that is measured.
        const double turns = static_cast<double>(i) * hz / kRate;
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * turns));
    }
    return std::make_shared<AudioClip>("sine", kRate, std::move(samples));
}

struct Loudness {
    double left = 0;
    double right = 0;
    double total() const { return left + right; }
};

// Mean absolute level per channel over the next `frames` frames.
Loudness Listen(int32_t frames = 4410) {
    std::span<const float> mix = Audio::Get().Render(frames);
    Loudness l;
    // The mix is interleaved as left, right. Writing the bound as i + 1 < size also copes with the
    // empty span a silent Audio renders: the loop is skipped and both levels stay 0.
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
        l.left += std::fabs(mix[i]);
        l.right += std::fabs(mix[i + 1]);
    }
    // Divides by the frames asked for, not by the samples received, so an empty mix gives 0
    // instead of 0/0. The count must not be zero.
    l.left /= frames;
    l.right /= frames;
    return l;
}

// Opens the loopback device for each test and undoes every setting the tests change. Inside
// namespace engine a plain testing:: means the engine's own test namespace, so GoogleTest's is
// written ::testing.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs, so its calls must
        // also work when the device did not open.
        if (!Audio::Get().Open(AudioDeviceKind::Loopback, kRate)) {
            GTEST_SKIP() << "no loopback device in this OpenAL";
        }
        // TearDown does not touch the listener, so a pose left by an earlier test is replaced
        // here: at the origin, looking along +z.
        Audio::Get().SetListener({}, Quaternion::identity);
    }
    void TearDown() override {
        Audio& audio = Audio::Get();
        audio.Close();
        audio.SetMuted(false);
        audio.SetMasterVolume(1);
        audio.SetVoiceLimit(Audio::kDefaultVoiceLimit);
        audio.SetStereoWidth(1);
    }
    static Voice PlayAt(const ClipRef& clip, Vector3 at, int32_t priority = 0) {
        PlayParams p;
        p.position = at;
        p.priority = priority;
        return Audio::Get().Play(clip, p);
    }
};

TEST_F(AudioTest, NothingPlayingRendersSilence) {
    EXPECT_EQ(Listen().total(), 0);
}

TEST_F(AudioTest, AShotAtTheListenerIsHeardAndAFarOneIsQuieter) {
    ClipRef tone = Tone();
    PlayAt(tone, {0, 0, 1});
    const double near = Listen().total();
    // Without this the near tone, one second long and only 0.1 s played, would still sound in the
    // far measurement.
    Audio::Get().StopAll();
    PlayAt(tone, {0, 0, 120});
    const double far = Listen().total();
    EXPECT_GT(near, 0.01);
    EXPECT_GT(far, 0);
    EXPECT_LT(far, near / 4);
}

// Engine space is left-handed: +x is the listener's right, whichever way the camera faces.
struct PanCase : voltwing::testing::NamedCase {
    Quaternion listener;
    Vector3 source;
    bool right;
};

class AudioPanTest : public AudioTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(AudioPanTest, ASoundOnOneSideIsLouderInThatEar) {
    const PanCase& c = GetParam();
    Audio::Get().SetListener({}, c.listener);
    PlayAt(Tone(), c.source);
    const Loudness l = Listen();
    // The factor 1.5 asks for a clear lean to one ear, so a nearly centred mix fails on either
    // branch.
    if (c.right)
        EXPECT_GT(l.right, l.left * 1.5);
    else
        EXPECT_GT(l.left, l.right * 1.5);
}

// In the third case the listener is turned 90 degrees to the left and faces -x, so its right ear
// points along +z. The source at {0, 0, 5} must then be heard on the right, which fails if the
// listener's rotation is ignored or mirrored.
INSTANTIATE_TEST_SUITE_P(
    Sides, AudioPanTest,
    ::testing::Values(PanCase{{"RightOfAForwardListener"}, Quaternion::identity, {5, 0, 0}, true},
                      PanCase{{"LeftOfAForwardListener"}, Quaternion::identity, {-5, 0, 0}, false},
                      PanCase{{"AheadOfAListenerTurnedLeft"},
                              Quaternion::AngleAxis(-90, Vector3::up),
                              {0, 0, 5},
                              true}),
    voltwing::testing::CaseName());

// A camera sees about 45 degrees to each side. Widened twice, a source a quarter of the way to
// the screen's edge is clearly in one ear; one straight ahead (or above) stays in both.
struct WidthCase : voltwing::testing::NamedCase {
    Vector3 source;
    // Both bounds are the left ear's energy over the right's in dB: positive leans left, negative
    // leans right. A bound of 1e9 or -1e9 leaves that side open.
    double leastLeftDb;
    double mostLeftDb;
};

class AudioStereoWidthTest : public AudioTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(AudioStereoWidthTest, AWidenedSourceIsHeardOnItsOwnSide) {
    const WidthCase& c = GetParam();
    Audio::Get().SetStereoWidth(2);
    PlayAt(Tone(), c.source);
    const double leftDb =
        voltwing::testing::EnergyByEar(Audio::Get().Render(4410)).leftOverRightDb();
    EXPECT_GE(leftDb, c.leastLeftDb);
    EXPECT_LE(leftDb, c.mostLeftDb);
}

// Sine and cosine of 12 degrees. Multiplied by 40 they put a source at about x = 8.3, z = 39.1,
// still 40 units from the listener, so only the direction differs from the StraightAhead case.
constexpr float kSin12 = 0.2079f;
constexpr float kCos12 = 0.9781f;
INSTANTIATE_TEST_SUITE_P(
    Places, AudioStereoWidthTest,
    ::testing::Values(
        WidthCase{{"TwelveDegreesLeft"}, {-40 * kSin12, 0, 40 * kCos12}, 6, 1e9},
        WidthCase{{"TwelveDegreesRight"}, {40 * kSin12, 0, 40 * kCos12}, -1e9, -6},
        WidthCase{{"TwelveDegreesLeftOfStraightBehind"}, {-40 * kSin12, 0, -40 * kCos12}, 6, 1e9},
        WidthCase{{"StraightAhead"}, {0, 0, 40}, -1, 1},
        WidthCase{{"AboveAndAhead"}, {0, 20, 30}, -1, 1}),
    voltwing::testing::CaseName());

// The music on its bus, a loud effect that asks it to give way by `duck`: the music's own tone
// drops by that much while the effect plays and swells back after it.
struct DuckCase : voltwing::testing::NamedCase {
    // The music's gain falls to 1 - duck, so the expected drop is -20 * log10(1 - duck): 0.5 gives
    // 6.02 dB, and 0.75 leaves a quarter of the amplitude, which gives 12.04 dB.
    float duck;
    double dropDb;
};

class AudioDuckTest : public AudioTest, public ::testing::WithParamInterface<DuckCase> {};

TEST_P(AudioDuckTest, TheMusicGivesWayUnderALoudSoundAndComesBackAfterIt) {
    using voltwing::testing::Db;
    using voltwing::testing::ToneEnergy;
    // In 4410 frames the music makes 45 cycles and the 2000 Hz effect 200. With whole cycles the
    // effect adds next to nothing to the music's bin, so the measured change comes from the
    // ducking alone.
    constexpr double kMusicHz = 450;  // whole cycles in a 0.1 s window, as is the effect's
    Audio& audio = Audio::Get();
    PlayParams music;
    music.spatial = false;
    music.loop = true;
    music.bus = AudioBus::Music;
    music.volume = 0.5f;
    audio.Play(Sine(1, kMusicHz), music);
    audio.Update(0.1f);
    const double alone = ToneEnergy(audio.Render(4410), kRate, kMusicHz);

    PlayParams loud;
    loud.position = {0, 0, 1};
    loud.duck = GetParam().duck;
    audio.Play(Sine(0.6f, 2000), loud);
    // Two updates give the duck time to reach its full depth. With the 0.1 s render after them
    // they stay inside the effect's 0.6 s, so the music is measured while the effect still plays.
    audio.Update(0.1f);
    audio.Update(0.1f);
    const double under = ToneEnergy(audio.Render(4410), kRate, kMusicHz);
    // Four seconds of updates outlast the effect and the swell back, so the gain is expected at
    // exactly 1 again.
    for (int32_t i = 0; i < 16; ++i) audio.Update(0.25f);
    const double after = ToneEnergy(audio.Render(4410), kRate, kMusicHz);

    EXPECT_GT(alone, 1);
    EXPECT_NEAR(Db(alone / under), GetParam().dropDb, 1);
    EXPECT_NEAR(Db(alone / after), 0, 0.5);
    EXPECT_FLOAT_EQ(audio.musicDuckGain(), 1);
}

INSTANTIATE_TEST_SUITE_P(Amounts, AudioDuckTest,
                         ::testing::Values(DuckCase{{"NotAtAll"}, 0, 0},
                                           DuckCase{{"ByHalf"}, 0.5f, 6.02},
                                           DuckCase{{"ByThreeQuarters"}, 0.75f, 12.04}),
                         voltwing::testing::CaseName());

TEST_F(AudioTest, AStereoClipPlaysEachChannelToItsOwnEar) {
    // The left channel holds a tone, the right silence.
    std::vector<int16_t> frames(static_cast<size_t>(kRate) * 2);
    const ClipRef tone = Sine(1, 440);
    // Frames are interleaved, so left samples go to the even indices. The odd ones keep the zeros
    // the vector was created with.
    for (size_t i = 0; i < tone->samples().size(); ++i) frames[2 * i] = tone->samples()[i];
    PlayParams flat;
    flat.spatial = false;
    Audio::Get().Play(std::make_shared<AudioClip>("left", kRate, std::move(frames), 2), flat);
    const voltwing::testing::EarEnergy heard =
        voltwing::testing::EnergyByEar(Audio::Get().Render(4410));
    EXPECT_GT(heard.left, 1);
    // 30 dB means the left ear has at least 1000 times the right's energy, so the channels hardly
    // mix.
    EXPECT_GE(heard.leftOverRightDb(), 30);
}

struct GainCase : voltwing::testing::NamedCase {
    bool muted;
    float master;
};

class AudioGainTest : public AudioTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(AudioGainTest, SilencesEverySound) {
    Audio& audio = Audio::Get();
    // Both settings are made before anything plays, so no gain ramp is under way and the output
    // can be compared with exactly 0.
    audio.SetMuted(GetParam().muted);
    audio.SetMasterVolume(GetParam().master);
    ClipRef tone = Tone();
    PlayAt(tone, {0, 0, 1});
    PlayAt(tone, {3, 0, 40});
    PlayParams music;
    music.spatial = false;
    music.loop = true;
    audio.Play(tone, music);
    // Silenced sounds still hold their voices: two placed shots and the music make 3. The silence
    // therefore comes from the gain, not from refused plays.
    EXPECT_EQ(audio.activeVoices(), 3);
    EXPECT_EQ(Listen().total(), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, AudioGainTest,
                         ::testing::Values(GainCase{{"Muted"}, true, 1},
                                           GainCase{{"MasterVolumeZero"}, false, 0}),
                         voltwing::testing::CaseName());

TEST_F(AudioTest, MasterVolumeScalesAndUnmutingRestores) {
    Audio& audio = Audio::Get();
    PlayParams flat;
    flat.spatial = false;
    flat.loop = true;
    audio.Play(Tone(), flat);
    const double full = Listen().total();
    // The mixer ramps gain changes over a few milliseconds instead of clicking: let it settle.
    auto settled = [] {
        Listen(2048);
        return Listen().total();
    };
    audio.SetMasterVolume(0.5f);
    EXPECT_NEAR(settled(), full / 2, full * 0.05);
    audio.SetMuted(true);
    EXPECT_EQ(settled(), 0);
    audio.SetMuted(false);
    // Unmuting returns to half, not to full, because the master volume of 0.5 set earlier is still
    // in force.
    EXPECT_NEAR(settled(), full / 2, full * 0.05);
}

TEST_F(AudioTest, AStormOfOneShotsNeverHoldsMoreVoicesThanTheLimit) {
    testing::TestWorld tw;
    Audio& audio = Audio::Get();
    audio.SetVoiceLimit(16);
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<Camera>();
    // Music on the highest priority must survive the storm.
    PlayParams music;
    music.spatial = false;
    music.loop = true;
    music.priority = 100;
    const Voice musicVoice = audio.Play(Tone(), music);

    ClipRef shot = Tone(0.3f, 880);
    int32_t played = 0;
    int32_t most = 0;
    for (int32_t frame = 0; frame < 60; ++frame) {
        // Nine shots a frame reach 500 in the 56th frame. Each lasts 0.3 s, about 18 frames, so
        // roughly 160 would overlap if nothing limited them. Every play must still succeed, which
        // means taking over a held voice.
        for (int32_t i = 0; i < 9 && played < 500; ++i, ++played) {
            EXPECT_TRUE(AudioSource::PlayClipAtPoint(shot, {float(i), 0, 10}, 1, 1));
            most = std::max(most, audio.activeVoices());
        }
        tw.Step();  // the frame also mixes 1/60 s on the loopback device
        most = std::max(most, audio.activeVoices());
    }
    EXPECT_EQ(played, 500);
    EXPECT_EQ(most, 16);
    EXPECT_TRUE(audio.IsPlaying(musicVoice));
    // A lower priority than every held voice is refused rather than stealing.
    for (int32_t i = 0; i < 16; ++i) PlayAt(shot, {}, 5);
    EXPECT_FALSE(PlayAt(shot, {}, 4));
}

TEST_F(AudioTest, AStolenVoiceHandleNoLongerControlsTheNewSound) {
    Audio& audio = Audio::Get();
    // With a single voice, the second play can only succeed by taking the first one's.
    audio.SetVoiceLimit(1);
    const Voice first = PlayAt(Tone(), {0, 0, 1});
    const Voice second = PlayAt(Tone(), {0, 0, 1});
    ASSERT_TRUE(second);
    EXPECT_FALSE(audio.IsPlaying(first));
    audio.Stop(first);  // stale: must not stop the thief
    EXPECT_TRUE(audio.IsPlaying(second));
}

TEST_F(AudioTest, AOneShotEndsAndFreesItsVoice) {
    Audio& audio = Audio::Get();
    const Voice v = PlayAt(Tone(0.05f), {0, 0, 1});
    // Renders 0.1 s, twice the clip's length. No Update is called, so rendering alone must be
    // enough for the voice to be given back.
    Listen(kRate / 10);
    EXPECT_FALSE(audio.IsPlaying(v));
    EXPECT_EQ(audio.activeVoices(), 0);
}

TEST_F(AudioTest, AListenerOnTheMainCameraHearsAFollowedSourceFade) {
    testing::TestWorld tw;
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<Camera>();
    GameObject* engine = GameObject::Create("Engine");
    auto* source = engine->AddComponent<AudioSource>();
    source->clip = Tone();
    source->loop = true;
    source->Play();
    tw.Step();
    const double close = Listen().total();
    engine->transform()->SetPosition({0, 0, 150});
    // The source's new position reaches its playing voice during the step; the sound itself is not
    // restarted.
    tw.Step();
    const double away = Listen().total();
    EXPECT_LT(away, close / 4);
    engine->SetActive(false);  // disabling stops it
    tw.Step();
    EXPECT_EQ(Listen().total(), 0);
}

TEST_F(AudioTest, ALostDeviceLeavesTheGameRunningSilentlyWithOneLogLine) {
    testing::TestWorld tw;
    Audio& audio = Audio::Get();
    PlayAt(Tone(), {});
    audio.SimulateDeviceLoss();
    // The second loss must add no further line to the log, which is counted below.
    audio.SimulateDeviceLoss();
    EXPECT_TRUE(audio.silent());
    EXPECT_FALSE(PlayAt(Tone(), {}));
    EXPECT_TRUE(Listen(100).total() == 0);
    tw.Step(3);
    size_t lines = 0;
    for (const auto& line : tw.log().Lines())
        lines += line.text.find("audio:") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

// A plain TEST without the fixture, so it needs no loopback device and is never skipped for lack
// of one.
TEST(AudioSilentTest, WithoutADeviceEveryCallIsHarmless) {
    Audio& audio = Audio::Get();
    audio.Open(AudioDeviceKind::None);
    EXPECT_TRUE(audio.silent());
    EXPECT_FALSE(audio.Play(Tone(0.01f), {}));
    audio.SetListener({1, 2, 3}, Quaternion::identity);
    audio.Update(0.1f);
    EXPECT_TRUE(audio.Render(10).empty());
    EXPECT_EQ(audio.activeVoices(), 0);
}

}  // namespace
}  // namespace engine
