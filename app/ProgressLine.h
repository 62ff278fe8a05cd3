#pragma once
// The progress line of a long headless run: game time, level, live objects and frames per second,
// rewritten in place about once a second of wall time. Only runs whose standard error is a
// terminal get one; anywhere else the line would be noise in a log or a pipe.
#include <cstdint>
#include <functional>
#include <iosfwd>

namespace voltwing::app {

class ProgressLine {
public:
    // Seconds of wall time, from any fixed origin.
    using WallClock = std::function<double()>;

    // Writes to `out` (null: never writes). The default clock is the steady clock.
    explicit ProgressLine(std::ostream* out, WallClock wallClock = {});
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // After every frame: shows the line at the first, then rewrites it when a wall second has
    // passed since the last time.
    void Frame(double gameSeconds, int32_t level, int64_t liveObjects);
    // Ends the line, so what follows starts on a fresh one; writes nothing more after it.
    void Finish();

private:
    std::ostream* out_;
    WallClock wallClock_;
    double lastWall_ = 0;
    int64_t framesSinceLine_ = 0;
    bool wrote_ = false;
};

// True when the process's standard error is a terminal.
bool StandardErrorIsTerminal();

}  // namespace voltwing::app
