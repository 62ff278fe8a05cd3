#pragma once
// Runs the game without a window at a fixed frame time, so a seed reproduces a run exactly.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace voltwing::app {

class ReplayRecorder;
struct Replay;

struct RunOptions {
    int64_t frames = 600;
    uint32_t seed = 1;
    float dt = 1.0f / 60.0f;
    std::string scene;  // empty: the registered start scene
    bool autoplay = false;
    // With autoplay: a fight that ends is retried through the HUD until the frames are used up.
    bool retry = false;
    // With autoplay: the random player instead of the pilot, playing on through the ending
    // banner (its retry is one of the controls it presses).
    bool randomPlay = false;
    std::string dataDir;               // empty: the default raw data folder
    std::ostream* progress = nullptr;  // where the progress line goes; null: none
    // Writes the run's pointer events down; a windowed run then steps fixed frames of `dt`.
    std::shared_ptr<ReplayRecorder> record;
    // Feeds the run's pointer events from a recorded run.
    std::shared_ptr<const Replay> replay;
};

// Loads `scene` into the current world now. Raises an error naming the scene when it is unknown
// or when its build failed (the build's own message, for example what its set-up lacks).
void LoadSceneChecked(const std::string& scene);

// Loads `requested`, or the registered start scene when it is empty, as LoadSceneChecked does.
// With no scene registered at all it logs a warning and leaves the world empty. Answers the name
// of the scene it loaded (empty for none).
std::string LoadRequestedScene(const std::string& requested);

// Seeds the generators, loads the scene into a fresh world, steps `frames` frames of `dt` and
// answers the result, with its memory and object figures (see SoakFigures). In builds with
// assertions a fight's invariants are checked after every frame; the first broken one raises an
// error naming it and the frame. Without any registered
// scene it runs an empty world and logs a warning.
nlohmann::ordered_json RunHeadless(const RunOptions& options);

// As RunHeadless(options); with `sceneObjects`, every scene object after the last frame is also
// added to it, one JSON object each: name, world position, rotation (Euler degrees) and scale, in
// creation order.
nlohmann::ordered_json RunHeadless(const RunOptions& options,
                                   std::vector<nlohmann::ordered_json>* sceneObjects);

// A float in its shortest round-trip form: 0.1f as 0.1, not 0.10000000149; whole values as
// integers; infinities and NaN as null.
nlohmann::ordered_json ShortestNumber(float value);

}  // namespace voltwing::app
