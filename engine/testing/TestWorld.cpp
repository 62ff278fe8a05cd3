/*
 * Runs a World on made-up time: each frame moves the fake clock and ticks the world by the same
 * amount, with log lines captured in memory.
 */
#include "engine/testing/TestWorld.h"

namespace engine::testing {

TestWorld::TestWorld(float frameTime, uint32_t seed, bool keepConsoleLog)
    : input_(std::make_shared<ScriptedInputSource>()),
      log_(std::make_shared<MemoryLogSink>()),
      frameTime_(frameTime) {
    previousSinks_ = Debug::Sinks();
    std::vector<std::shared_ptr<ILogSink>> sinks{log_};
    if (keepConsoleLog) sinks.push_back(std::make_shared<ConsoleLogSink>(LogLevel::Warning));
    Debug::SetSinks(std::move(sinks));
    // Seeded before the world exists, so anything random during its construction repeats too.
    Random::InitState(seed);
    Random::InitCosmetic(seed);
    world_ = std::make_unique<World>();
    world_->SetRealClock([this] { return fakeReal_; });
    world_->GetSystem<engine::InputSystem>().AddSource(input_);
}

TestWorld::~TestWorld() {
    // The world goes first, so lines logged while it shuts down still reach the captured log.
    world_.reset();
    Debug::SetSinks(previousSinks_);
}

void TestWorld::Step(int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        fakeReal_ += frameTime_;
        world_->Tick(frameTime_);
    }
}

void TestWorld::StepSeconds(float seconds) {
    // The slack keeps rounding in the summed frame times from costing an extra frame.
    double end = world_->time().time + seconds - 1e-6;
    while (world_->time().time < end) Step();
}

void TestWorld::Click(Vector2 p) {
    Press(p);
    Step();
    Release();
    Step();
}

}  // namespace engine::testing
