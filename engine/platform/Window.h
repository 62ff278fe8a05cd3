#pragma once
// The desktop window and its GL context (GLFW underneath; nothing here names it). One window at
// a time. Pointer input arrives through `inputSource()` in framebuffer pixels with (0,0) at the
// bottom-left, ready to add to a world's input system.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/input/Input.h"

namespace engine {

struct WindowOptions {
    // Auto: OpenGL ES 3.0, else desktop GL 3.3 core. The others insist on one.
    enum class Api : int32_t { Auto, ES, DesktopGL };
    std::string title = "Voltwing";
    int32_t width = 1280;
    int32_t height = 720;
    bool visible = true;
    // On the primary monitor at its own resolution (width and height are then ignored).
    bool fullscreen = false;
    // Swaps wait for the display's refresh.
    bool vsync = true;
    // Multisample anti-aliasing: samples per pixel, 0 (or 1) for none. The window system picks the
    // nearest it has, or none where it has none.
    int32_t samples = 4;
    Api api = Api::Auto;
};

class Window {
public:
    // An OpenGL ES 3.0 context, or desktop GL 3.3 core where ES cannot be had. Null with the
    // reason in `error` when neither can be made (no display, no driver).
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Closing the window or pressing Escape asks to close.
    bool shouldClose() const;
    void RequestClose();
    // Takes the window system's events; input lands in `inputSource()`.
    void PollEvents();
    // Like PollEvents, but sleeps up to `seconds` until an event arrives (a hidden or minimised
    // window has nothing to draw).
    void WaitEvents(double seconds);
    // Asks the window system for a new client size; the framebuffer follows once it is granted.
    void SetSize(int32_t width, int32_t height);
    void SwapBuffers();

    int32_t framebufferWidth() const;
    int32_t framebufferHeight() const;
    // Framebuffer pixels per millimetre of the screen the window is on, 0 where the window system
    // does not say (a browser's CSS pixel counts as a phone's, 1/160 inch).
    float pixelsPerMillimetre() const;
    // Samples per pixel the renderer's own anti-aliasing should draw this frame with
    // (GLRenderer::SetMultisample). In a browser the canvas has none of its own, so that it can
    // be given up while frames run long: this is the samples asked for, or 0 while they are given
    // up. Elsewhere the window's framebuffer does it, and this is 0.
    int32_t renderSamples() const;
    // True for an OpenGL ES context, false for the desktop GL fallback.
    bool isES() const;
    std::string contextDescription() const;
    // Loader for GL entry points of this window's context (current on the calling thread).
    static void* GetProcAddress(const char* name);

    std::shared_ptr<IInputSource> inputSource() const;

    struct Impl;

private:
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
