// In the browser the page owns the loop: each animation frame runs one tick, and the run lives on
// the heap because main() returns while the game goes on.
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include "app/CommandRegistry.h"
#include "app/DataFolder.h"
#include "app/FightFigures.h"
#include "app/HeadlessRunner.h"
#include "app/WindowedRunner.h"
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

struct WebRun {
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<DataFolderScope> dataFolder;
    std::unique_ptr<engine::World> world;
    std::unique_ptr<FightFigures> figures;  // for the page's test hook; null without a fight
    int64_t frames = 0;
    int64_t frame = 0;
};

void SyncScreen(const engine::Window& window) {
    int32_t w = window.framebufferWidth(), h = window.framebufferHeight();
    if (w > 0 && h > 0 && (w != engine::Screen::width() || h != engine::Screen::height())) {
        engine::Screen::SetResolution(w, h);
        engine::Screen::SetPixelsPerMillimetre(window.pixelsPerMillimetre());
    }
}

void Frame(void* user) {
    auto* run = static_cast<WebRun*>(user);
    run->window->PollEvents();
    SyncScreen(*run->window);
    run->world->Tick();
    ++run->frame;
    if (run->figures) run->figures->Sample();
    g_framesShown = run->frame;
    if (run->window->shouldClose() || (run->frames > 0 && run->frame >= run->frames)) {
        emscripten_cancel_main_loop();
        // The world (and the renderer in it) goes before the window and its context.
        g_run = nullptr;
        run->figures.reset();
        run->world.reset();
        run->dataFolder.reset();
        run->window.reset();
        delete run;
    }
}

}  // namespace

int RunWindowed(const WindowedOptions& options, std::ostream&, std::ostream& err) {
    if (!options.screenshot.empty()) {
        err << "voltwing: --screenshot needs a desktop window; the browser has none\n";
        return kExitUsage;
    }
    auto run = std::make_unique<WebRun>();
    std::string error;
    engine::WindowOptions windowOptions;
    windowOptions.width = options.width;
    windowOptions.height = options.height;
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
    run->world = std::make_unique<engine::World>();
    run->world->input().AddSource(run->window->inputSource());
    SyncScreen(*run->window);
    auto& renderer = run->world->GetSystem<engine::gl::GLRenderer>();
    if (!renderer.ready()) {
        err << "voltwing: the GL backend could not start: " << renderer.error() << "\n";
        return kExitFailure;
    }
    try {
        LoadRequestedScene(options.run.scene);
    } catch (const std::exception& e) {
        err << "voltwing: " << e.what() << "\n";
        return kExitFailure;
    }
    if (FightFigures::SceneHasFight()) run->figures = std::make_unique<FightFigures>();
    run->frames = options.frames;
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

// For the browser test: the fight's figures (shots, kills, ...) and where the fighter is, as JSON;
// the text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* voltwing_test_state() {
    using namespace voltwing::app;
    static std::string text;
    nlohmann::ordered_json state;
    state["frames"] = g_framesShown;
    if (g_run && g_run->figures) g_run->figures->AddTo(state);
    GamesManager* games = GamesManager::Instance();
    const Player* fighter = games ? games->GetPlayer() : nullptr;
    if (fighter) {
        const engine::Vector3 at = fighter->transform()->position();
        state["fighter"] = {at.x, at.y, at.z};
    }
    text = state.dump();
    return text.c_str();
}
#endif
