#include "app/ProgressLine.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ostream>

namespace voltwing::app {
namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Clock(double seconds) {
    const auto whole = static_cast<int64_t>(std::floor(seconds));
    return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
}

}  // namespace

ProgressLine::ProgressLine(std::ostream* out, WallClock wallClock)
    : out_(out), wallClock_(wallClock ? std::move(wallClock) : WallClock(SteadySeconds)) {
    if (out_) lastWall_ = wallClock_();
}

void ProgressLine::Frame(double gameSeconds, int32_t level, int64_t liveObjects) {
    if (!out_) return;
    ++framesSinceLine_;
    const double now = wallClock_();
    const double elapsed = now - lastWall_;
    // The first frame shows the line at once, so a watcher sees the run has begun.
    if (wrote_ && elapsed < 1) return;
    const double fps = elapsed > 0 ? static_cast<double>(framesSinceLine_) / elapsed : 0;
    // "\x1b[K" clears what a longer earlier line left to the right.
    *out_ << fmt::format("\rgame time {}  level {}  objects {}  {:.0f} fps\x1b[K",
                         Clock(gameSeconds), level, liveObjects, fps)
          << std::flush;
    lastWall_ = now;
    framesSinceLine_ = 0;
    wrote_ = true;
}

void ProgressLine::Finish() {
    if (!out_ || !wrote_) return;
    *out_ << "\n" << std::flush;
    out_ = nullptr;
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace voltwing::app
