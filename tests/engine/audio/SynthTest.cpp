/*
 * Renders tones, loops and clips with Synth and checks measurable traits of the samples, such as
 * length, mean level, roughness and channel balance, instead of comparing them with stored audio.
 * Mix turns a Tone into float samples, RenderLoop turns a MusicPattern into a clip, and ToClip
 * converts floats to 16-bit samples. Where two sounds are compared, one is usually a copy of the
 * other with a single setting changed, so the difference can be put down to that setting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/Synth.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

constexpr int32_t kRate = 22050;

double MeanLevel(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += std::fabs(v);
    return s.empty() ? 0 : sum / static_cast<double>(s.size());
}

// How much the signal moves between neighbouring samples: high for bright sounds.
double Roughness(const std::vector<float>& s) {
    double sum = 0;
    for (size_t i = 1; i < s.size(); ++i) sum += std::fabs(s[i] - s[i - 1]);
    return sum / static_cast<double>(s.size());
}

struct WaveCase : voltwing::testing::NamedCase {
    Wave wave;
};

class SynthWaveTest : public ::testing::TestWithParam<WaveCase> {};

TEST_P(SynthWaveTest, RendersAnAudibleBoundedSoundOfTheEnvelopesLength) {
    Synth synth(kRate);
    Tone t;
    t.wave = GetParam().wave;
    t.frequency = 440;
    t.volume = 1;
    t.envelope = Envelope{0.01f, 0.05f, 0.5f, 0.1f, 0.1f};
    std::vector<float> out;
    synth.Mix(t, out);
    EXPECT_EQ(out.size(), static_cast<size_t>(t.envelope.length() * kRate));
    EXPECT_GT(MeanLevel(out), 0.05);
    for (float v : out) ASSERT_LE(std::fabs(v), 1.0f);
    // The last sample must be close to zero, or the sound would end with a click.
    EXPECT_LT(std::fabs(out.back()), 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Waves, SynthWaveTest,
                         ::testing::Values(WaveCase{{"Square"}, Wave::Square},
                                           WaveCase{{"Saw"}, Wave::Saw},
                                           WaveCase{{"Triangle"}, Wave::Triangle},
                                           WaveCase{{"Sine"}, Wave::Sine},
                                           WaveCase{{"Noise"}, Wave::Noise}),
                         voltwing::testing::CaseName());

TEST(SynthTest, AFallingSlideStopsOnceItPassesTheLowestPitch) {
    Synth synth(kRate);
    Tone t;
    t.frequency = 800;
    // The slide counts octaves per second, so -8 halves the pitch eight times a second.
    t.slide = -8;  // 800 Hz to below 20 Hz in about 0.67 s
    t.envelope = Envelope{0.001f, 0.01f, 1, 2, 0.01f};
    std::vector<float> out;
    synth.Mix(t, out);
    // From 800 to 20 Hz is log2(40), about 5.32 octaves. At 8 octaves a second that takes 0.665 s,
    // or some 14670 samples. The checks keep 200 samples, about 9 ms, away from this point on both
    // sides, and the envelope has to last well beyond it.
    const size_t cut = static_cast<size_t>(std::log2(800.0f / 20.0f) / 8 * kRate);
    EXPECT_GT(MeanLevel({out.begin(), out.begin() + cut - 200}), 0.1);
    EXPECT_EQ(MeanLevel({out.begin() + cut + 200, out.end()}), 0);
}

TEST(SynthTest, ALowPassDullsAndAHighPassThinsTheSound) {
    Synth synth(kRate);
    Tone open;
    open.wave = Wave::Noise;
    open.frequency = 10000;
    open.envelope = Envelope{0.001f, 0.01f, 1, 0.3f, 0.01f};
    Tone dull = open;
    dull.lowPass = 500;
    std::vector<float> a, b;
    synth.Mix(open, a);
    synth.Mix(dull, b);
    EXPECT_LT(Roughness(b), Roughness(a) / 3);

    Tone bass;
    bass.wave = Wave::Square;
    bass.frequency = 60;
    bass.envelope = open.envelope;
    Tone thin = bass;
    thin.highPass = 2000;
    std::vector<float> c, d;
    synth.Mix(bass, c);
    synth.Mix(thin, d);
    // The fundamental at 60 Hz lies far below the 2000 Hz cutoff, so only the square's weak upper
    // harmonics are left.
    EXPECT_LT(MeanLevel(d), MeanLevel(c) / 3);
}

TEST(SynthTest, TheSameSeedRendersTheSameNoise) {
    Tone t;
    t.wave = Wave::Noise;
    t.frequency = 5000;
    // Each render gets a fresh Synth, so only the seed can make the results differ.
    Synth one(kRate, 7), two(kRate, 7), other(kRate, 8);
    std::vector<float> a, b, c;
    one.Mix(t, a);
    two.Mix(t, b);
    other.Mix(t, c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// A loop of one steady note per step, its track panned by `pan`.
struct PanCase : voltwing::testing::NamedCase {
    float pan;
    // A centred track is expected to give a mono clip. The test returns before it reads the dB
    // bounds in that case, so their zeros are placeholders.
    int32_t channels;
    double leastLeftDb;
    double mostLeftDb;
};

class SynthPanTest : public ::testing::TestWithParam<PanCase> {};

TEST_P(SynthPanTest, APannedTrackIsLouderOnItsSideAndAnUnpannedLoopStaysMono) {
    const PanCase& c = GetParam();
    MusicPattern p;
    p.steps = 8;
    MusicTrack drone;
    drone.instrument.wave = Wave::Sine;
    drone.instrument.volume = 0.5f;
    drone.notes = {69};
    drone.gate = 1;
    drone.pan = c.pan;
    p.tracks = {drone};
    ClipRef clip = Synth(kRate).RenderLoop("drone", p);
    ASSERT_EQ(clip->channels(), c.channels);
    EXPECT_NEAR(clip->length(), p.length(), 1.0f / kRate);
    if (c.channels == 1) return;
    double left = 0;
    double right = 0;
    for (size_t i = 0; i + 1 < clip->samples().size(); i += 2) {
        left += std::pow(clip->samples()[i], 2);
        right += std::pow(clip->samples()[i + 1], 2);
    }
    // The added 1 keeps the ratio finite when an ear is fully silent, as it may be for FullRight,
    // and is tiny beside the energy of real samples. Bounds of 6 and 9 dB mean an energy ratio of
    // about 4 to 8.
    const double leftDb = 10 * std::log10((left + 1) / (right + 1));
    EXPECT_GE(leftDb, c.leastLeftDb);
    EXPECT_LE(leftDb, c.mostLeftDb);
}

INSTANTIATE_TEST_SUITE_P(Pans, SynthPanTest,
                         ::testing::Values(PanCase{{"Centred"}, 0, 1, 0, 0},
                                           PanCase{{"HalfLeft"}, -0.5f, 2, 6, 9},
                                           PanCase{{"FullRight"}, 1, 2, -1e9, -40}),
                         voltwing::testing::CaseName());

TEST(SynthTest, ALoopIsOnePassLongAndItsLastNoteRingsIntoItsStart) {
    MusicPattern p;
    p.bpm = 120;
    p.stepsPerBeat = 4;
    p.steps = 8;
    MusicTrack late;
    late.instrument.envelope = Envelope{0.001f, 0.01f, 0.8f, 0, 0.2f};  // rings past its step
    // At 120 beats a minute and 4 steps a beat, a step lasts 0.125 s and the loop 1 s. The only
    // note starts at 0.875 s, so anything heard at the start is its tail wrapped round.
    late.notes = {kRest, kRest, kRest, kRest, kRest, kRest, kRest, 69};
    p.tracks = {late};
    Synth synth(kRate);
    ClipRef clip = synth.RenderLoop("loop", p);
    ASSERT_EQ(clip->samples().size(), static_cast<size_t>(p.length() * kRate));
    // Without wrapping, the release would be cut off at the end and the start would be silent.
    int32_t loudStart = 0;
    for (size_t i = 0; i < 500; ++i)
        loudStart = std::max(loudStart, std::abs(int32_t{clip->samples()[i]}));
    EXPECT_GT(loudStart, 1000);
}

TEST(SynthTest, LoudMixesRoundOffInsteadOfWrappingAround) {
    Synth synth(kRate);
    // Scaled plainly to 16 bits, 1.5 would be 49152 and wrap to -16384. Here 0.5 must come through
    // unchanged as 16384, while 0.9 may be bent a little but has to stay below 1.5, so louder
    // input remains louder.
    ClipRef clip = synth.ToClip("loud", {0.5f, 1.5f, -3.0f, 0.9f});
    const auto& s = clip->samples();
    EXPECT_EQ(s[0], 16384);
    EXPECT_GT(s[1], 30000);
    EXPECT_LT(s[2], -30000);
    EXPECT_GT(s[3], 26000);
    EXPECT_LT(s[3], s[1]);
}

}  // namespace
}  // namespace engine
