// Drawing the fight at 1280x720 off screen (Mesa's software renderer on a machine without a GPU):
// the opening of level 1, and the boss storm of level 5 with its rings in the air. Reports frames
// a second (wall clock, the GPU work finished each frame), draw calls, meshes and particles per
// frame. With --capture=DIR it instead writes the pictures shown in the README: a normal level,
// the boss level and the ending banner.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "bench/BossLevel.h"
#include "bench/CsvReport.h"
#include "content/scenes/MainScene.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"

namespace {

using namespace engine;
using voltwing::content::kMainScene;

constexpr int32_t kW = 1280;
constexpr int32_t kH = 720;

// One off-screen fight. Open has to succeed before the other members are used, since the world and
// the scene's managers exist only after it. A step that returns false leaves its reason in error
// for the caller to report.
struct Fight {
    std::unique_ptr<gl::OffscreenContext> context;
    std::unique_ptr<engine::testing::TestWorld> world;
    // Borrowed from the world, so it is valid only while the world lives.
    gl::GLRenderer* renderer = nullptr;
    std::string error;

    // The context is made first because the world's renderer needs a GL context to become ready.
    // Each failure returns at once, before later steps can use what is missing.
    bool Open() {
        context = gl::OffscreenContext::Create(kW, kH, error);
        if (!context) return false;
        Screen::SetResolution(kW, kH);
        world = std::make_unique<engine::testing::TestWorld>();
        renderer = &(*world)->GetSystem<gl::GLRenderer>();
        if (!renderer->ready()) {
            error = renderer->error();
            return false;
        }
        if (!SceneManager::LoadScene(kMainScene)) {
            error = "the fight scene did not load";
            return false;
        }
        world->Step();
        return true;
    }
    // The world goes before the context, so whatever it frees through GL still has a context to
    // free it in.
    ~Fight() {
        world.reset();
        context.reset();
    }
    Player* fighter() const { return GamesManager::Instance()->player.Get(); }
    // 1 << 30 is about 1.07 billion, half the range of a 32-bit int, so no plausible run of hits
    // uses it up. Without a player this does nothing.
    void Immortal() const {
        if (Player* p = fighter()) p->HP = p->curHp = 1 << 30;
    }
    void Steps(int frames) {
        for (int i = 0; i < frames; ++i) world->Step();
    }
    // Clears levels 1 to 4 by hand, then lets the boss ride in and fill the air with rings.
    bool ToTheBossStorm() {
        Immortal();
        if (!voltwing::bench::ClearToTheFirstBoss(*world)) {
            error = "level 5 was not reached";
            return false;
        }
        Steps(60 * 8);
        return true;
    }
    // Reads back what the last step drew, so run the frames wanted in the picture first.
    bool Shoot(const std::string& path) {
        auto pixels = gl::ReadPixels(kW, kH);
        if (!gl::WritePng(path, kW, kH, pixels, error)) return false;
        std::cout << "wrote " << path << "\n";
        return true;
    }
};

void Measure(benchmark::State& state, Fight& fight) {
    int64_t frames = 0;
    double drawCalls = 0, meshes = 0, particles = 0;
    for (auto _ : state) {
        fight.world->Step();
        // GL only queues work; without this wait a frame's drawing could spill into a later
        // iteration's time.
        gl::glFinish();
        const auto& f = fight.renderer->lastFrame();
        drawCalls += f.drawCalls;
        meshes += f.meshes;
        particles += f.particles;
        ++frames;
    }
    // A rate counter is divided by the elapsed time, which UseRealTime makes wall time: 300 frames
    // in 6 s report 50.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = drawCalls / static_cast<double>(frames);
    state.counters["meshes"] = meshes / static_cast<double>(frames);
    state.counters["particles"] = particles / static_cast<double>(frames);
}

void BM_DrawLevelOne(benchmark::State& state) {
    Fight fight;
    if (!fight.Open()) {
        state.SkipWithError(fight.error.c_str());
        return;
    }
    fight.Immortal();
    // Warm-up outside the timed loop, so start-up frames stay out of the figures.
    fight.Steps(120);
    Measure(state, fight);
}
// The fixed count makes each run cover the same length of fight, and keeps Measure's divisor above
// zero.
BENCHMARK(BM_DrawLevelOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

void BM_DrawBossStorm(benchmark::State& state) {
    Fight fight;
    if (!fight.Open() || !fight.ToTheBossStorm()) {
        state.SkipWithError(fight.error.c_str());
        return;
    }
    Measure(state, fight);
}
BENCHMARK(BM_DrawBossStorm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

int Capture(const std::string& dir) {
    Random::InitState(1);
    Random::InitCosmetic(1);
    Fight fight;
    bool ok = fight.Open();
    if (ok) {
        fight.Immortal();
        fight.Steps(400);
        // One fight serves all the pictures, so order matters: the level is shot before the storm
        // clears it away, and a failure skips the rest.
        ok = fight.Shoot(dir + "/level.png") && fight.ToTheBossStorm() &&
             fight.Shoot(dir + "/boss.png");
    }
    if (ok) {
        Player* p = fight.fighter();
        // Undoes Immortal: with 1 point left, the hit of 10 is more than enough to end the fight.
        p->HP = p->curHp = 1;
        p->BeHit(10);
        fight.Steps(90);
        ok = fight.Shoot(dir + "/ending.png");
    }
    if (!ok) std::cerr << "render_bench: " << fight.error << "\n";
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kCapture = "--capture=";
    for (int i = 1; i < argc; ++i) {
        // Matches the prefix only: "--capture=out" skips 10 characters and passes "out". The first
        // match returns, so no benchmark runs.
        if (std::strncmp(argv[i], kCapture, std::strlen(kCapture)) == 0)
            return Capture(argv[i] + std::strlen(kCapture));
    }
    return voltwing::bench::RunBenchmarks(argc, argv);
}
