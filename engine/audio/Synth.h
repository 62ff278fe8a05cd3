#pragma once
// A small arcade sound generator: square, saw, triangle, sine and noise oscillators with an
// envelope, pitch slides, vibrato, a pitch jump and swept filters, plus a step sequencer for
// looping music. Clips are rendered once (at start) and then only played.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

enum class Wave : int32_t { Square = 0, Saw = 1, Triangle = 2, Sine = 3, Noise = 4 };
const char* WaveName(Wave wave);

// Attack, decay to the sustain level, hold it, release: seconds, levels 0..1.
struct Envelope {
    float attack = 0.002f;
    float decay = 0.05f;
    float sustain = 0.6f;
    float hold = 0.05f;
    float release = 0.08f;

    float length() const { return attack + decay + hold + release; }
    float Level(float t) const;  // 0 outside the envelope
};

// One synthesised layer of a sound.
struct Tone {
    Wave wave = Wave::Square;
    float frequency = 440;  // Hz at the start; for noise, how often the value changes (x2)
    float slide = 0;        // octaves per second (negative falls)
    float slideAccel = 0;   // octaves per second, per second
    float minFrequency = 20;
    float duty = 0.5f;       // square only: the high part of a cycle, 0.05..0.95
    float dutySlide = 0;     // per second
    float vibratoDepth = 0;  // semitones
    float vibratoRate = 0;   // Hz
    float jumpAt = 0;        // seconds; 0 keeps the pitch (the classic pick-up "bling")
    float jumpRatio = 1;     // frequency multiplier from jumpAt on
    float lowPass = 0;       // cutoff Hz; 0 leaves the sound open
    float lowPassSlide = 0;  // octaves per second
    float highPass = 0;      // cutoff Hz; 0 keeps the lows
    float volume = 0.5f;
    float delay = 0;  // seconds of silence before the layer starts
    Envelope envelope;

    float length() const { return delay + envelope.length(); }
};

// A looping pattern: each track plays its instrument on the steps that hold a note.
struct MusicTrack {
    Tone instrument;             // its frequency is replaced by each note's
    std::vector<int32_t> notes;  // MIDI note numbers per step; kRest for silence
    float gate = 0.8f;           // fraction of a step the note holds before releasing
    float pan = 0;               // -1 left .. 1 right; a centred track is as loud in each ear
};

struct MusicPattern {
    float bpm = 140;
    int32_t stepsPerBeat = 4;
    int32_t steps = 32;  // tracks shorter than this repeat
    std::vector<MusicTrack> tracks;

    float stepSeconds() const { return 60.0f / (bpm * static_cast<float>(stepsPerBeat)); }
    float length() const { return stepSeconds() * static_cast<float>(steps); }
};

inline constexpr int32_t kRest = -1;
float NoteFrequency(int32_t midiNote);  // 69 is A 440

class Synth {
public:
    static constexpr int32_t kDefaultRate = 22050;

    // The noise seed is the synthesiser's own: rendering never draws from the gameplay generator.
    explicit Synth(int32_t sampleRate = kDefaultRate, uint32_t seed = 0x1234567u);

    int32_t sampleRate() const noexcept { return rate_; }

    // Mixes the tone into `into` (float samples), starting `offset` samples in; grows it to fit.
    // With `wrap`, samples past the end fold back to the start (seamless loops).
    void Mix(const Tone& tone, std::vector<float>& into, size_t offset = 0, bool wrap = false);

    // Renders layers mixed together into a clip.
    ClipRef Render(std::string name, std::span<const Tone> layers);
    // Renders one pass of the pattern as a clip that loops without a seam: stereo when a track
    // is panned, else mono.
    ClipRef RenderLoop(std::string name, const MusicPattern& pattern);

    // Float samples to 16-bit, limited so loud mixes do not wrap around.
    ClipRef ToClip(std::string name, const std::vector<float>& mix) const;
    // Two channels of the same length to one interleaved stereo clip, limited the same way.
    ClipRef ToStereoClip(std::string name, const std::vector<float>& left,
                         const std::vector<float>& right) const;

private:
    float NextNoise();

    int32_t rate_;
    uint32_t noise_;
};

}  // namespace engine
