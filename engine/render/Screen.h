#pragma once
// The size of the drawing surface in pixels. The window (or a headless run) sets it; until then it
// is 1920x1080.
#include <cstdint>

namespace engine {

class Screen {
public:
    static int32_t width();
    static int32_t height();
    // Sizes below one pixel are refused with a log line.
    static void SetResolution(int32_t width, int32_t height);
    static constexpr int32_t kDefaultWidth = 1920;
    static constexpr int32_t kDefaultHeight = 1080;
};

}  // namespace engine
