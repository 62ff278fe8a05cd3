#include "game/audio/FightSounds.h"

#include <initializer_list>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace voltwing::audio {
namespace {

using engine::Envelope;
using engine::Tone;
using engine::Wave;

struct Cue {
    float volume;
    int32_t priority;
    float minGap;  // seconds between two plays of the same sound
    bool spatial;
    bool loop;
    // World units heard at full volume: the camera sits about 18 behind the fighter and the
    // enemies fight 40 to 100 ahead of it, so what matters is heard at their distance too.
    float reach;
    float duck;  // how far the music gives way while it sounds
};

// Index by FightSound. Music and the jingles outrank everything the fight fires.
constexpr std::array<Cue, kFightSoundCount> kCues{{
    {0.3f, 15, 0.05f, true, false, 20, 0},      // FighterShot
    {0.35f, 10, 0.06f, true, false, 30, 0},     // EnemyShot
    {0.45f, 20, 0.04f, true, false, 30, 0},     // Hit
    {0.75f, 60, 0.08f, true, false, 45, 0.5f},  // Explosion
    {0.4f, 30, 0.15f, true, false, 30, 0},      // BossRing: a storm of them must not pump
    {0.45f, 50, 0.3f, true, false, 20, 0},      // BeamCharge: held for seconds
    {0.75f, 55, 0.2f, true, false, 30, 0.5f},   // BeamRelease
    {0.55f, 40, 0.1f, true, false, 20, 0.2f},   // MissileLaunch
    {0.6f, 45, 0.1f, false, false, 6, 0.25f},   // PropPickup
    {0.8f, 90, 0.5f, false, false, 6, 0.4f},    // LevelStart
    {0.9f, 90, 0.5f, false, false, 6, 0},       // Ending: the music has stopped
    {0.3f, 100, 0.0f, false, true, 6, 0},       // Music
    {0.75f, 85, 1.0f, false, false, 6, 0.5f},   // BossArrival
    {0.9f, 95, 1.0f, true, false, 200, 0.8f},   // BossDeath
}};

Envelope Env(float attack, float decay, float sustain, float hold, float release) {
    return Envelope{attack, decay, sustain, hold, release};
}

// A short rising arpeggio of square notes.
std::vector<Tone> Jingle(std::initializer_list<int32_t> notes, float step, float duty) {
    // Each note becomes two tones that start together: a square at the note's pitch and a quieter
    // triangle an octave below. Note k is delayed by k times step, so six notes at a step of 0.09
    // start between 0 and 0.45 seconds.
    std::vector<Tone> tones;
    float at = 0;
    for (int32_t note : notes) {
        Tone t;
        t.wave = Wave::Square;
        t.duty = duty;
        t.frequency = engine::NoteFrequency(note);
        t.volume = 0.35f;
        t.delay = at;
        // The hold grows with the step, so a slower jingle also gets longer notes: 0.063 for a
        // step of 0.09, 0.112 for 0.16.
        t.envelope = Env(0.005f, 0.04f, 0.6f, step * 0.7f, 0.12f);
        tones.push_back(t);
        Tone octave = t;
        octave.wave = Wave::Triangle;
        octave.frequency *= 0.5f;
        octave.volume = 0.3f;
        tones.push_back(octave);
        at += step;
    }
    return tones;
}

// The tone delayed and played at another volume (a thump under a jingle, a blast in a chain).
Tone Later(Tone tone, float delay, float volume) {
    tone.delay = delay;
    tone.volume = volume;
    return tone;
}

// The layers of one sound, mixed together into its clip.
struct SoundLayers {
    FightSound sound;
    std::vector<Tone> layers;
};

// The first layers followed by more.
std::vector<Tone> Joined(std::vector<Tone> first, std::initializer_list<Tone> more) {
    first.insert(first.end(), more);
    return first;
}

// Every sound but the music, in the order they are rendered: the synthesiser's noise runs on from
// one clip to the next, so the order is part of each sound. Laid out by hand, a tone or two a line.
// clang-format off
std::vector<SoundLayers> OneShots() {
    // A crack, a rushing body and a deep thump: the thump is what gives a kill its weight under
    // the music's own bass. The boss's fall, the beam and the ending reuse them.
    const Tone blast{.wave = Wave::Noise, .frequency = 1800, .slide = -1.5f, .minFrequency = 40,
                     .lowPass = 2400, .lowPassSlide = -1.8f, .volume = 0.6f,
                     .envelope = Env(0.002f, 0.12f, 0.45f, 0.15f, 0.45f)};
    const Tone body{.wave = Wave::Noise, .frequency = 420, .slide = -1, .minFrequency = 40,
                    .lowPass = 500, .lowPassSlide = -1, .volume = 0.8f,
                    .envelope = Env(0.004f, 0.2f, 0.6f, 0.25f, 0.6f)};
    const Tone boom{.wave = Wave::Sine, .frequency = 75, .slide = -1.4f, .minFrequency = 24,
                    .volume = 0.95f, .envelope = Env(0.002f, 0.25f, 0.65f, 0.15f, 0.45f)};

    // The boss going: three blasts (on the camera's three shakes) rolling into a long low rumble,
    // and a falling power-down.
    std::vector<Tone> fall;
    for (float at : {0.0f, 0.18f, 0.36f}) {
        Tone thump = Later(boom, at, 0.7f);
        thump.frequency = 65 - 20 * at;
        fall.insert(fall.end(), {Later(blast, at, 0.45f), thump});
    }
    fall.push_back({.wave = Wave::Noise, .frequency = 260, .slide = -0.3f, .minFrequency = 40,
                    .lowPass = 320, .lowPassSlide = -0.4f, .volume = 0.75f,
                    .envelope = Env(0.05f, 0.4f, 0.8f, 1.0f, 1.3f)});
    fall.push_back({.wave = Wave::Saw, .frequency = 520, .slide = -1.6f, .minFrequency = 30,
                    .lowPass = 1800, .lowPassSlide = -1.2f, .volume = 0.3f, .delay = 0.1f,
                    .envelope = Env(0.02f, 0.3f, 0.7f, 0.9f, 0.8f)});

    // The boss's siren: a low saw swelling and sliding up twice over a rumble, heard over the
    // fight so the player knows what has come.
    std::vector<Tone> siren;
    for (float at : {0.0f, 0.55f}) {
        const Tone wail{.wave = Wave::Saw, .frequency = 180, .slide = 1.4f, .vibratoDepth = 0.6f,
                        .vibratoRate = 7, .lowPass = 2200, .volume = 0.45f, .delay = at,
                        .envelope = Env(0.08f, 0.1f, 0.8f, 0.25f, 0.15f)};
        Tone under = Later(wail, at, 0.25f);
        under.wave = Wave::Square;
        under.duty = 0.5f;
        under.frequency = 90;
        siren.insert(siren.end(), {wail, under});
    }
    siren.push_back({.wave = Wave::Noise, .frequency = 400, .slide = -0.5f, .minFrequency = 40,
                     .lowPass = 600, .lowPassSlide = -1.8f, .volume = 0.5f,
                     .envelope = Env(0.2f, 0.2f, 0.7f, 0.6f, 0.4f)});

    // Game over: a slow fall down the minor scale that lands on a low, held root over a thud, so
    // the music's stopping sounds meant.
    const Tone last{.frequency = engine::NoteFrequency(57), .duty = 0.25f, .vibratoDepth = 0.2f,
                    .vibratoRate = 5, .lowPass = 2500, .volume = 0.3f, .delay = 0.8f,
                    .envelope = Env(0.01f, 0.1f, 0.7f, 0.8f, 0.7f)};
    Tone root = Later(last, 0.8f, 0.45f);
    root.wave = Wave::Triangle;
    root.frequency = engine::NoteFrequency(33);
    root.vibratoDepth = 0;

    return {
        // A bright square falling fast.
        {FightSound::FighterShot,
         {{.frequency = 1400, .slide = -5, .duty = 0.3f, .dutySlide = 1.5f, .lowPass = 6000,
           .envelope = Env(0.001f, 0.02f, 0.5f, 0.03f, 0.04f)}}},
        // Lower, buzzier, so the player tells the sides apart by ear.
        {FightSound::EnemyShot,
         {{.wave = Wave::Saw, .frequency = 520, .slide = -3, .duty = 0.3f, .dutySlide = 1.5f,
           .lowPass = 2500, .envelope = Env(0.001f, 0.02f, 0.5f, 0.03f, 0.04f)}}},
        // A knock over a thud.
        {FightSound::Hit,
         {{.wave = Wave::Noise, .frequency = 3000, .lowPass = 3500, .lowPassSlide = -4,
           .volume = 0.6f, .envelope = Env(0.001f, 0.03f, 0.3f, 0.01f, 0.05f)},
          {.frequency = 220, .slide = -4, .volume = 0.3f,
           .envelope = Env(0.001f, 0.02f, 0.4f, 0.01f, 0.04f)}}},
        {FightSound::Explosion, {blast, body, boom}},
        {FightSound::BossDeath, fall},
        // A vibrato wobble rising through a band-passed saw.
        {FightSound::BossRing,
         {{.wave = Wave::Saw, .frequency = 300, .slide = 2.5f, .vibratoDepth = 1.5f,
           .vibratoRate = 18, .lowPass = 3000, .highPass = 200, .volume = 0.5f,
           .envelope = Env(0.01f, 0.05f, 0.7f, 0.15f, 0.15f)}}},
        // The beam gathering: a rising square with a shimmering duty.
        {FightSound::BeamCharge,
         {{.frequency = 110, .slide = 1.6f, .duty = 0.15f, .dutySlide = 0.3f,
           .vibratoDepth = 0.4f, .vibratoRate = 12, .lowPass = 1200, .lowPassSlide = 1.2f,
           .volume = 0.35f, .envelope = Env(0.3f, 0.2f, 0.8f, 1.2f, 0.2f)}}},
        // The beam letting go: a falling roar over a hiss.
        {FightSound::BeamRelease,
         {{.wave = Wave::Saw, .frequency = 900, .slide = -1.2f, .duty = 0.15f,
           .vibratoDepth = 0.8f, .vibratoRate = 30, .lowPass = 5000, .lowPassSlide = -1.5f,
           .volume = 0.5f, .envelope = Env(0.005f, 0.1f, 0.7f, 0.4f, 0.4f)},
          {.wave = Wave::Noise, .frequency = 6000, .slide = -0.5f, .minFrequency = 40,
           .lowPass = 7000, .lowPassSlide = -1.8f, .volume = 0.35f,
           .envelope = Env(0.005f, 0.1f, 0.6f, 0.3f, 0.4f)}}},
        // A rising rush over its ignition.
        {FightSound::MissileLaunch,
         {{.wave = Wave::Noise, .frequency = 900, .slide = 2, .lowPass = 1500,
           .lowPassSlide = 2, .volume = 0.6f, .envelope = Env(0.02f, 0.1f, 0.6f, 0.2f, 0.25f)},
          {.frequency = 160, .slide = 1, .volume = 0.25f,
           .envelope = Env(0.002f, 0.05f, 0.3f, 0.05f, 0.1f)}}},
        // The classic pick-up: a note, then a jump up a fourth.
        {FightSound::PropPickup,
         {{.frequency = engine::NoteFrequency(83), .duty = 0.4f, .jumpAt = 0.06f,
           .jumpRatio = 1.335f, .volume = 0.4f,
           .envelope = Env(0.001f, 0.02f, 0.7f, 0.12f, 0.15f)}}},
        {FightSound::LevelStart, Jingle({69, 73, 76, 81, 85, 88}, 0.09f, 0.5f)},
        {FightSound::Ending,
         Joined(Jingle({76, 72, 69, 64}, 0.2f, 0.25f), {last, root, Later(boom, 0.8f, 0.6f)})},
        {FightSound::BossArrival, siren},
    };
}
// clang-format on

engine::MusicPattern Music() {
    engine::MusicPattern p;
    p.bpm = 150;
    p.stepsPerBeat = 4;
    p.steps = 64;
    constexpr int32_t R = engine::kRest;

    engine::MusicTrack bass;
    bass.instrument.wave = Wave::Triangle;
    bass.instrument.volume = 0.5f;
    bass.instrument.envelope = Env(0.003f, 0.05f, 0.7f, 0, 0.04f);
    // A minor, F, C, G: two bars each of driving eighths.
    for (int32_t root : {45, 41, 48, 43}) {
        for (int32_t i = 0; i < 16; ++i) bass.notes.push_back(i % 2 == 0 ? root : root + 12);
    }
    bass.gate = 0.7f;

    engine::MusicTrack lead;
    lead.instrument.wave = Wave::Square;
    lead.instrument.duty = 0.25f;
    lead.instrument.volume = 0.18f;
    lead.instrument.vibratoDepth = 0.15f;
    lead.instrument.vibratoRate = 6;
    lead.instrument.envelope = Env(0.01f, 0.08f, 0.6f, 0, 0.08f);
    lead.notes = {69, R, 72, R, 76, R, 74, 72, 69, R,  R,  67, 69, R, R,  R,
                  65, R, 69, R, 72, R, 70, 69, 65, R,  R,  64, 65, R, R,  R,
                  67, R, 72, R, 76, R, 79, 76, 74, R,  R,  72, 71, R, R,  R,
                  67, R, 71, R, 74, R, 79, R,  77, 76, 74, R,  71, R, 74, R};
    lead.gate = 0.9f;
    lead.pan = -0.3f;  // the music spread a little, so the fight's own placing reads around it

    engine::MusicTrack arp;
    arp.instrument.wave = Wave::Square;
    arp.instrument.duty = 0.125f;
    arp.instrument.volume = 0.07f;
    arp.instrument.envelope = Env(0.002f, 0.04f, 0.3f, 0, 0.03f);
    for (int32_t root : {57, 53, 60, 55}) {
        for (int32_t i = 0; i < 16; ++i) arp.notes.push_back(root + std::array{0, 3, 7, 12}[i % 4]);
    }
    arp.gate = 0.5f;
    arp.pan = 0.5f;

    engine::MusicTrack hat;
    hat.instrument.wave = Wave::Noise;
    hat.instrument.frequency = 8000;  // replaced by the note, so the note sets the noise colour
    hat.instrument.highPass = 3000;
    hat.instrument.volume = 0.12f;
    hat.instrument.envelope = Env(0.001f, 0.03f, 0, 0, 0.01f);
    hat.notes = {R, R, 120, R, R, R, 120, 124};
    hat.gate = 0.3f;
    hat.pan = 0.35f;

    engine::MusicTrack kick;
    kick.instrument.wave = Wave::Sine;
    kick.instrument.slide = -6;
    kick.instrument.volume = 0.5f;
    kick.instrument.envelope = Env(0.001f, 0.12f, 0, 0, 0.02f);
    kick.notes = {36, R, R, R, R, R, R, R};
    kick.gate = 0.5f;

    p.tracks = {bass, lead, arp, hat, kick};
    return p;
}

// Indexed by FightSound. The counts run for the whole process and are not cleared when the world
// changes.
std::array<int64_t, kFightSoundCount> heardCounts{};

}  // namespace

const char* FightSoundName(FightSound sound) {
    switch (sound) {
        case FightSound::FighterShot:
            return "FighterShot";
        case FightSound::EnemyShot:
            return "EnemyShot";
        case FightSound::Hit:
            return "Hit";
        case FightSound::Explosion:
            return "Explosion";
        case FightSound::BossRing:
            return "BossRing";
        case FightSound::BeamCharge:
            return "BeamCharge";
        case FightSound::BeamRelease:
            return "BeamRelease";
        case FightSound::MissileLaunch:
            return "MissileLaunch";
        case FightSound::PropPickup:
            return "PropPickup";
        case FightSound::LevelStart:
            return "LevelStart";
        case FightSound::Ending:
            return "Ending";
        case FightSound::Music:
            return "Music";
        case FightSound::BossArrival:
            return "BossArrival";
        case FightSound::BossDeath:
            return "BossDeath";
    }
    return "Unknown";
}

FightSoundBank::FightSoundBank() {
    engine::Synth synth;
    for (const SoundLayers& sound : OneShots()) {
        clips_[static_cast<size_t>(sound.sound)] =
            synth.Render(FightSoundName(sound.sound), sound.layers);
    }
    clips_[static_cast<size_t>(FightSound::Music)] = synth.RenderLoop("Music", Music());
}

const FightSoundBank& FightSoundBank::Get() {
    // A function-local static is built once even if two threads arrive together. PlayFightSound
    // reaches it after its early returns, so a silent run does not render clips through that path.
    static const FightSoundBank bank;
    return bank;
}

engine::Voice PlayFightSound(FightSound sound, const engine::Vector3& at) {
    engine::Audio& audio = engine::Audio::Get();
    if (audio.silent()) return {};
    const auto index = static_cast<size_t>(sound);
    if (index >= kCues.size()) return {};
    const Cue& cue = kCues[index];

    // Repeats are measured on the world's clock; a new world starts afresh.
    static const engine::World* lastWorld = nullptr;
    static std::array<double, kFightSoundCount> lastPlayed{};
    const engine::World* world = engine::World::Current();
    const double now = world ? world->realNow() : 0;
    if (world != lastWorld || now < lastPlayed[index]) {
        lastWorld = world;
        lastPlayed.fill(-1e9);
    }
    if (cue.minGap > 0 && now - lastPlayed[index] < cue.minGap) return {};
    lastPlayed[index] = now;

    if (world) engine::World::Get().GetSystem<engine::AudioSystem>();
    const engine::Voice voice =
        audio.Play(FightSoundBank::Get().clip(sound), FightSoundParams(sound, at));
    if (voice) ++heardCounts[index];
    return voice;
}

engine::PlayParams FightSoundParams(FightSound sound, const engine::Vector3& at) {
    const auto index = static_cast<size_t>(sound);
    engine::PlayParams params;
    if (index >= kCues.size()) return params;
    const Cue& cue = kCues[index];
    params.position = at;
    params.volume = cue.volume;
    params.priority = cue.priority;
    params.spatial = cue.spatial;
    params.loop = cue.loop;
    params.reach = cue.reach;
    params.duck = cue.duck;
    params.bus = sound == FightSound::Music ? engine::AudioBus::Music : engine::AudioBus::Effects;
    return params;
}

int64_t FightSoundsHeard(FightSound sound) {
    // The same cast as in PlayFightSound, so any value outside the table answers 0.
    const auto index = static_cast<size_t>(sound);
    return index < heardCounts.size() ? heardCounts[index] : 0;
}

}  // namespace voltwing::audio
