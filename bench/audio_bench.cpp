// What sound costs the fight. Rendering: every fight clip synthesised once, as at start.
// Mixing: one 60 Hz frame of the loopback device with N voices sounding (a boss storm keeps the
// voice limit full), and a storm frame that also starts 9 one-shots (about 500 a second), which
// steals voices. Compare the per-frame figures with the simulation's 16.7 ms frame.
#include <benchmark/benchmark.h>

#include "bench/CsvReport.h"
#include "engine/audio/Audio.h"
#include "game/audio/FightSounds.h"

namespace {

using engine::Audio;
using voltwing::audio::FightSound;
using voltwing::audio::FightSoundBank;

constexpr int32_t kFrame = Audio::kDefaultRate / 60;

void BM_RenderFightClips(benchmark::State& state) {
    for (auto _ : state) {
        FightSoundBank bank;
        benchmark::DoNotOptimize(bank.clip(FightSound::Music));
    }
}
BENCHMARK(BM_RenderFightClips)->Unit(benchmark::kMillisecond);

// Fills `voices` voices with looping shots spread around the listener.
bool OpenWithVoices(int32_t voices) {
    Audio& audio = Audio::Get();
    if (!audio.Open(engine::AudioDeviceKind::Loopback)) return false;
    audio.SetVoiceLimit(std::max(voices, 1));
    const auto& bank = FightSoundBank::Get();
    for (int32_t i = 0; i < voices; ++i) {
        engine::PlayParams p;
        p.position = {static_cast<float>(i % 7) - 3, 0, static_cast<float>(5 + i)};
        p.loop = true;
        audio.Play(bank.clip(i % 2 ? FightSound::EnemyShot : FightSound::Explosion), p);
    }
    return true;
}

void BM_MixFrame(benchmark::State& state) {
    if (!OpenWithVoices(static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("no loopback device");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Audio::Get().Render(kFrame).data());
    state.counters["voices"] = Audio::Get().activeVoices();
    Audio::Get().Close();
}
BENCHMARK(BM_MixFrame)
    ->Arg(0)
    ->Arg(8)
    ->Arg(Audio::kDefaultVoiceLimit)
    ->Unit(benchmark::kMicrosecond);

void BM_StormFrame(benchmark::State& state) {
    if (!OpenWithVoices(Audio::kDefaultVoiceLimit)) {
        state.SkipWithError("no loopback device");
        return;
    }
    Audio& audio = Audio::Get();
    const engine::ClipRef& shot = FightSoundBank::Get().clip(FightSound::FighterShot);
    float x = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < 9; ++i) {
            engine::PlayParams p;
            p.position = {x, 0, 10};
            x = x > 10 ? -10 : x + 0.7f;
            audio.Play(shot, p);
        }
        audio.Update(1.0f / 60.0f);
    }
    state.counters["voices"] = audio.activeVoices();
    audio.Close();
}
BENCHMARK(BM_StormFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

VOLTWING_BENCHMARK_MAIN();
