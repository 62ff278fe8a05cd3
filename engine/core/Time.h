#pragma once
// Frame and game time of the current world, read the way gameplay code expects.
#include <cstdint>
#include <functional>

namespace engine {

struct TimeState {
    double time = 0;  // scaled game time at the start of the frame
    double unscaledTime = 0;
    double fixedTime = 0;  // game time of the last fixed step
    double realtime = 0;   // real seconds since the world started
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    float timeScale = 1;
    int32_t frameCount = 0;
    int32_t maximumFixedSteps = 8;
    bool inFixedStep = false;
};

class Time {
public:
    // Inside FixedUpdate these read the fixed step, as physics code expects.
    static float deltaTime();
    static float time();
    static float unscaledDeltaTime();
    static float unscaledTime();
    static float fixedDeltaTime();
    static float fixedTime();
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static double timeAsDouble();
    static int32_t frameCount();
    static float timeScale();
    static void SetTimeScale(float scale);
    static void SetFixedDeltaTime(float step);
};

// The real clock: seconds from an arbitrary origin. Injectable so tests and fixed-step headless
// runs control everything that is timed by real time.
using RealClock = std::function<double()>;
RealClock SteadyRealClock();

}  // namespace engine
