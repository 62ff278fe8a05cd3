#pragma once
// A world for tests and benchmarks: fixed frame time, scripted pointer input, a fake real clock,
// seeded generators and captured log lines.
#include <memory>
#include <string_view>

#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace engine::testing {

class TestWorld {
public:
    explicit TestWorld(float frameTime = 1.0f / 60.0f, uint32_t seed = 1,
                       bool keepConsoleLog = false);
    ~TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    World& world() { return *world_; }
    World* operator->() { return world_.get(); }

    // Steps whole frames of the fixed frame time.
    void Step(int32_t frames = 1);
    // Steps frames until at least `seconds` of game time have passed.
    void StepSeconds(float seconds);
    float frameTime() const { return frameTime_; }
    void SetFrameTime(float seconds) { frameTime_ = seconds; }

    // The fake real clock: advances with every frame, and on demand.
    double realNow() const { return fakeReal_; }
    void AdvanceRealClock(double seconds) { fakeReal_ += seconds; }

    ScriptedInputSource& input() { return *input_; }
    // Pointer helpers in screen pixels; they take effect at the next Step.
    void Press(Vector2 p) { input_->Press(p); }
    void MoveTo(Vector2 p) { input_->MoveTo(p); }
    void Release() { input_->Release(); }
    // Press in one frame and release in the next.
    void Click(Vector2 p);

    MemoryLogSink& log() { return *log_; }
    bool Logged(std::string_view needle, LogLevel level = LogLevel::Debug) const {
        return log_->Contains(needle, level);
    }

private:
    std::unique_ptr<World> world_;
    std::shared_ptr<ScriptedInputSource> input_;
    std::shared_ptr<MemoryLogSink> log_;
    std::vector<std::shared_ptr<ILogSink>> previousSinks_;
    float frameTime_;
    double fakeReal_ = 1000.0;
};

}  // namespace engine::testing
