// In the browser the page owns the loop: each animation frame runs one tick, and the run lives on
// the heap because main() returns while the game goes on. Everything a native windowed run holds
// for its length (the sound device, the analytics sinks, the pilot, a recording or a replay) is
// held by the run here, and let go when it ends.
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include <optional>

#include "app/AnalyticsSetup.h"
#include "app/CommandRegistry.h"
#include "app/DataFolder.h"
#include "app/FightFigures.h"
#include "app/HeadlessRunner.h"
#include "app/Page.h"
#include "app/WindowedRunner.h"
#include "app/autoplay/Autopilot.h"
#include "app/replay/Replay.h"
#include "engine/audio/Audio.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/platform/Window.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"
#include "game/combatants/Player.h"
#include "game/session/GamesManager.h"

namespace voltwing::app {

namespace {

int64_t g_framesShown = 0;
struct WebRun;
WebRun* g_run = nullptr;

#if defined(VOLTWING_TEST_HOOKS)
std::string TestState();
// What the test hook last said of a run that has ended.
std::string g_endState;
#endif

// Hands the sound's Web Audio context to the page, which may resume it only inside a touch or
// click and suspends it while the tab is hidden; `output` is the node everything is mixed into.
EM_JS(void, ShareAudioWithPage, (), {
    var ctx = typeof AL != 'undefined' ? AL.currentCtx : null;
    Module.voltwingAudio = ctx ? {context : ctx.audioCtx, output : ctx.gain} : null;
    if (Module.onAudioReady && ctx) Module.onAudioReady(Module.voltwingAudio);
});

struct WebRun {
    WindowedOptions options;
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<DataFolderScope> dataFolder;
    std::unique_ptr<engine::AudioSession> audio;
    std::unique_ptr<engine::World> world;
    std::unique_ptr<FightFigures> figures;  // null without a fight
    std::optional<Autopilot> pilot;
    std::optional<ReplayScreen> replayScreen;
    std::optional<ReplayFeed> replay;
    // A recorded or replayed run steps fixed frames on a clock that follows them.
    bool fixedFrames = false;
    double fixedNow = 0;
    int64_t frame = 0;
};

void SyncScreen(WebRun& run) {
    engine::Window& window = *run.window;
    if (run.replayScreen) {
        // The replay says what size the screen is; the canvas follows it.
        if (window.framebufferWidth() != engine::Screen::width() ||
            window.framebufferHeight() != engine::Screen::height())
            window.SetSize(engine::Screen::width(), engine::Screen::height());
        return;
    }
    int32_t w = window.framebufferWidth(), h = window.framebufferHeight();
    if (w > 0 && h > 0 && (w != engine::Screen::width() || h != engine::Screen::height())) {
        engine::Screen::SetResolution(w, h);
        engine::Screen::SetPixelsPerMillimetre(window.pixelsPerMillimetre());
        if (run.world && run.options.run.record) run.options.run.record->ScreenResized(*run.world);
    }
}

// Lets go of the run, world first (the renderer in it goes before the window and its context),
// finishes its recording and tells the page how it ended.
void End(WebRun* run, int status) {
    emscripten_cancel_main_loop();
#if defined(VOLTWING_TEST_HOOKS)
    g_endState = TestState();
#endif
    g_run = nullptr;
    const std::shared_ptr<ReplayRecorder> record = run->options.run.record;
    if (record && run->world) record->Ended(*run->world);
    run->figures.reset();
    run->pilot.reset();
    run->replay.reset();
    run->world.reset();
    run->replayScreen.reset();
    if (record) {
        if (auto finished = record->Finish(); !finished) {
            engine::Debug::LogError(finished.error());
            status = kExitFailure;
        } else if (status == kExitOk) {
            TellPage("recorded", record->path());
        }
    }
    run->audio.reset();
    run->dataFolder.reset();
    run->window.reset();
    // What the collector has not had goes after the run, between the page's callbacks.
    AnalyticsSession::CloseInBackground(std::move(run->options.analytics));
    delete run;
    TellPage("ended", std::to_string(status));
}

void Frame(void* user) {
    auto* run = static_cast<WebRun*>(user);
    run->window->PollEvents();
    run->world->GetSystem<engine::gl::GLRenderer>().SetMultisample(run->window->renderSamples());
    if (run->replay) run->replay->BeforeFrame();
    SyncScreen(*run);
    if (run->pilot) run->pilot->Fly();
    if (run->fixedFrames) {
        run->world->Tick(run->options.run.dt);
        run->fixedNow += run->options.run.dt;
    } else {
        run->world->Tick();
    }
    ++run->frame;
    if (run->figures) run->figures->Sample();
    g_framesShown = run->frame;
    if (run->world->GetSystem<engine::gl::GLRenderer>().contextLost()) {
        engine::Debug::LogError("the GL context was lost; the game cannot draw any more");
        End(run, kExitFailure);
        return;
    }
    const bool replayOver =
        run->replay && run->figures && run->figures->ended() && !run->options.run.retry;
    if (run->window->shouldClose() || replayOver ||
        (run->options.frames > 0 && run->frame >= run->options.frames)) {
        End(run, kExitOk);
    }
}

}  // namespace

int RunWindowed(const WindowedOptions& options, std::ostream&, std::ostream& err) {
    if (!options.screenshot.empty()) {
        err << "voltwing: --screenshot needs a desktop window; the browser has none\n";
        return kExitUsage;
    }
    auto run = std::make_unique<WebRun>();
    run->options = options;
    std::string error;
    engine::WindowOptions windowOptions;
    windowOptions.width = options.width;
    windowOptions.height = options.height;
    windowOptions.samples = options.samples;
    run->window = engine::Window::Open(windowOptions, error);
    if (!run->window) {
        err << "voltwing: cannot draw in this browser: " << error << "\n";
        return kExitFailure;
    }
    if (!engine::gl::LoadFunctions(engine::Window::GetProcAddress, error)) {
        err << "voltwing: " << error << "\n";
        return kExitFailure;
    }
    engine::Debug::Log("Canvas open with " + run->window->contextDescription());

    run->dataFolder = std::make_unique<DataFolderScope>(options.run.dataDir);
    engine::Random::InitState(options.run.seed);
    engine::Random::InitCosmetic(options.run.seed);
    // The browser lets the sound start only after a touch or a click: the page resumes it then.
    run->audio = std::make_unique<engine::AudioSession>(engine::AudioDeviceKind::Speaker);
    ShareAudioWithPage();
    const RunOptions& runOptions = options.run;
    // The screen takes the canvas's size (or the replay's) before anything is laid out for it.
    if (runOptions.replay) run->replayScreen.emplace(runOptions.replay.get());
    SyncScreen(*run);
    run->world = std::make_unique<engine::World>();
    run->fixedFrames = runOptions.record || runOptions.replay;
    if (run->fixedFrames) {
        WebRun* self = run.get();
        run->world->SetRealClock([self] { return self->fixedNow; });
        run->world->UseSyntheticRealClock(true);
    }
    // A replay plays by itself: a finger on the page would change what it shows.
    if (!runOptions.replay)
        run->world->GetSystem<engine::InputSystem>().AddSource(run->window->inputSource());
    auto& renderer = run->world->GetSystem<engine::gl::GLRenderer>();
    if (!renderer.ready()) {
        err << "voltwing: the GL backend could not start: " << renderer.error() << "\n";
        return kExitFailure;
    }
    if (runOptions.record) runOptions.record->Attach(*run->world);
    try {
        LoadRequestedScene(runOptions.scene);
    } catch (const std::exception& e) {
        err << "voltwing: " << e.what() << "\n";
        return kExitFailure;
    }
    const bool fight = FightFigures::SceneHasFight();
    if (fight) run->figures = std::make_unique<FightFigures>();
    // The computer pilot plays beside the player's finger, through one of its own.
    if (runOptions.autoplay && fight) {
        auto finger = std::make_shared<engine::ScriptedInputSource>();
        run->world->GetSystem<engine::InputSystem>().AddSource(finger);
        run->pilot.emplace(finger, PilotOptions{runOptions.seed, runOptions.retry});
    }
    if (runOptions.replay) run->replay.emplace(*runOptions.replay, *run->world);
    // Not simulating an endless loop: main() returns and the runtime stays for the frames.
    g_run = run.get();
    emscripten_set_main_loop_arg(Frame, run.release(), 0, false);
    return kExitOk;
}

}  // namespace voltwing::app

// For the page and its tests: how many frames the game has drawn so far.
extern "C" EMSCRIPTEN_KEEPALIVE double voltwing_frames_shown() {
    return static_cast<double>(voltwing::app::g_framesShown);
}

// For the page: ends the run as closing a native window does (a recording is then finished and
// offered for download).
extern "C" EMSCRIPTEN_KEEPALIVE void voltwing_stop() {
    if (voltwing::app::g_run) voltwing::app::g_run->window->RequestClose();
}

// For the page: the tab is being hidden, perhaps for good; analytics events still waiting are
// sent now rather than at the next batch.
extern "C" EMSCRIPTEN_KEEPALIVE void voltwing_page_hidden() {
    using namespace voltwing::app;
    if (g_run && g_run->options.analytics) g_run->options.analytics->Flush();
}

#if defined(VOLTWING_TEST_HOOKS)
namespace voltwing::app {
namespace {

std::string TestState() {
    nlohmann::ordered_json state;
    state["frames"] = g_framesShown;
    if (g_run) {
        state["seed"] = g_run->options.run.seed;
        state["autoplay"] = g_run->pilot.has_value();
        state["replay"] = g_run->replay.has_value();
    }
    if (g_run && g_run->figures) g_run->figures->AddTo(state);
    if (g_run && g_run->options.analytics)
        state["analytics_events"] = g_run->options.analytics->eventCount();
    GamesManager* games = GamesManager::Instance();
    const Player* fighter = games ? games->GetPlayer() : nullptr;
    if (fighter) {
        const engine::Vector3 at = fighter->transform()->position();
        state["fighter"] = {at.x, at.y, at.z};
    }
    return state.dump();
}

}  // namespace
}  // namespace voltwing::app

// For the browser test: the run's seed and pilot, the fight's figures (shots, kills, ...) and
// where the fighter is, as JSON; after the run has ended, what it said at the end, with "ended"
// true. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* voltwing_test_state() {
    using namespace voltwing::app;
    static std::string text;
    if (g_run || g_endState.empty()) {
        text = TestState();
    } else {
        auto state = nlohmann::ordered_json::parse(g_endState);
        state["run_ended"] = true;
        text = state.dump();
    }
    return text.c_str();
}
#endif
#endif
