/*
 * Builds sounds as float samples and turns them into 16-bit clips at the end. Mix does the work
 * for both renderers: Render stacks layers in a buffer that grows, while RenderLoop places notes
 * in one of fixed length and lets their tails wrap round. Limiting comes last, on the finished
 * sum, so layers may pass full scale on the way. The noise state carries on from call to call, so
 * the order of rendering changes the noise a clip gets.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// The one-pole coefficient for a cutoff: y += a * (x - y).
float OnePole(float cutoff, float rate) {
    // A coefficient of 1 lets the input through unfiltered. The cap at 0.45 of the rate, 9922.5 Hz
    // at 22050, keeps the cutoff below half the rate.
    if (cutoff <= 0) return 1;
    return 1 - std::exp(-kTwoPi * std::min(cutoff, rate * 0.45f) / rate);
}

}  // namespace

const char* WaveName(Wave wave) {
    switch (wave) {
        case Wave::Square:
            return "Square";
        case Wave::Saw:
            return "Saw";
        case Wave::Triangle:
            return "Triangle";
        case Wave::Sine:
            return "Sine";
        case Wave::Noise:
            return "Noise";
    }
    return "Unknown";
}

// Each stage takes its length off t, so the next counts from its own start, and a zero-length
// stage is skipped before its division. With the defaults, t = 0.027 is 0.025 into the 0.05 decay:
// 1 - 0.4 * 0.5 = 0.8.
float Envelope::Level(float t) const {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    t -= attack;
    if (t < decay) return 1 - (1 - sustain) * (t / decay);
    t -= decay;
    if (t < hold) return sustain;
    t -= hold;
    if (t < release) return sustain * (1 - t / release);
    return 0;
}

float NoteFrequency(int32_t midiNote) {
    return 440.0f * std::exp2(static_cast<float>(midiNote - 69) / 12.0f);
}

// A xorshift generator never leaves zero, so a zero seed becomes 1.
Synth::Synth(int32_t sampleRate, uint32_t seed)
    : rate_(sampleRate > 0 ? sampleRate : kDefaultRate), noise_(seed ? seed : 1) {}

float Synth::NextNoise() {
    // xorshift32: cheap, and the same noise on every machine.
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    // The top 24 bits fit a float exactly; dividing by 2^23 and taking 1 off gives -1 up to, but
    // not including, 1.
    return static_cast<float>(noise_ >> 8) / static_cast<float>(1 << 23) - 1.0f;
}

void Synth::Mix(const Tone& tone, std::vector<float>& into, size_t offset, bool wrap) {
    const auto rate = static_cast<float>(rate_);
    const auto start = offset + static_cast<size_t>(std::max(tone.delay, 0.0f) * rate);
    const auto count = static_cast<size_t>(std::max(tone.envelope.length(), 0.0f) * rate);
    if (count == 0) return;
    if (!wrap && into.size() < start + count) into.resize(start + count, 0.0f);
    // Still empty here means wrapping into nothing, where the modulo below would divide by zero.
    if (into.empty()) return;

    float phase = 0;
    // Drawn for every wave, so even a sine layer moves the noise on for later ones.
    float noiseValue = NextNoise();
    float low = 0;
    float highLow = 0;
    const float highCoef = tone.highPass > 0 ? OnePole(tone.highPass, rate) : 0;
    const float dt = 1 / rate;
    for (size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) * dt;
        // Pitch moves in octaves: a slide of -2 has brought 440 Hz down to 220 after half a
        // second.
        const float octaves = tone.slide * t + 0.5f * tone.slideAccel * t * t;
        float hz = tone.frequency * std::exp2(octaves);
        if (tone.jumpAt > 0 && t >= tone.jumpAt) hz *= tone.jumpRatio;
        if (tone.vibratoDepth != 0) {
            hz *= std::exp2(tone.vibratoDepth / 12 * std::sin(kTwoPi * tone.vibratoRate * t));
        }
        if (hz < tone.minFrequency) break;  // slid out of hearing: the classic cut-off
        const float previous = phase;
        // Adding up the current pitch step by step lets it change without a jump in the wave; the
        // next line keeps the phase within one cycle.
        phase += hz * dt;
        phase -= std::floor(phase);

        float s = 0;
        switch (tone.wave) {
            case Wave::Square: {
                const float duty = std::clamp(tone.duty + tone.dutySlide * t, 0.05f, 0.95f);
                s = phase < duty ? 1.0f : -1.0f;
                break;
            }
            case Wave::Saw:
                s = 2 * phase - 1;
                break;
            case Wave::Triangle:
                s = phase < 0.5f ? 4 * phase - 1 : 3 - 4 * phase;
                break;
            case Wave::Sine:
                s = std::sin(kTwoPi * phase);
                break;
            case Wave::Noise:
                // A new value twice a cycle, so the frequency colours the noise.
                if (phase < previous || (previous < 0.5f && phase >= 0.5f))
                    noiseValue = NextNoise();
                s = noiseValue;
                break;
        }
        if (tone.lowPass > 0) {
            // This cutoff can sweep, so its coefficient is worked out per sample; the high-pass
            // one is fixed and computed before the loop.
            const float cutoff = tone.lowPass * std::exp2(tone.lowPassSlide * t);
            low += OnePole(cutoff, rate) * (s - low);
            s = low;
        }
        if (tone.highPass > 0) {
            highLow += highCoef * (s - highLow);
            s -= highLow;
        }
        size_t at = start + i;
        if (at >= into.size()) {
            if (!wrap) break;
            at %= into.size();
        }
        into[at] += s * tone.volume * tone.envelope.Level(t);
    }
}

ClipRef Synth::Render(std::string name, std::span<const Tone> layers) {
    std::vector<float> mix;
    for (const Tone& tone : layers) Mix(tone, mix);
    return ToClip(std::move(name), mix);
}

ClipRef Synth::RenderLoop(std::string name, const MusicPattern& pattern) {
    const float step = pattern.stepSeconds();
    const auto length = static_cast<size_t>(pattern.length() * static_cast<float>(rate_));
    const bool stereo = std::any_of(pattern.tracks.begin(), pattern.tracks.end(),
                                    [](const MusicTrack& t) { return t.pan != 0; });
    std::vector<float> left(length, 0.0f);
    std::vector<float> right(stereo ? length : 0, 0.0f);
    std::vector<float> part(stereo ? length : 0, 0.0f);
    for (const MusicTrack& track : pattern.tracks) {
        if (track.notes.empty()) continue;
        // Mono mixes straight in; stereo mixes each track alone, then pans it.
        std::vector<float>& into = stereo ? part : left;
        // Clears the previous track, which would otherwise be panned again with this one.
        if (stereo) std::fill(part.begin(), part.end(), 0.0f);
        for (int32_t i = 0; i < pattern.steps; ++i) {
            // Shorter tracks repeat: with 8 notes, step 10 plays the note at index 2.
            const int32_t note = track.notes[static_cast<size_t>(i) % track.notes.size()];
            if (note == kRest) continue;
            Tone tone = track.instrument;
            tone.frequency = NoteFrequency(note);
            // The note holds for its gate, then the envelope's own release rings past it.
            tone.envelope.hold =
                std::max(0.0f, step * track.gate - tone.envelope.attack - tone.envelope.decay);
            // Each start is computed from the step number, so rounding does not pile up over the
            // loop.
            Mix(tone, into, static_cast<size_t>(step * static_cast<float>(i * rate_)), true);
        }
        if (!stereo) continue;
        // Equal power, scaled so that the middle keeps the mono level in each ear.
        const float angle = (std::clamp(track.pan, -1.0f, 1.0f) + 1) * kTwoPi / 8;
        const float toLeft = std::numbers::sqrt2_v<float> * std::cos(angle);
        const float toRight = std::numbers::sqrt2_v<float> * std::sin(angle);
        for (size_t i = 0; i < length; ++i) {
            left[i] += toLeft * part[i];
            right[i] += toRight * part[i];
        }
    }
    return stereo ? ToStereoClip(std::move(name), left, right) : ToClip(std::move(name), left);
}

namespace {

// Soft above 0.8 so stacked layers round off instead of clipping hard.
int16_t Limited(float s) {
    const float mag = std::fabs(s);
    // The curve leaves the straight part at 0.8 with the same slope, so there is no kink; an input
    // of 1.0 comes out near 0.952.
    if (mag > 0.8f) s = std::copysign(0.8f + 0.2f * std::tanh((mag - 0.8f) / 0.2f), s);
    return static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

ClipRef Synth::ToClip(std::string name, const std::vector<float>& mix) const {
    std::vector<int16_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) samples[i] = Limited(mix[i]);
    return std::make_shared<AudioClip>(std::move(name), rate_, std::move(samples));
}

ClipRef Synth::ToStereoClip(std::string name, const std::vector<float>& left,
                            const std::vector<float>& right) const {
    // Surplus samples in the longer channel are dropped, so each frame has both ears.
    const size_t frames = std::min(left.size(), right.size());
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        samples[2 * i] = Limited(left[i]);
        samples[2 * i + 1] = Limited(right[i]);
    }
    return std::make_shared<AudioClip>(std::move(name), rate_, std::move(samples), 2);
}

}  // namespace engine
