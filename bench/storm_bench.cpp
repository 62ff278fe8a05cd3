// The boss storm: the fight scene "Main" held in its first boss level, the boss firing
// overlapping ring volleys, four ordinary enemies firing their clusters and the fighter tapping
// out shots, every shot with its effects and sounds, headless, one frame a 1/60 s tick. The
// ring rate (the gap between the boss's volleys) is tuned until the live shots settle at each
// case's count. Reports per frame the thread CPU time (mean and 99th percentile) and the heap
// allocations; then what the sound costs in that storm: mixing the fight's voices on the
// loopback device each frame, and rendering the clips once at start.
//
//   storm_bench [--csv FILE] [--quick] [--live N] [--watch-allocations]
// --live N measures that one count only. --watch-allocations measures one case (the headline
// unless --live says otherwise), every allocation inside its counted frames calling
// voltwing::bench::AllocationWhileWatched (break there in gdb to see who allocates): the same
// frames as the figure, since the rare ones are the ones worth finding.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BossLevel.h"
#include "bench/CountingAllocator.h"
#include "bench/CsvReport.h"
#include "bench/FrameTimes.h"
#include "content/scenes/MainScene.h"
#include "effects/EffectManager.h"
#include "engine/audio/Audio.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"
#include "game/audio/FightSounds.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/BulletManager.h"

namespace {

using namespace engine;
using voltwing::bench::CsvReport;
using voltwing::bench::CsvRow;
using voltwing::bench::FrameTimes;
using voltwing::bench::ThreadCpuMs;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kHeadlineLive = 650;
constexpr int32_t kGrowthLive[] = {100, 300, 1000, 3000, 5000};
// Nobody dies in a held fight.
constexpr int32_t kUndying = 1 << 30;
constexpr float kFightSeconds = 300;
// One frame of sound at the mixer's rate.
constexpr int32_t kMixFrames = Audio::kDefaultRate / 60;

struct Sizes {
    int32_t measuredFrames = 720;  // 12 s: longer than the slowest volley cycle
    int32_t settleFrames = 720;    // a volley's six seconds plus a ring shot's life
    int32_t calibrations = 5;
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "storm_bench: %s\n", why.c_str());
    std::exit(1);
}

class Storm {
public:
    Storm() : tw_(kFrame, 7), audio_(AudioDeviceKind::Loopback) {
        if (!SceneManager::LoadScene(voltwing::content::kMainScene)) Fail("no fight scene");
        tw_.Step();
        enemies_ = EnermyManager::Instance();
        GamesManager* games = GamesManager::Instance();
        fighter_ = games ? games->GetPlayer() : nullptr;
        BulletManager* shots = BulletManager::Instance();
        if (!enemies_ || !fighter_ || !shots) Fail("the fight scene lacks its managers");
        shots_ = shots->transform();
        fighter_->HP = fighter_->curHp = kUndying;
        ReachTheBoss();
        AddClusters();
    }

    // One frame: the finger, then the world. The fight's clock is held: a storm outlasts it.
    void Frame() {
        Tap();
        tw_.Step();
        if (MainUI* hud = MainUI::Instance()) hud->curTime = kFightSeconds;
    }

    int32_t live() const { return shots_->childCount(); }
    float volleyGap() const { return enemies_->bulletsBornDur; }
    void SetVolleyGap(float seconds) { enemies_->bulletsBornDur = seconds; }

private:
    // Level 5 brings the boss, whose room then rides in.
    void ReachTheBoss() {
        if (!voltwing::bench::ClearToTheFirstBoss(tw_) || enemies_->enermies.size() != 1) {
            Fail("the first boss level was not reached");
        }
        auto* boss = enemies_->enermies.front()->GetComponent<Enermy>();
        if (!boss || !boss->isUniq) Fail("level 5 holds no boss");
        boss->HP = boss->curHp = kUndying;
    }

    // Four ordinary enemies join the boss, spread in front of the fighter within firing range.
    void AddClusters() {
        if (enemies_->enemyPres.empty() || !enemies_->enemyPres[0]) Fail("no enemy template");
        const Vector3 places[] = {{-9, 3, 18}, {-3, -2, 21}, {3, 2, 19}, {9, -3, 22}};
        int32_t n = 0;
        for (const Vector3& at : places) {
            GameObject* go = Instantiate(enemies_->enemyPres[0], enemies_->transform());
            go->SetName("cluster" + std::to_string(n++));
            go->transform()->SetPosition(fighter_->transform()->position() + at);
            auto* e = go->GetComponent<Enermy>();
            if (!e) Fail("the enemy template carries no enemy");
            e->TarEnermy = Ref<Character>(fighter_);
            e->HP = e->curHp = kUndying;
            enemies_->Add(go);
        }
    }

    // A finger tapping at the screen's middle: press one frame, lift the next, rest two.
    void Tap() {
        const int32_t phase = tapFrame_++ % 4;
        Camera* camera = Camera::main();
        if (phase == 0 && camera) {
            tw_.Press({static_cast<float>(camera->pixelWidth()) * 0.5f,
                       static_cast<float>(camera->pixelHeight()) * 0.5f});
        } else if (phase == 1) {
            tw_.Release();
        }
    }

    testing::TestWorld tw_;
    AudioSession audio_;
    EnermyManager* enemies_ = nullptr;
    Player* fighter_ = nullptr;
    Transform* shots_ = nullptr;
    int32_t tapFrame_ = 0;
};

struct Figures {
    double live = 0;
    double meanMs = 0;
    double p99Ms = 0;
    double allocsPerFrame = 0;
    double mixMeanMs = NAN;
    double mixP99Ms = NAN;
    double voices = NAN;
};

// Mean live shots over `frames` frames.
double MeanLive(Storm& storm, int32_t frames) {
    int64_t sum = 0;
    for (int32_t i = 0; i < frames; ++i) {
        storm.Frame();
        sum += storm.live();
    }
    return static_cast<double>(sum) / frames;
}

// Live shots follow the volley rate: after each change the count is left to settle (the
// volleys already under way and their shots' life), then read, and the gap scaled by the miss,
// until it is within 3% of `target`.
void Calibrate(Storm& storm, int32_t target, const Sizes& sizes) {
    for (int32_t i = 0; i < sizes.calibrations; ++i) {
        MeanLive(storm, sizes.settleFrames);
        const double live = MeanLive(storm, sizes.settleFrames / 2);
        if (std::abs(live - target) <= 0.03 * target) return;
        const double scale = std::clamp(live / target, 0.05, 20.0);
        storm.SetVolleyGap(std::max(kFrame, static_cast<float>(storm.volleyGap() * scale)));
    }
    MeanLive(storm, sizes.settleFrames);
}

// Steady frames at the present rate; with `mix`, each frame also times one frame of mixing.
// Everything the measuring keeps is made before the counted frames, so their allocations are the
// game's and the engine's alone; with `watch` each of them stops at AllocationWhileWatched.
Figures Measure(Storm& storm, const Sizes& sizes, bool mix, bool watch) {
    const auto frames = static_cast<size_t>(sizes.measuredFrames);
    FrameTimes frameMs(frames);
    FrameTimes mixMs(frames);
    Audio& audio = Audio::Get();
    int64_t live = 0;
    int64_t voices = 0;
    voltwing::bench::watchAllocations = watch;
    const int64_t allocationsBefore = voltwing::bench::allocations.load();
    for (size_t i = 0; i < frames; ++i) {
        const double start = ThreadCpuMs();
        storm.Frame();
        const double end = ThreadCpuMs();
        frameMs.Add(end - start);
        live += storm.live();
        if (mix) {
            voices += audio.activeVoices();
            const double mixStart = ThreadCpuMs();
            audio.Render(kMixFrames);
            mixMs.Add(ThreadCpuMs() - mixStart);
        }
    }
    const int64_t allocations = voltwing::bench::allocations.load() - allocationsBefore;
    voltwing::bench::watchAllocations = false;
    Figures f;
    f.live = static_cast<double>(live) / static_cast<double>(frames);
    f.meanMs = frameMs.mean();
    f.p99Ms = frameMs.p99();
    f.allocsPerFrame = static_cast<double>(allocations) / static_cast<double>(frames);
    if (mix) {
        f.mixMeanMs = mixMs.mean();
        f.mixP99Ms = mixMs.p99();
        f.voices = static_cast<double>(voices) / static_cast<double>(frames);
    }
    return f;
}

class Report {
public:
    explicit Report(CsvReport& csv) : csv_(csv) {
        std::printf("%-26s %8s %9s %9s %13s\n", "case", "live", "mean ms", "p99 ms",
                    "allocs/frame");
    }
    void Row(const std::string& name, double live, double meanMs, double p99Ms, double allocs) {
        std::printf("%-26s %8s %9s %9s %13s\n", name.c_str(), Cell(live, 0).c_str(),
                    Cell(meanMs, 4).c_str(), Cell(p99Ms, 4).c_str(), Cell(allocs, 2).c_str());
        std::fflush(stdout);
        csv_.Write(CsvRow{"storm_bench", name, live, meanMs, p99Ms, allocs});
    }

private:
    static std::string Cell(double value, int decimals) {
        if (std::isnan(value)) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return text;
    }

    CsvReport& csv_;
};

}  // namespace

namespace {

constexpr const char* kUsage =
    "usage: storm_bench [--csv FILE] [--quick] [--live N] [--watch-allocations]\n";

struct Options {
    Sizes sizes;
    std::optional<int32_t> live;  // one case only
    bool watch = false;
};

// Answers the options, or nothing after printing what is wrong.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quick") {
            o.sizes = {60, 120, 1};  // a smoke run: every step once, figures meaningless
        } else if (arg == "--watch-allocations") {
            o.watch = true;
        } else if (arg == "--live") {
            const char* text = i + 1 < argc ? argv[++i] : "";
            char* end = nullptr;
            const long n = std::strtol(text, &end, 10);
            if (*text == '\0' || *end != '\0' || n < 1 || n > 20000) {
                std::fprintf(stderr,
                             "storm_bench: --live needs a count from 1 to 20000, not '%s'\n", text);
                return std::nullopt;
            }
            o.live = static_cast<int32_t>(n);
        } else {
            std::fprintf(stderr, "storm_bench: unknown argument '%s'\n", argv[i]);
            return std::nullopt;
        }
    }
    if (o.watch && !o.live) o.live = kHeadlineLive;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<std::string> path = voltwing::bench::TakeCsvFlag(argc, argv);
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const Sizes& sizes = options->sizes;
    CsvReport csv;
    if (path && (path->empty() || !csv.Open(*path))) return 1;
    Report report(csv);

    // Rendered once at start in the game; timed here on a bank of its own.
    const double renderStart = ThreadCpuMs();
    const int64_t renderAllocations = voltwing::bench::allocations.load();
    { const voltwing::audio::FightSoundBank bank; }
    const double renderMs = ThreadCpuMs() - renderStart;
    report.Row("clip rendering (once)", NAN, renderMs, renderMs,
               static_cast<double>(voltwing::bench::allocations.load() - renderAllocations));

    // Rising through the counts, the headline among them, so each change of rate is small.
    Storm storm;
    std::vector<int32_t> targets(std::begin(kGrowthLive), std::end(kGrowthLive));
    targets.insert(std::upper_bound(targets.begin(), targets.end(), kHeadlineLive), kHeadlineLive);
    if (options->live) targets = {*options->live};
    std::optional<float> headlineGap;
    for (int32_t target : targets) {
        Calibrate(storm, target, sizes);
        const Figures f = Measure(storm, sizes, false, options->watch);
        const bool headline = target == kHeadlineLive;
        if (headline) headlineGap = storm.volleyGap();
        report.Row(headline ? "boss storm" : "growth " + std::to_string(target), f.live, f.meanMs,
                   f.p99Ms, f.allocsPerFrame);
    }
    if (!headlineGap || options->watch) return 0;

    // Back at the headline rate: the mixer's share of a storm frame, the voice limit full.
    storm.SetVolleyGap(*headlineGap);
    Calibrate(storm, kHeadlineLive, sizes);
    const Figures sound = Measure(storm, sizes, true, false);
    report.Row("audio mixing per frame", sound.live, sound.mixMeanMs, sound.mixP99Ms, NAN);
    std::printf("  %.1f voices sounding on average; a frame's budget is 16.7 ms\n", sound.voices);
    return 0;
}
