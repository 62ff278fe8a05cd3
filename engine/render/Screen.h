#pragma once
// The size of the drawing surface in pixels, and how many of them make a millimetre. The window
// (or a headless run) sets the size; until then it is 1920x1080.
#include <cstdint>

namespace engine {

class Screen {
public:
    static int32_t width();
    static int32_t height();
    // Sizes below one pixel are refused with a log line.
    static void SetResolution(int32_t width, int32_t height);

    // Pixels per millimetre: what the platform reported, or else a guess from the shape. A
    // portrait screen, or one at least kPhoneShape times as long as it is high, is taken for a
    // phone whose shorter side spans kPhoneMillimetres; any other for a 96-dpi monitor.
    static float pixelsPerMillimetre();
    // The platform's own figure; 0 (or anything not above 0) goes back to the guess.
    static void SetPixelsPerMillimetre(float density);
    static bool densityReported();
    static constexpr float kPhoneShape = 1.9f;
    static constexpr float kPhoneMillimetres = 62;
    static constexpr float kMonitorPixelsPerMillimetre = 96 / 25.4f;
    static constexpr int32_t kDefaultWidth = 1920;
    static constexpr int32_t kDefaultHeight = 1080;
};

}  // namespace engine
