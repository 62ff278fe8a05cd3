// Drawing the fight at 1280x720 off screen (Mesa's software renderer on a machine without a GPU):
// the opening of level 1, and the boss storm of level 5 with its rings in the air, each with 4x
// anti-aliasing and without (msaa:0). Reports frames a second (wall clock, the GPU work finished
// each frame), draw calls, meshes and particles per frame. With --capture=DIR it instead writes
// the pictures shown in the README (a normal level, the boss level and the ending banner) and a
// set of the fight's moments (a struck enemy, a kill, missiles in flight, a pickup, the beam's
// charge growing and full, its rays on the boss, the boss's death), at 1280x720 and again at a
// portrait phone's 1080x2340 (named NAME-phone.png); --size=WxH draws one set at that size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "bench/BossLevel.h"
#include "bench/CsvReport.h"
#include "content/scenes/MainScene.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Beam.h"
#include "game/weapons/PropManager.h"

namespace {

using namespace engine;
using voltwing::content::kMainScene;

// The benchmarks draw at 1280 by 720; captures may choose another size.
int32_t frameWidth = 1280;
int32_t frameHeight = 720;
constexpr int32_t kSamples = 4;
// Added to every picture's name: "-phone" for the portrait set.
std::string pictureSuffix;

std::string Picture(const std::string& dir, const char* name) {
    return dir + "/" + name + pictureSuffix + ".png";
}

// Puts a staged immortal fighter's hit points back after each frame's hits.
class Mender : public Behaviour {
public:
    int32_t shown = 300;
    void LateUpdate() override {
        auto* p = GetComponent<Player>();
        if (!p || p->isDied || p->HP < (1 << 29) || p->curHp == p->HP) return;
        p->curHp = p->HP;
        if (MainUI* ui = MainUI::Instance()) ui->UpdateHP(shown, shown);
    }
};

struct Fight {
    std::unique_ptr<gl::OffscreenContext> context;
    std::unique_ptr<engine::testing::TestWorld> world;
    // Borrowed from the world, so it is valid only while the world lives.
    gl::GLRenderer* renderer = nullptr;
    std::string error;

    bool Open(int32_t samples = kSamples) {
        context = gl::OffscreenContext::Create(frameWidth, frameHeight, error, samples);
        if (!context) return false;
        Screen::SetResolution(frameWidth, frameHeight);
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
    ~Fight() {
        world.reset();
        context.reset();
    }
    Player* fighter() const { return GamesManager::Instance()->player.Get(); }
    // The fighter takes hits but never falls, and its HUD shows its own full hit points rather
    // than the immortal's.
    void Immortal() const {
        Player* p = fighter();
        if (!p) return;
        if (!p->GetComponent<Mender>()) p->gameObject()->AddComponent<Mender>()->shown = p->HP;
        p->HP = p->curHp = 1 << 30;
        if (MainUI* ui = MainUI::Instance())
            ui->UpdateHP(p->GetComponent<Mender>()->shown, p->GetComponent<Mender>()->shown);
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
    bool Shoot(const std::string& path) {
        auto pixels = gl::ReadPixels(frameWidth, frameHeight);
        if (!gl::WritePng(path, frameWidth, frameHeight, pixels, error)) return false;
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

// Every drawing benchmark: with anti-aliasing and without, 300 frames timed by the wall clock
// (the GPU's work is finished each frame).
void DrawnFrames(benchmark::internal::Benchmark* b) {
    b->ArgName("msaa")
        ->Arg(kSamples)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(300);
}

void BM_DrawLevelOne(benchmark::State& state) {
    Fight fight;
    if (!fight.Open(static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError(fight.error.c_str());
        return;
    }
    fight.Immortal();
    fight.Steps(120);
    Measure(state, fight);
}
BENCHMARK(BM_DrawLevelOne)->Apply(DrawnFrames);

void BM_DrawBossStorm(benchmark::State& state) {
    Fight fight;
    if (!fight.Open(static_cast<int32_t>(state.range(0))) || !fight.ToTheBossStorm()) {
        state.SkipWithError(fight.error.c_str());
        return;
    }
    Measure(state, fight);
}
BENCHMARK(BM_DrawBossStorm)->Apply(DrawnFrames);

// The living enemy nearest the fighter, or null.
Enermy* NearestEnemy() {
    EnermyManager* enemies = EnermyManager::Instance();
    GamesManager* games = GamesManager::Instance();
    if (!enemies || !games || !games->player) return nullptr;
    GameObject* nearest = enemies->Nearest(games->player->gameObject());
    return nearest ? nearest->GetComponent<Enermy>() : nullptr;
}

// The fighter fires a plain shot at `enemy` and the fight runs until it lands (at most two
// seconds), then `after` frames more.
bool ShotLands(Fight& fight, Enermy* enemy, int after) {
    Player* p = fight.fighter();
    if (!p || !enemy) return false;
    const Ref<Enermy> target(enemy);
    const int32_t before = enemy->curHp;
    p->TarEnermy = Ref<Character>(enemy);
    p->currnetTime = p->BulletCreateCD + 1;
    p->CreateBullet();
    for (int i = 0; i < 120 && target && target->curHp == before; ++i) fight.world->Step();
    if (!target || target->curHp == before) return false;
    fight.Steps(after);
    return true;
}

// Moments of a fight, each staged on the last and written as NAME<suffix>.png.
bool CaptureMoments(Fight& fight, const std::string& dir) {
    Enermy* struck = NearestEnemy();
    if (!ShotLands(fight, struck, 2) || !fight.Shoot(Picture(dir, "struck"))) return false;
    Enermy* victim = NearestEnemy();
    if (!victim) return false;
    victim->curHp = 1;
    if (!ShotLands(fight, victim, 8) || !fight.Shoot(Picture(dir, "kill"))) return false;

    if (MainUI* ui = MainUI::Instance()) {
        for (int i = 0; i < 10; ++i) ui->UpdateBtn();
        ui->ClickMissile();
    }
    fight.Steps(20);
    if (!fight.Shoot(Picture(dir, "missiles"))) return false;

    // A prop laid just ahead of the fighter rides into it.
    PropManager* props = PropManager::Instance();
    Player* p = fight.fighter();
    if (!props || !p) return false;
    GameObject* prop = nullptr;
    for (const auto& entry : props->propList) {
        if (entry && entry->activeSelf()) prop = entry.Get();
    }
    if (!prop) return false;
    prop->transform()->SetPosition(p->transform()->position() + Vector3(0, 0, 4));
    for (int i = 0; i < 60 && prop->activeSelf(); ++i) fight.world->Step();
    fight.Steps(4);
    return fight.Shoot(Picture(dir, "pickup"));
}

// A press held on the open track below the fighter: its charge growing (1.2 s), then full and
// ready to fire (2.2 s); its release, and the beam's rays on the target 0.3 s into their show.
bool CaptureBeam(Fight& fight, const std::string& dir) {
    Player* p = fight.fighter();
    Beam* beam = p ? p->beam.Get() : nullptr;
    if (!beam) return false;
    fight.world->Press(
        {static_cast<float>(frameWidth) * 0.5f, static_cast<float>(frameHeight) * 0.6f});
    fight.world->StepSeconds(1.2f);
    if (!fight.Shoot(Picture(dir, "charge"))) return false;
    fight.world->StepSeconds(1);
    if (!fight.Shoot(Picture(dir, "charged"))) return false;
    fight.world->Release();
    for (int i = 0; i < 120 && !(beam->isStop && !beam->isReadyToShoot); ++i) fight.world->Step();
    if (!beam->isStop) return false;
    fight.world->StepSeconds(0.3f);
    if (!fight.Shoot(Picture(dir, "beam"))) return false;
    fight.world->StepSeconds(1.5f);  // the show ends and the emitters glide back
    return true;
}

// The boss of the storm struck down, a few frames on.
bool CaptureBossDeath(Fight& fight, const std::string& dir) {
    EnermyManager* enemies = EnermyManager::Instance();
    if (!enemies) return false;
    Enermy* boss = nullptr;
    for (const auto& entry : enemies->enermies) {
        if (Enermy* e = entry ? entry->GetComponent<Enermy>() : nullptr; e && e->isUniq) boss = e;
    }
    if (!boss) return false;
    boss->curHp = 1;
    if (!ShotLands(fight, boss, 10)) return false;
    return fight.Shoot(Picture(dir, "bossdeath"));
}

int CaptureSet(const std::string& dir) {
    Random::InitState(1);
    Random::InitCosmetic(1);
    Fight fight;
    bool ok = fight.Open();
    if (ok) {
        fight.Immortal();
        fight.Steps(400);
        ok = fight.Shoot(Picture(dir, "level")) && CaptureMoments(fight, dir) &&
             fight.ToTheBossStorm() && fight.Shoot(Picture(dir, "boss")) &&
             CaptureBeam(fight, dir) && CaptureBossDeath(fight, dir);
        if (!ok && fight.error.empty()) fight.error = "a moment of the fight did not come";
    }
    if (ok) {
        // A fight of one: the boss's level ends with the fighter's fall.
        fight.Steps(120);
        Player* p = fight.fighter();
        p->HP = p->curHp = 1;
        p->BeHit(10);
        fight.Steps(90);
        ok = fight.Shoot(Picture(dir, "ending"));
    }
    if (!ok) std::cerr << "render_bench: " << fight.error << "\n";
    return ok ? 0 : 1;
}

// The README's set at 1280x720, then at a portrait phone's size, unless --size chose one.
int Capture(const std::string& dir, bool sized) {
    std::error_code failed;
    std::filesystem::create_directories(dir, failed);
    if (failed) {
        std::cerr << "render_bench: cannot make the folder '" << dir << "': " << failed.message()
                  << "\n";
        return 1;
    }
    if (sized) return CaptureSet(dir);
    const int status = CaptureSet(dir);
    if (status != 0) return status;
    frameWidth = 1080;
    frameHeight = 2340;
    pictureSuffix = "-phone";
    return CaptureSet(dir);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kCapture = "--capture=";
    constexpr const char* kSize = "--size=";
    const char* capture = nullptr;
    bool sized = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kCapture, std::strlen(kCapture)) == 0)
            capture = argv[i] + std::strlen(kCapture);
        if (std::strncmp(argv[i], kSize, std::strlen(kSize)) == 0) {
            int w = 0, h = 0;
            if (std::sscanf(argv[i] + std::strlen(kSize), "%dx%d", &w, &h) != 2 || w < 1 || h < 1 ||
                w > 16384 || h > 16384) {
                std::cerr << "render_bench: --size wants WxH, each 1 to 16384\n";
                return 2;
            }
            frameWidth = w;
            frameHeight = h;
            sized = true;
        }
    }
    if (capture) return Capture(capture, sized);
    return voltwing::bench::RunBenchmarks(argc, argv);
}
