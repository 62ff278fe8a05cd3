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

engine::ClipRef Layers(engine::Synth& synth, const char* name, std::initializer_list<Tone> tones) {
    return synth.Render(name, std::span<const Tone>(tones.begin(), tones.size()));
}

// A short rising arpeggio of square notes.
std::vector<Tone> Jingle(std::initializer_list<int32_t> notes, float step, float duty) {
    std::vector<Tone> tones;
    float at = 0;
    for (int32_t note : notes) {
        Tone t;
        t.wave = Wave::Square;
        t.duty = duty;
        t.frequency = engine::NoteFrequency(note);
        t.volume = 0.35f;
        t.delay = at;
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
    auto set = [&](FightSound s, engine::ClipRef clip) { clips_[static_cast<size_t>(s)] = clip; };

    Tone zap;  // a bright square falling fast
    zap.wave = Wave::Square;
    zap.frequency = 1400;
    zap.slide = -5;
    zap.duty = 0.3f;
    zap.dutySlide = 1.5f;
    zap.lowPass = 6000;
    zap.envelope = Env(0.001f, 0.02f, 0.5f, 0.03f, 0.04f);
    set(FightSound::FighterShot, Layers(synth, "FighterShot", {zap}));

    Tone pew = zap;  // lower, buzzier, so the player tells the sides apart by ear
    pew.wave = Wave::Saw;
    pew.frequency = 520;
    pew.slide = -3;
    pew.lowPass = 2500;
    set(FightSound::EnemyShot, Layers(synth, "EnemyShot", {pew}));

    Tone knock;
    knock.wave = Wave::Noise;
    knock.frequency = 3000;
    knock.lowPass = 3500;
    knock.lowPassSlide = -4;
    knock.volume = 0.6f;
    knock.envelope = Env(0.001f, 0.03f, 0.3f, 0.01f, 0.05f);
    Tone thud;
    thud.wave = Wave::Square;
    thud.frequency = 220;
    thud.slide = -4;
    thud.volume = 0.3f;
    thud.envelope = Env(0.001f, 0.02f, 0.4f, 0.01f, 0.04f);
    set(FightSound::Hit, Layers(synth, "Hit", {knock, thud}));

    // A crack, a rushing body and a deep thump: the thump is what gives a kill its weight under
    // the music's own bass.
    Tone blast;
    blast.wave = Wave::Noise;
    blast.frequency = 1800;
    blast.slide = -1.5f;
    blast.minFrequency = 40;
    blast.lowPass = 2400;
    blast.lowPassSlide = -1.8f;
    blast.volume = 0.6f;
    blast.envelope = Env(0.002f, 0.12f, 0.45f, 0.15f, 0.45f);
    Tone body = blast;
    body.frequency = 420;
    body.slide = -1;
    body.lowPass = 500;
    body.lowPassSlide = -1;
    body.volume = 0.8f;
    body.envelope = Env(0.004f, 0.2f, 0.6f, 0.25f, 0.6f);
    Tone boom;
    boom.wave = Wave::Sine;
    boom.frequency = 75;
    boom.slide = -1.4f;
    boom.minFrequency = 24;
    boom.volume = 0.95f;
    boom.envelope = Env(0.002f, 0.25f, 0.65f, 0.15f, 0.45f);
    set(FightSound::Explosion, Layers(synth, "Explosion", {blast, body, boom}));

    // The boss going: three blasts (on the camera's three shakes) rolling into a long low rumble,
    // and a falling power-down.
    std::vector<Tone> fall;
    for (float at : {0.0f, 0.18f, 0.36f}) {
        Tone crack = blast;
        crack.delay = at;
        crack.volume = 0.45f;
        fall.push_back(crack);
        Tone thump = boom;
        thump.delay = at;
        thump.frequency = 65 - 20 * at;
        thump.volume = 0.7f;
        fall.push_back(thump);
    }
    Tone rumbleLow = body;
    rumbleLow.frequency = 260;
    rumbleLow.slide = -0.3f;
    rumbleLow.lowPass = 320;
    rumbleLow.lowPassSlide = -0.4f;
    rumbleLow.volume = 0.75f;
    rumbleLow.envelope = Env(0.05f, 0.4f, 0.8f, 1.0f, 1.3f);
    fall.push_back(rumbleLow);
    Tone powerDown;
    powerDown.wave = Wave::Saw;
    powerDown.frequency = 520;
    powerDown.slide = -1.6f;
    powerDown.minFrequency = 30;
    powerDown.lowPass = 1800;
    powerDown.lowPassSlide = -1.2f;
    powerDown.volume = 0.3f;
    powerDown.delay = 0.1f;
    powerDown.envelope = Env(0.02f, 0.3f, 0.7f, 0.9f, 0.8f);
    fall.push_back(powerDown);
    set(FightSound::BossDeath, synth.Render("BossDeath", fall));

    Tone ring;  // a vibrato wobble rising through a band-passed saw
    ring.wave = Wave::Saw;
    ring.frequency = 300;
    ring.slide = 2.5f;
    ring.vibratoDepth = 1.5f;
    ring.vibratoRate = 18;
    ring.lowPass = 3000;
    ring.highPass = 200;
    ring.volume = 0.5f;
    ring.envelope = Env(0.01f, 0.05f, 0.7f, 0.15f, 0.15f);
    set(FightSound::BossRing, Layers(synth, "BossRing", {ring}));

    Tone charge;  // the beam gathering: a rising square with a shimmering duty
    charge.wave = Wave::Square;
    charge.frequency = 110;
    charge.slide = 1.6f;
    charge.duty = 0.15f;
    charge.dutySlide = 0.3f;
    charge.vibratoDepth = 0.4f;
    charge.vibratoRate = 12;
    charge.lowPass = 1200;
    charge.lowPassSlide = 1.2f;
    charge.volume = 0.35f;
    charge.envelope = Env(0.3f, 0.2f, 0.8f, 1.2f, 0.2f);
    set(FightSound::BeamCharge, Layers(synth, "BeamCharge", {charge}));

    Tone release = charge;  // the beam letting go: a falling roar over noise
    release.wave = Wave::Saw;
    release.frequency = 900;
    release.slide = -1.2f;
    release.dutySlide = 0;
    release.vibratoDepth = 0.8f;
    release.vibratoRate = 30;
    release.lowPass = 5000;
    release.lowPassSlide = -1.5f;
    release.volume = 0.5f;
    release.envelope = Env(0.005f, 0.1f, 0.7f, 0.4f, 0.4f);
    Tone hiss = blast;
    hiss.frequency = 6000;
    hiss.slide = -0.5f;
    hiss.lowPass = 7000;
    hiss.volume = 0.35f;
    hiss.envelope = Env(0.005f, 0.1f, 0.6f, 0.3f, 0.4f);
    set(FightSound::BeamRelease, Layers(synth, "BeamRelease", {release, hiss}));

    Tone whoosh;  // ignition then a rising rush
    whoosh.wave = Wave::Noise;
    whoosh.frequency = 900;
    whoosh.slide = 2;
    whoosh.lowPass = 1500;
    whoosh.lowPassSlide = 2;
    whoosh.volume = 0.6f;
    whoosh.envelope = Env(0.02f, 0.1f, 0.6f, 0.2f, 0.25f);
    Tone ignite;
    ignite.wave = Wave::Square;
    ignite.frequency = 160;
    ignite.slide = 1;
    ignite.volume = 0.25f;
    ignite.envelope = Env(0.002f, 0.05f, 0.3f, 0.05f, 0.1f);
    set(FightSound::MissileLaunch, Layers(synth, "MissileLaunch", {whoosh, ignite}));

    Tone bling;  // the classic pick-up: a note, then a jump up a fourth
    bling.wave = Wave::Square;
    bling.frequency = engine::NoteFrequency(83);
    bling.jumpAt = 0.06f;
    bling.jumpRatio = 1.335f;
    bling.duty = 0.4f;
    bling.volume = 0.4f;
    bling.envelope = Env(0.001f, 0.02f, 0.7f, 0.12f, 0.15f);
    set(FightSound::PropPickup, Layers(synth, "PropPickup", {bling}));

    const std::vector<Tone> start = Jingle({69, 73, 76, 81, 85, 88}, 0.09f, 0.5f);
    set(FightSound::LevelStart, synth.Render("LevelStart", start));
    // Game over: a slow fall down the minor scale that lands on a low, held root over a thud,
    // so the music's stopping sounds meant.
    std::vector<Tone> ending = Jingle({76, 72, 69, 64}, 0.2f, 0.25f);
    Tone last;
    last.wave = Wave::Square;
    last.duty = 0.25f;
    last.frequency = engine::NoteFrequency(57);
    last.vibratoDepth = 0.2f;
    last.vibratoRate = 5;
    last.lowPass = 2500;
    last.volume = 0.3f;
    last.delay = 0.8f;
    last.envelope = Env(0.01f, 0.1f, 0.7f, 0.8f, 0.7f);
    ending.push_back(last);
    Tone root = last;
    root.wave = Wave::Triangle;
    root.frequency = engine::NoteFrequency(33);
    root.vibratoDepth = 0;
    root.volume = 0.45f;
    ending.push_back(root);
    Tone endThud = boom;
    endThud.delay = 0.8f;
    endThud.volume = 0.6f;
    ending.push_back(endThud);
    set(FightSound::Ending, synth.Render("Ending", ending));

    // The boss's siren: a low saw swelling and sliding up twice over a rumble, heard over the
    // fight so the player knows what has come.
    std::vector<Tone> siren;
    for (float at : {0.0f, 0.55f}) {
        Tone wail;
        wail.wave = Wave::Saw;
        wail.frequency = 180;
        wail.slide = 1.4f;
        wail.vibratoDepth = 0.6f;
        wail.vibratoRate = 7;
        wail.lowPass = 2200;
        wail.volume = 0.45f;
        wail.delay = at;
        wail.envelope = Env(0.08f, 0.1f, 0.8f, 0.25f, 0.15f);
        siren.push_back(wail);
        Tone under = wail;
        under.wave = Wave::Square;
        under.duty = 0.5f;
        under.frequency = 90;
        under.volume = 0.25f;
        siren.push_back(under);
    }
    Tone rumble = blast;
    rumble.frequency = 400;
    rumble.slide = -0.5f;
    rumble.lowPass = 600;
    rumble.volume = 0.5f;
    rumble.envelope = Env(0.2f, 0.2f, 0.7f, 0.6f, 0.4f);
    siren.push_back(rumble);
    set(FightSound::BossArrival, synth.Render("BossArrival", siren));

    set(FightSound::Music, synth.RenderLoop("Music", Music()));
}

const FightSoundBank& FightSoundBank::Get() {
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
    const auto index = static_cast<size_t>(sound);
    return index < heardCounts.size() ? heardCounts[index] : 0;
}

}  // namespace voltwing::audio
