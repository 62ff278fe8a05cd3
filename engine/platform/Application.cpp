/*
 * Holds two process-wide settings, the data folder path and a platform override, and does the
 * platform layer's work for each frame. The path sits behind a mutex and is copied out under it,
 * while the override is one atomic number that platform() consults before the compile-time choice.
 * InstallFramePump registers PumpFrame with World, and each pump advances web requests ahead of
 * one-shot timers.
 */
#include "engine/platform/Application.h"

#include <atomic>
#include <mutex>

#include "engine/core/World.h"
#include "engine/platform/Http.h"
#include "engine/platform/OneShotTimer.h"

namespace engine {

namespace {

std::mutex& PathMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& StreamingAssets() {
    static std::string path = "assets/StreamingAssets";
    return path;
}

// Lies outside the enum, whose values run from Android at 0 to WebGLPlayer at 4, so every platform
// can be stored as an override.
constexpr int32_t kNoOverride = -1;
std::atomic<int32_t> platformOverride{kNoOverride};

}  // namespace

const char* RuntimePlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
        case RuntimePlatform::WindowsEditor:
            return "WindowsEditor";
        case RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case RuntimePlatform::WebGLPlayer:
            return "WebGLPlayer";
    }
    return "Unknown";
}

std::string Application::streamingAssetsPath() {
    std::lock_guard lock(PathMutex());
    // The copy is made before the lock is released, so a later SetStreamingAssetsPath cannot
    // change a caller's string.
    return StreamingAssets();
}

void Application::SetStreamingAssetsPath(std::string path) {
    std::lock_guard lock(PathMutex());
    StreamingAssets() = std::move(path);
}

RuntimePlatform Application::buildPlatform() {
#if defined(__EMSCRIPTEN__)
    return RuntimePlatform::WebGLPlayer;
#else
    return RuntimePlatform::LinuxPlayer;
#endif
}

RuntimePlatform Application::platform() {
    const int32_t forced = platformOverride.load(std::memory_order_relaxed);
    return forced == kNoOverride ? buildPlatform() : static_cast<RuntimePlatform>(forced);
}

void Application::SetPlatformOverride(std::optional<RuntimePlatform> platform) {
    platformOverride.store(platform ? static_cast<int32_t>(*platform) : kNoOverride,
                           std::memory_order_relaxed);
}

void Application::PumpFrame() {
    WebRequest::PumpAll();
    OneShotTimer::PumpMainThread();
}

void Application::InstallFramePump() noexcept {
    World::SetFramePump(&Application::PumpFrame);
}

}  // namespace engine
