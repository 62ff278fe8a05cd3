#pragma once
// A small hidden window for the tests that need a real one: null, with the reason in `error`,
// where there is no display or no window can be opened, so that the caller skips.
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/platform/Window.h"

namespace engine::test {

inline std::unique_ptr<Window> OpenHiddenWindow(std::string& error,
                                                WindowOptions::Api api = WindowOptions{}.api) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        error = "no display";
        return nullptr;
    }
    WindowOptions options;
    options.width = 64;
    options.height = 48;
    options.visible = false;
    options.api = api;
    return Window::Open(options, error);
}

}  // namespace engine::test
