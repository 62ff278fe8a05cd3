#pragma once
// Runs the game without a window at a fixed frame time, so a seed reproduces a run exactly.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace voltwing::app {

struct RunOptions {
    int64_t frames = 600;
    uint32_t seed = 1;
    float dt = 1.0f / 60.0f;
    std::string scene;  // empty: the registered start scene
    bool autoplay = false;
    std::string dataDir;  // empty: the default raw data folder
};

// Seeds the generators, loads the scene into a fresh world, steps `frames` frames of `dt` and
// answers the result. Without any registered scene it runs an empty world and logs a warning.
nlohmann::ordered_json RunHeadless(const RunOptions& options);

}  // namespace voltwing::app
