#include <filesystem>
#include <fstream>

#include "app/CommandRegistry.h"
#include "app/DataFolder.h"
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

namespace voltwing::app {

namespace {

void SyncScreen(const engine::Window& window) {
    int32_t w = window.framebufferWidth(), h = window.framebufferHeight();
    // A minimised window has no pixels: keep the last size rather than refuse it every frame.
    if (w > 0 && h > 0 && (w != engine::Screen::width() || h != engine::Screen::height()))
        engine::Screen::SetResolution(w, h);
}

}  // namespace

int RunWindowed(const WindowedOptions& options, std::ostream& out, std::ostream& err) {
    if (!options.screenshot.empty()) {
        // Fail on a bad path before the run rather than after it, leaving nothing behind.
        std::error_code ignored;
        const bool existed = std::filesystem::exists(options.screenshot, ignored);
        bool writable =
            static_cast<bool>(std::ofstream(options.screenshot, std::ios::binary | std::ios::app));
        if (!existed) std::filesystem::remove(options.screenshot, ignored);
        if (!writable) {
            err << "voltwing: cannot write the screenshot file '" << options.screenshot << "'\n";
            return kExitFailure;
        }
    }

    std::string error;
    engine::WindowOptions windowOptions;
    windowOptions.width = options.width;
    windowOptions.height = options.height;
    std::unique_ptr<engine::Window> window = engine::Window::Open(windowOptions, error);
    if (!window) {
        err << "voltwing: cannot open a window: " << error
            << "; run with --headless to play without one\n";
        return kExitFailure;
    }
    if (!engine::gl::LoadFunctions(engine::Window::GetProcAddress, error)) {
        err << "voltwing: " << error << "\n";
        return kExitFailure;
    }
    engine::Debug::Log("Window open with " + window->contextDescription());

    const DataFolderScope dataFolder(options.run.dataDir);
    engine::Random::InitState(options.run.seed);
    engine::Random::InitCosmetic(options.run.seed);

    int status = kExitOk;
    {
        // The world (and the renderer in it) goes before the window and its context.
        engine::World world;
        world.input().AddSource(window->inputSource());
        SyncScreen(*window);
        auto& renderer = world.GetSystem<engine::gl::GLRenderer>();
        if (!renderer.ready()) {
            err << "voltwing: the GL backend could not start: " << renderer.error() << "\n";
            status = kExitFailure;
        } else {
            std::string scene =
                options.run.scene.empty() ? engine::SceneManager::StartScene() : options.run.scene;
            if (scene.empty()) {
                engine::Debug::LogWarning("No scene is registered: running an empty world");
            } else {
                try {
                    LoadSceneChecked(scene);
                } catch (const std::exception& e) {
                    err << "voltwing: " << e.what() << "\n";
                    status = kExitFailure;
                }
            }
            int64_t frame = 0;
            while (status == kExitOk && !window->shouldClose()) {
                window->PollEvents();
                SyncScreen(*window);
                world.Tick();
                ++frame;
                if (options.frames > 0 && frame >= options.frames) {
                    if (!options.screenshot.empty()) {
                        int32_t w = engine::Screen::width(), h = engine::Screen::height();
                        auto pixels = engine::gl::ReadPixels(w, h);
                        if (!engine::gl::WritePng(options.screenshot, w, h, pixels, error)) {
                            err << "voltwing: " << error << "\n";
                            status = kExitFailure;
                        } else {
                            out << "voltwing: wrote " << options.screenshot << " (" << w << "x" << h
                                << ", frame " << frame << ")\n";
                        }
                    }
                    break;
                }
                window->SwapBuffers();
            }
        }
    }
    return status;
}

}  // namespace voltwing::app
