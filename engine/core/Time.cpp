/*
 * Answers time queries from the current world's TimeState, or from a default one when there is no
 * world. Only deltaTime, time and timeAsDouble switch to the fixed-step values during a fixed
 * step. The setters write to the current world and change nothing without one.
 */
#include "engine/core/Time.h"

#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// Without a world, the clocks read 0, timeScale 1 and fixedDeltaTime 0.02.
const TimeState kNoWorld{};
const TimeState& State() {
    World* w = World::Current();
    return w ? w->time() : kNoWorld;
}
}  // namespace

float Time::deltaTime() {
    const TimeState& t = State();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::time() {
    const TimeState& t = State();
    // Past 16384 seconds a float advances in steps of about 0.002; timeAsDouble keeps the
    // precision.
    return static_cast<float>(t.inFixedStep ? t.fixedTime : t.time);
}
double Time::timeAsDouble() {
    const TimeState& t = State();
    return t.inFixedStep ? t.fixedTime : t.time;
}
float Time::unscaledDeltaTime() {
    return State().unscaledDeltaTime;
}
float Time::unscaledTime() {
    return static_cast<float>(State().unscaledTime);
}
float Time::fixedDeltaTime() {
    return State().fixedDeltaTime;
}
float Time::fixedTime() {
    return static_cast<float>(State().fixedTime);
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(State().realtime);
}
double Time::realtimeSinceStartupAsDouble() {
    return State().realtime;
}
int32_t Time::frameCount() {
    return State().frameCount;
}
float Time::timeScale() {
    return State().timeScale;
}
void Time::SetTimeScale(float scale) {
    // Checked first because NaN is not below 0 and would pass the clamp below, which turns -0.5
    // into 0.
    if (!std::isfinite(scale)) {
        Debug::LogError(fmt::format("Time.timeScale {} is not a finite number: ignored", scale));
        return;
    }
    if (World* w = World::Current()) w->time().timeScale = scale < 0 ? 0 : scale;
}
void Time::SetFixedDeltaTime(float step) {
    if (World* w = World::Current()) {
        if (step > 0 && std::isfinite(step)) {
            w->time().fixedDeltaTime = step;
        } else {
            Debug::LogError(fmt::format("Time.fixedDeltaTime {} must be a positive number", step));
        }
    }
}

}  // namespace engine
