/*
 * Holds one process-wide surface size, readable before anything has set it.
 */
#include "engine/render/Screen.h"

#include "engine/core/Debug.h"

namespace engine {

namespace {
int32_t g_width = Screen::kDefaultWidth;
int32_t g_height = Screen::kDefaultHeight;
}  // namespace

int32_t Screen::width() {
    return g_width;
}
int32_t Screen::height() {
    return g_height;
}

void Screen::SetResolution(int32_t width, int32_t height) {
    // Refusal leaves both old values in place, so width and height stay at least 1 for callers
    // that divide by them.
    if (width < 1 || height < 1) {
        Debug::LogError(
            fmt::format("Screen size {}x{} refused: both must be at least 1", width, height));
        return;
    }
    g_width = width;
    g_height = height;
}

}  // namespace engine
