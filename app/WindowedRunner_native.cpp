/*
 * Runs the game natively from opening a drawing surface to the exit status. RunWindowed proves the
 * screenshot path writable, has OpenSurface pick a window or an off-screen framebuffer, seeds the
 * generators, then builds a world, loads the scene and loops: events, screen size, pilot, tick,
 * swap. A recorder in the options switches the loop to fixed steps. Set-up order matters, because
 * the scene must find the data folder, seeds, clock and screen size already in place, and the
 * world must be destroyed while the GL context still exists.
 */
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/CommandRegistry.h"
#include "app/FightFigures.h"
#include "app/HeadlessRunner.h"
#include "app/WindowedRunner.h"
#include "app/autoplay/Autopilot.h"
#include "app/replay/Replay.h"
#include "engine/audio/Audio.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/platform/Window.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/OffscreenContext.h"

namespace voltwing::app {

namespace {

// Where the frames go: a window, or an off-screen framebuffer when a capture runs where no
// window can be opened.
struct Surface {
    // OpenSurface leaves exactly one of these two set when it succeeds; width() and height() rely
    // on that, as they use the off-screen context without a check whenever there is no window.
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::gl::OffscreenContext> offscreen;

    int32_t width() const { return window ? window->framebufferWidth() : offscreen->width(); }
    int32_t height() const { return window ? window->framebufferHeight() : offscreen->height(); }
    // Off screen there is nothing to close, so a run there goes on until the frame limit or a lost
    // GL context stops it.
    bool shouldClose() const { return window && window->shouldClose(); }
};

// Seconds a minimised window sleeps between looks at the window system.
constexpr double kHiddenWait = 0.1;

// Tries a window first and falls back to off-screen drawing only when a screenshot was asked for,
// since otherwise nobody would see the frames. On failure the reason is already on `err`, and the
// caller only has to return.
bool OpenSurface(const WindowedOptions& options, Surface& surface, std::ostream& out,
                 std::ostream& err) {
    std::string error;
    engine::WindowOptions windowOptions;
    windowOptions.width = options.width;
    windowOptions.height = options.height;
    windowOptions.fullscreen = options.fullscreen;
    windowOptions.vsync = options.vsync;
    windowOptions.samples = options.samples;
    surface.window = engine::Window::Open(windowOptions, error);
    if (surface.window) {
        // The GL entry points are looked up through the window's context, so this has to follow
        // Open and come before the sample query below.
        if (!engine::gl::LoadFunctions(engine::Window::GetProcAddress, error)) {
            err << "voltwing: " << error << "\n";
            return false;
        }
        engine::Debug::Log("Window open with " + surface.window->contextDescription());
        const int32_t samples = engine::gl::FramebufferSamples();
        // The window system may grant fewer samples than asked: 4 asked and 0 granted logs "4
        // samples asked, the window has 0 (none)". Asking for 0 or 1 logs nothing.
        if (options.samples > 1 && samples != options.samples) {
            engine::Debug::Log(fmt::format("Anti-aliasing: {} samples asked, the window has {}{}",
                                           options.samples, samples, samples > 1 ? "" : " (none)"));
        }
        return true;
    }
    if (options.screenshot.empty()) {
        err << "voltwing: cannot open a window: " << error
            << "; run with --headless to play without one\n";
        return false;
    }
    // Kept apart from `error`, so that the message below can give both reasons.
    std::string offscreenError;
    surface.offscreen = engine::gl::OffscreenContext::Create(options.width, options.height,
                                                             offscreenError, options.samples);
    if (!surface.offscreen) {
        err << "voltwing: cannot open a window (" << error << ") nor draw off screen ("
            << offscreenError << ")\n";
        return false;
    }
    out << "voltwing: no window here (" << error << "); rendering off screen with "
        << surface.offscreen->description() << "\n";
    return true;
}

bool WriteScreenshot(const std::string& path, int64_t frame, std::ostream& out, std::ostream& err) {
    std::string error;
    // The loop keeps Screen in step with the surface, so this is the size the last frame was drawn
    // at.
    int32_t w = engine::Screen::width(), h = engine::Screen::height();
    auto pixels = engine::gl::ReadPixels(w, h);
    if (!engine::gl::WritePng(path, w, h, pixels, error)) {
        err << "voltwing: " << error << "\n";
        return false;
    }
    out << "voltwing: wrote " << path << " (" << w << "x" << h << ", frame " << frame << ")\n";
    return true;
}

}  // namespace

int RunWindowed(const WindowedOptions& options, std::ostream& out, std::ostream& err) {
    if (!options.screenshot.empty()) {
        // Fail on a bad path before the run rather than after it, leaving nothing behind.
        std::error_code ignored;
        const bool existed = std::filesystem::exists(options.screenshot, ignored);
        // Append mode creates a missing file but leaves an existing picture's bytes alone. The
        // temporary stream closes at the end of this statement, before the probe file is removed.
        bool writable =
            static_cast<bool>(std::ofstream(options.screenshot, std::ios::binary | std::ios::app));
        if (!existed) std::filesystem::remove(options.screenshot, ignored);
        if (!writable) {
            err << "voltwing: cannot write the screenshot file '" << options.screenshot << "'\n";
            return kExitFailure;
        }
    }

    Surface surface;
    if (!OpenSurface(options, surface, out, err)) return kExitFailure;

    // Put back at the end; the failures above return before anything process-wide has changed.
    const std::string previousData = engine::Application::streamingAssetsPath();
    if (!options.run.dataDir.empty())
        engine::Application::SetStreamingAssetsPath(options.run.dataDir);
    // Seeded before the scene loads, so random draws made while it is built follow the seed too.
    engine::Random::InitState(options.run.seed);
    engine::Random::InitCosmetic(options.run.seed);

    int status = kExitOk;
    engine::AudioSession audio(engine::AudioDeviceKind::Speaker);
    // A recorded run steps fixed frames on a clock that follows them, as a headless replay will.
    const bool fixedFrames = options.run.record != nullptr;
    // Declared outside the world's block because the world's clock holds a reference to it.
    double fixedNow = 0;
    {
        // The world (and the renderer in it) goes before the window and its context.
        engine::World world;
        if (fixedFrames) {
            world.SetRealClock([&fixedNow] { return fixedNow; });
            world.UseSyntheticRealClock(true);
        }
        if (surface.window)
            world.GetSystem<engine::InputSystem>().AddSource(surface.window->inputSource());
        engine::Screen::SetResolution(surface.width(), surface.height());
        if (surface.window)
            engine::Screen::SetPixelsPerMillimetre(surface.window->pixelsPerMillimetre());
        // Attached before the scene loads, so the recorder is there from the world's first frame.
        if (options.run.record) options.run.record->Attach(world);
        auto& renderer = world.GetSystem<engine::gl::GLRenderer>();
        if (!renderer.ready()) {
            err << "voltwing: the GL backend could not start: " << renderer.error() << "\n";
            status = kExitFailure;
        } else {
            try {
                LoadRequestedScene(options.run.scene);
            } catch (const std::exception& e) {
                err << "voltwing: " << e.what() << "\n";
                status = kExitFailure;
            }
            // The computer pilot plays beside the mouse, through a finger of its own.
            std::optional<Autopilot> pilot;
            // Asked only after loading, since the answer depends on the scene now in the world; a
            // scene without a fight gets no pilot.
            if (status == kExitOk && options.run.autoplay && FightFigures::SceneHasFight()) {
                // Shared by the pilot, which moves it, and the input system, which reads it as one
                // more source beside the window's.
                auto finger = std::make_shared<engine::ScriptedInputSource>();
                world.GetSystem<engine::InputSystem>().AddSource(finger);
                pilot.emplace(finger, PilotOptions{options.run.seed, options.run.retry});
            }
            int64_t frame = 0;
            while (status == kExitOk && !surface.shouldClose()) {
                if (surface.window) {
                    // A window shrunk to nothing has no pixels to draw: the game waits with it.
                    if (surface.width() < 1 || surface.height() < 1) {
                        // Sleeping here keeps a minimised game from spinning. The `continue` skips
                        // the tick and the frame count, so hidden time does not use up
                        // `options.frames`.
                        surface.window->WaitEvents(kHiddenWait);
                        continue;
                    }
                    // Polled before the size is read, so a resize takes effect in the frame about
                    // to be drawn.
                    surface.window->PollEvents();
                }
                const int32_t w = surface.width(), h = surface.height();
                if (w > 0 && h > 0 &&
                    (w != engine::Screen::width() || h != engine::Screen::height())) {
                    engine::Screen::SetResolution(w, h);
                    if (surface.window)
                        engine::Screen::SetPixelsPerMillimetre(
                            surface.window->pixelsPerMillimetre());
                    // Told after Screen has its new values, so the recorder can read them from
                    // there.
                    if (options.run.record) options.run.record->ScreenResized(world);
                }
                // The pilot acts before the tick, so its finger's input is in place for the frame
                // being stepped.
                if (pilot) pilot->Fly();
                if (fixedFrames) {
                    world.Tick(options.run.dt);
                    // Advanced after the tick, so a frame sees the time at its start: with dt at
                    // 1/60, the first tick reads 0 and the third 2/60 s.
                    fixedNow += options.run.dt;
                } else {
                    world.Tick();
                }
                ++frame;
                // Checked ahead of the frame limit, so a lost context ends the run as a failure
                // and no screenshot is written from it.
                if (renderer.contextLost()) {
                    err << "voltwing: the GL context was lost; the game cannot draw any more\n";
                    status = kExitFailure;
                    break;
                }
                // `frame` already counts the tick just done, so a limit of 1 draws one frame. The
                // picture is read before any swap, because GL leaves the back buffer undefined
                // after one.
                if (options.frames > 0 && frame >= options.frames) {
                    if (!options.screenshot.empty() &&
                        !WriteScreenshot(options.screenshot, frame, out, err))
                        status = kExitFailure;
                    break;
                }
                if (surface.window) surface.window->SwapBuffers();
            }
            // Needs the living world, so it stays inside the block. It also runs when the scene
            // failed to load or the context was lost.
            if (options.run.record) options.run.record->Ended(world);
        }
    }
    engine::Application::SetStreamingAssetsPath(previousData);
    engine::Screen::SetPixelsPerMillimetre(0);
    return status;
}

}  // namespace voltwing::app
