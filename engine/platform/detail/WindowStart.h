#pragma once
// What both window back-ends (Window_native.cpp, Window_web.cpp) do before they make a context:
// refuse a size without pixels, and start the window system once with its errors captured for
// the messages they give.
#include <fmt/format.h>

#include <string>

#include "engine/platform/Window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace engine::detail {

// The window system's last error since StartWindowSystem, for the message of a failed context.
inline std::string& LastWindowSystemError() {
    static std::string error;
    return error;
}

// Empty when a window of the options' size can be made, else why not.
inline std::string WindowSizeError(const WindowOptions& options) {
    if (options.width >= 1 && options.height >= 1) return {};
    return fmt::format("window size {}x{}: both must be at least 1", options.width, options.height);
}

// Captures the window system's errors from here on (clearing the last one) and starts it if it
// has not started yet. It then stays started for the rest of the process: terminating unloads the
// GL driver, which strands what the driver allocated. On failure answers false with `error` set
// to `failure` followed by the window system's message.
inline bool StartWindowSystem(const char* failure, std::string& error) {
    glfwSetErrorCallback([](int code, const char* description) {
        LastWindowSystemError() =
            fmt::format("{} (GLFW error 0x{:x})", description ? description : "?", code);
    });
    LastWindowSystemError().clear();
    static bool started = false;
    if (!started) {
        if (glfwInit() != GLFW_TRUE) {
            error = failure + LastWindowSystemError();
            return false;
        }
        started = true;
    }
    return true;
}

}  // namespace engine::detail
