#pragma once
// Plays the game in a window in real time, one world tick per displayed frame.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "app/HeadlessRunner.h"

namespace voltwing::app {

class AnalyticsSession;

struct WindowedOptions {
    RunOptions run;          // seed, scene and data folder; `run.frames` is ignored
    int64_t frames = 0;      // stop after this many frames; 0 runs until the window closes
    std::string screenshot;  // with a path: the last frame is written there as a PNG
    int32_t width = 1280;
    int32_t height = 720;
    bool fullscreen = false;
    bool vsync = true;
    int32_t samples = 4;  // multisample anti-aliasing, 0 or 1 for none
    // The run's analytics sinks, kept for as long as it plays (in a browser, after RunWindowed
    // has returned).
    std::shared_ptr<AnalyticsSession> analytics;
};

// Answers the process exit status; failures (no display, no GL context, a bad screenshot path)
// are explained on `err`.
int RunWindowed(const WindowedOptions& options, std::ostream& out, std::ostream& err);

}  // namespace voltwing::app
