#pragma once
// What the running application knows about itself: its raw data folder and the platform kind.
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

enum class RuntimePlatform : int32_t {
    Android,
    IPhonePlayer,
    WindowsEditor,
    LinuxPlayer,
    WebGLPlayer
};
const char* RuntimePlatformName(RuntimePlatform platform);

class Application {
public:
    // The folder of files shipped unchanged with the application; relative paths are taken from
    // the working directory. Default "assets/StreamingAssets".
    static std::string streamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);

    // The platform this build runs on, unless a test has posed as another one.
    static RuntimePlatform platform();
    static RuntimePlatform buildPlatform();
    // nullopt goes back to the build's own platform.
    static void SetPlatformOverride(std::optional<RuntimePlatform> platform);

    // The platform layer's share of a frame, called by the world on the main thread: advances
    // in-flight web requests and, where there are no threads, fires due one-shot timers.
    static void PumpFrame();
    // Hands PumpFrame to the world's frame loop (World::SetFramePump); web requests and timers
    // call it as they start, so the loop pumps from the first piece of work on. Harmless twice.
    static void InstallFramePump() noexcept;
};

}  // namespace engine
