#pragma once
// Scenes: builder functions registered by name, loaded by replacing every non-persistent object.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class World;

struct Scene {
    std::string name;
    int32_t buildIndex = -1;
    bool isLoaded = false;
    bool IsValid() const { return buildIndex >= 0; }
};

// The progress of an asynchronous scene load. Activation happens at a frame boundary, at least
// one frame after the request, and only once allowSceneActivation is true.
class AsyncOperation {
public:
    bool isDone() const { return isDone_; }
    float progress() const { return progress_; }
    bool allowSceneActivation = true;
    // Called on the main thread once the operation is done.
    std::function<void(AsyncOperation&)> completed;

private:
    friend class SceneManager;
    friend struct SceneState;
    bool isDone_ = false;
    float progress_ = 0;
    int32_t requestFrame_ = 0;
    std::string scene_;
};

// Builds a scene's objects into the current world. A builder that cannot finish throws; the
// exception's message says what its set-up lacks.
using SceneBuilder = std::function<void()>;

// What a load came to. `message` is the logged line for a failure and empty otherwise.
struct SceneLoadResult {
    enum class Status { Loaded, Queued, Unknown, BuildFailed };
    Status status = Status::Loaded;
    std::string message;
    bool failed() const { return status == Status::Unknown || status == Status::BuildFailed; }
};

class SceneManager {
public:
    // Registration is process-wide; the first registered scene is the start scene unless
    // SetStartScene names another. The game's scenes register from static initialisers in
    // content/ (scenes/MainScene.cpp, maps/MapScenes.cpp), which is why the executables link
    // voltwing_content whole-archive: an object file nobody references would drop its scenes.
    static void RegisterScene(const std::string& name, SceneBuilder builder);
    static bool HasScene(const std::string& name);
    static std::vector<std::string> SceneNames();
    static void SetStartScene(const std::string& name);
    static std::string StartScene();

    // Inside a frame the load happens at the frame's scene-activation point; outside, at once.
    // An unknown name logs an error naming it and changes nothing (answers false).
    static bool LoadScene(const std::string& name);
    // As LoadScene, but answers what came of it: outside a frame the scene is built at once and a
    // failed build comes back as BuildFailed with its message (it is logged as well); inside a
    // frame the load is Queued and a later failure is only logged.
    static SceneLoadResult TryLoadScene(const std::string& name);
    // Answers null for an unknown name (after logging it).
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    static Scene GetActiveScene();
};

// Per-world scene state, driven by the world's frame loop.
struct SceneState {
    Scene active;
    std::string pendingLoad;
    std::vector<std::shared_ptr<AsyncOperation>> operations;
    // Builds `name` into `world`; a builder's exception is logged and answered, never thrown.
    SceneLoadResult Activate(World& world, const std::string& name);
    void OnFrameEnd(World& world);
};

}  // namespace engine
