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

using SceneBuilder = std::function<void()>;

class SceneManager {
public:
    // Registration is process-wide; the first registered scene is the start scene unless
    // SetStartScene names another.
    static void RegisterScene(const std::string& name, SceneBuilder builder);
    static bool HasScene(const std::string& name);
    static std::vector<std::string> SceneNames();
    static void SetStartScene(const std::string& name);
    static std::string StartScene();

    // Inside a frame the load happens at the frame's scene-activation point; outside, at once.
    // An unknown name logs an error naming it and changes nothing (answers false).
    static bool LoadScene(const std::string& name);
    // Answers null for an unknown name (after logging it).
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    static Scene GetActiveScene();
};

// Per-world scene state, driven by the world's frame loop.
struct SceneState {
    Scene active;
    std::string pendingLoad;
    std::vector<std::shared_ptr<AsyncOperation>> operations;
    void Activate(World& world, const std::string& name);
    void OnFrameEnd(World& world);
};

}  // namespace engine
