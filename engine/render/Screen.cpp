/*
 * Keeps one surface size and one pixel density for all callers, and guesses the density from the
 * size while no reported figure is stored.
 */
#include "engine/render/Screen.h"

#include "engine/core/Debug.h"

namespace engine {

namespace {
int32_t g_width = Screen::kDefaultWidth;
int32_t g_height = Screen::kDefaultHeight;
float g_density = 0;
}  // namespace

int32_t Screen::width() {
    return g_width;
}
int32_t Screen::height() {
    return g_height;
}

void Screen::SetResolution(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        Debug::LogError(
            fmt::format("Screen size {}x{} refused: both must be at least 1", width, height));
        return;
    }
    g_width = width;
    g_height = height;
}

}  // namespace engine

namespace engine {

float Screen::pixelsPerMillimetre() {
    if (g_density > 0) return g_density;
    const auto shorter = static_cast<float>(g_width < g_height ? g_width : g_height);
    const auto longer = static_cast<float>(g_width < g_height ? g_height : g_width);
    // At 1080x1920 or 2400x1080 this gives 1080 / 62, about 17.4; 1920x1080 falls short of 1.9 x
    // 1080 = 2052 and gets the monitor's 3.78.
    if (g_height > g_width || longer >= kPhoneShape * shorter) return shorter / kPhoneMillimetres;
    return kMonitorPixelsPerMillimetre;
}

void Screen::SetPixelsPerMillimetre(float density) {
    // NaN and figures from 1e6 up also become 0, which brings back the guess.
    g_density = density > 0 && density < 1e6f ? density : 0;
}

bool Screen::densityReported() {
    return g_density > 0;
}

}  // namespace engine
