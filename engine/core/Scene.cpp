/*
 * Keeps a process-wide table of named scene builders and swaps the current world's content by
 * running one of them. A load request is checked against the table first, then runs at once
 * outside a tick, waits as a single pending name inside one, or joins the world's list of
 * asynchronous operations. All three routes end in the same activation step, which clears the
 * world, records the new active scene and calls the builder. The frame-end step serves the
 * asynchronous list before the pending name, so when both are due the pending scene replaces the
 * one just built.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/core/detail/WorldAccess.h"

namespace engine {

namespace {
struct Registry {
    std::vector<std::pair<std::string, SceneBuilder>> scenes;
    std::string start;
};
Registry& Scenes() {
    // Built on first use, so scenes can register from static initialisers in other source files
    // whatever order those run in.
    static Registry registry;
    return registry;
}
int32_t IndexOf(const std::string& name) {
    auto& list = Scenes().scenes;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].first == name) return static_cast<int32_t>(i);
    }
    return -1;
}
SceneLoadResult ReportUnknown(const std::string& name) {
    SceneLoadResult result{SceneLoadResult::Status::Unknown,
                           fmt::format("Scene '{}' couldn't be loaded: no scene of that name is "
                                       "registered",
                                       name)};
    Debug::LogError(result.message);
    return result;
}
}  // namespace

void SceneManager::RegisterScene(const std::string& name, SceneBuilder builder) {
    int32_t i = IndexOf(name);
    if (i >= 0) {
        // Replacing in place keeps the scene's index, and with it the build index and the default
        // start scene.
        Scenes().scenes[static_cast<size_t>(i)].second = std::move(builder);
    } else {
        Scenes().scenes.emplace_back(name, std::move(builder));
    }
}

bool SceneManager::HasScene(const std::string& name) {
    return IndexOf(name) >= 0;
}

std::vector<std::string> SceneManager::SceneNames() {
    std::vector<std::string> names;
    for (auto& [name, builder] : Scenes().scenes) names.push_back(name);
    return names;
}

void SceneManager::SetStartScene(const std::string& name) {
    // The name is not checked here, so it may be set before its scene registers; an empty name
    // brings back the first registered scene.
    Scenes().start = name;
}

std::string SceneManager::StartScene() {
    if (!Scenes().start.empty()) return Scenes().start;
    return Scenes().scenes.empty() ? std::string() : Scenes().scenes.front().first;
}

bool SceneManager::LoadScene(const std::string& name) {
    // True also covers a load that is only queued and a build that failed; TryLoadScene tells them
    // apart.
    return TryLoadScene(name).status != SceneLoadResult::Status::Unknown;
}

SceneLoadResult SceneManager::TryLoadScene(const std::string& name) {
    if (!HasScene(name)) return ReportUnknown(name);
    World& world = World::Get();
    if (world.inTick()) {
        // There is one slot: a second load in the same tick overwrites the first, and the last
        // name wins.
        world.scenes().pendingLoad = name;
        return {SceneLoadResult::Status::Queued, {}};
    }
    return world.scenes().Activate(world, name);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
    if (!HasScene(name)) {
        ReportUnknown(name);
        return nullptr;
    }
    World& world = World::Get();
    auto op = std::make_shared<AsyncOperation>();
    op->scene_ = name;
    op->requestFrame_ = world.time().frameCount;
    world.scenes().operations.push_back(op);
    return op;
}

Scene SceneManager::GetActiveScene() {
    World* w = World::Current();
    return w ? w->scenes().active : Scene{};
}

SceneLoadResult SceneState::Activate(World& world, const std::string& name) {
    int32_t index = IndexOf(name);
    if (index < 0) return ReportUnknown(name);
    // Copy: a builder may register scenes.
    SceneBuilder builder = Scenes().scenes[static_cast<size_t>(index)].second;
    detail::WorldAccess::ClearScene(world);
    // Set before the builder runs, so a builder asking for the active scene gets this one, with
    // isLoaded still false.
    active = Scene{name, index, false};
    SceneLoadResult result;
    {
        World::Batch batch(world);
        if (builder) {
            // The one place a build's failure is decided: logged for loads nobody waits on, and
            // answered to the caller that does.
            try {
                builder();
            } catch (const std::exception& e) {
                result = {SceneLoadResult::Status::BuildFailed,
                          fmt::format("Building scene '{}' failed: {}", name, e.what())};
                Debug::LogError(result.message);
            }
        }
    }
    active.isLoaded = true;
    return result;
}

void SceneState::OnFrameEnd(World& world) {
    // One activation per frame boundary, in request order.
    bool activated = false;
    // By index, holding each operation: a builder or a completion may request further loads.
    for (size_t i = 0; i < operations.size(); ++i) {
        std::shared_ptr<AsyncOperation> op = operations[i];
        if (op->isDone_) continue;
        // A request made in frame 10 is passed over at the end of frame 10 and can activate from
        // frame 11.
        if (world.time().frameCount <= op->requestFrame_) continue;
        if (op->progress_ < 0.9f) op->progress_ = 0.9f;
        // Stopping here keeps request order: an operation held back by allowSceneActivation also
        // holds back those behind it.
        if (!op->allowSceneActivation || activated) break;
        Activate(world, op->scene_);
        activated = true;
        op->progress_ = 1;
        op->isDone_ = true;
        if (op->completed) op->completed(*op);
    }
    std::erase_if(operations, [](const auto& op) { return op->isDone_; });
    if (!pendingLoad.empty()) {
        std::string name = std::move(pendingLoad);
        // Emptied before activating, so a load the builder queues survives until the next frame
        // end.
        pendingLoad.clear();
        Activate(world, name);
    }
}

}  // namespace engine
