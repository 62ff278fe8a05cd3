#pragma once
// Replays: the pointer events a run's input delivers, written as JSON lines with their frame
// numbers while it plays, and fed back headless through the same input path. With the same seed
// and frame time a replay ends where the recorded run ended. The play command's --replay-record
// and --replay use these.
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/platform/Result.h"

namespace engine {
class World;
}

namespace voltwing::app {

// The tag on a replay's first line: a file without it was not written by this recorder.
inline constexpr const char* kReplayFormat = "voltwing-replay 1";

// Pointer positions are screen pixels, so a replay plays on a screen of the recorded size, and
// of its pixels per millimetre where the platform reported them (the HUD's layout, and so which
// presses land on its controls, follows them).
struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
    float pixelsPerMillimetre = 0;  // 0: none reported, the screen's guess
};

struct ReplayEvent {
    int64_t frame = 0;  // the frame count of the frame the input delivered it in (from 1)
    engine::InputEvent event;
    // Instead of a pointer event: the screen took this size before the frame (a window resized).
    std::optional<ScreenSize> resize;
};

struct Replay {
    std::string path;
    uint32_t seed = 0;
    float dt = 0;
    bool retry = false;                // the recorded run played on past a fight's end
    std::optional<ScreenSize> screen;  // the screen at the start; none: whatever the run has
    std::optional<int64_t> frames;     // how long the run went; none: it never said (a crash)
    std::vector<ReplayEvent> events;   // in delivery order; frames never go back
};

// Reads a replay file. A missing, unreadable, truncated or foreign file is an error naming the
// file and, for what is in it, the line.
engine::Result<Replay> LoadReplay(const std::string& path);

// An error saying so when `replay` was recorded with another seed or frame time.
engine::Status CheckReplayFits(const Replay& replay, uint32_t seed, float dt);

// Writes down what a world's input delivers, from every source, as it is delivered.
class ReplayRecorder : public std::enable_shared_from_this<ReplayRecorder> {
public:
    // Creates or truncates `path`; an error when it cannot. `retry` tells the replay to play on
    // past a fight's end, as the recorded run does.
    static engine::Result<std::shared_ptr<ReplayRecorder>> Open(const std::string& path,
                                                                uint32_t seed, float dt,
                                                                bool retry = false);
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Writes the header with the screen's size now, then records `world`'s input from its next
    // frame for as long as the world lives (it keeps the recorder alive that long).
    void Attach(engine::World& world);
    // After the screen changed size, before `world`'s next frame.
    void ScreenResized(const engine::World& world);
    // After the run's last frame: notes how many frames it ran, for the replay to run as many.
    void Ended(const engine::World& world);
    // Closes the file, after the world is gone; an error when a write failed (a full disk, say).
    engine::Status Finish();
    const std::string& path() const { return path_; }

private:
    ReplayRecorder(std::string path, uint32_t seed, float dt, bool retry)
        : path_(std::move(path)), seed_(seed), dt_(dt), retry_(retry) {}
    void Write(int64_t frame, const engine::InputEvent& event);

    std::string path_;
    uint32_t seed_;
    float dt_;
    bool retry_;
    std::ofstream file_;
};

// Gives the screen a replay's size for as long as it lives, then the size it had before.
class ReplayScreen {
public:
    explicit ReplayScreen(const Replay* replay);
    ~ReplayScreen();
    ReplayScreen(const ReplayScreen&) = delete;
    ReplayScreen& operator=(const ReplayScreen&) = delete;

private:
    ScreenSize before_;
    bool densityReported_ = false;
};

// Feeds a replay's events into a world's input, each in the frame it was recorded in.
class ReplayFeed {
public:
    // Adds a source of its own to `world`'s input; `replay` and `world` must outlive the feed.
    ReplayFeed(const Replay& replay, engine::World& world);
    ~ReplayFeed();
    ReplayFeed(const ReplayFeed&) = delete;
    ReplayFeed& operator=(const ReplayFeed&) = delete;

    // Before each frame: queues the events of the frame about to run (and resizes the screen).
    void BeforeFrame();

private:
    const Replay& replay_;
    engine::World& world_;
    std::shared_ptr<engine::ScriptedInputSource> source_;
    size_t next_ = 0;
};

}  // namespace voltwing::app
