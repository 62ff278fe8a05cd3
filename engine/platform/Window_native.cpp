/*
 * Makes one GLFW window with a GL context and turns GLFW's input callbacks into engine events.
 * Open tries OpenGL ES first and desktop GL second, as the options allow, then makes the context
 * current and ties the window to its Impl through GLFW's user pointer. PollEvents and WaitEvents
 * let GLFW run the callbacks, which find that Impl again, convert positions to framebuffer pixels
 * and push events into the queue that inputSource() hands out. Close requests do not pass through
 * the queue: they live in GLFW's own flag, which shouldClose() reads.
 */
#include "engine/platform/Window.h"
#include "engine/platform/detail/QueuedInput.h"
#include "engine/platform/detail/WindowStart.h"

#include <fmt/format.h>

#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace engine {

namespace {

using WindowInput = detail::QueuedInput;

}  // namespace

// GLFW holds the raw address of this object while the window lives, so it must stay at one place
// on the heap and outlast the window's callbacks.
struct Window::Impl {
    GLFWwindow* window = nullptr;
    bool es = false;
    std::shared_ptr<WindowInput> input = std::make_shared<WindowInput>();
    // The last position seen by the cursor or button callback, already in framebuffer pixels.
    Vector2 pointer{0, 0};

    // Cursor positions come in window coordinates from the top-left; the engine wants framebuffer
    // pixels from the bottom-left (they differ on high-density screens).
    Vector2 ToPixels(double x, double y) const {
        // Both sizes are asked for at each event, so a resize or a move to another screen needs no
        // bookkeeping. With a 1280x720 window over a 2560x1440 framebuffer the scales are 2, and a
        // cursor at (100, 50) becomes (200, 1440 - 100) = (200, 1340). A window size of zero, as
        // when minimised, falls back to a scale of 1 instead of dividing by zero.
        int ww = 0, wh = 0, fw = 0, fh = 0;
        glfwGetWindowSize(window, &ww, &wh);
        glfwGetFramebufferSize(window, &fw, &fh);
        double sx = ww > 0 ? static_cast<double>(fw) / ww : 1.0;
        double sy = wh > 0 ? static_cast<double>(fh) / wh : 1.0;
        return {static_cast<float>(x * sx), static_cast<float>(fh - y * sy)};
    }
};

namespace {

// Valid only once Open has set the user pointer; the callbacks dereference the result without a
// null check.
Window::Impl* ImplOf(GLFWwindow* w) {
    return static_cast<Window::Impl*>(glfwGetWindowUserPointer(w));
}

void OnCursor(GLFWwindow* w, double x, double y) {
    Window::Impl* impl = ImplOf(w);
    impl->pointer = impl->ToPixels(x, y);
    impl->input->Push({InputEvent::Kind::MouseMove, 0, impl->pointer});
}

void OnMouseButton(GLFWwindow* w, int button, int action, int) {
    // GLFW numbers left, right, middle as 0, 1, 2, as the engine does.
    if (button < 0 || button >= InputSystem::kButtons) return;
    // GLFW's button callback carries no position, so the cursor is asked for here. The move is
    // pushed ahead of the button event, so a reader taking events in order has the pointer in
    // place before the press or release.
    Window::Impl* impl = ImplOf(w);
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    impl->pointer = impl->ToPixels(x, y);
    auto kind = action == GLFW_PRESS ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp;
    impl->input->Push({InputEvent::Kind::MouseMove, 0, impl->pointer});
    impl->input->Push({kind, button, impl->pointer});
}

// Scroll offsets are steps, not positions, so they travel in the event's vector without pixel
// scaling or a flip.
void OnScroll(GLFWwindow* w, double dx, double dy) {
    ImplOf(w)->input->Push(
        {InputEvent::Kind::Scroll, 0, {static_cast<float>(dx), static_cast<float>(dy)}});
}

void OnKey(GLFWwindow* w, int key, int, int action, int) {
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) glfwSetWindowShouldClose(w, GLFW_TRUE);
}

GLFWwindow* TryCreateOnce(const WindowOptions& options, bool es, bool multisampled) {
    // GLFW hints persist from one window creation to the next. Resetting them keeps a failed ES
    // attempt's settings out of the desktop attempt that follows.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_SAMPLES, multisampled && options.samples > 1 ? options.samples : 0);
    if (es) {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    } else {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    if (options.fullscreen) {
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
            if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
                // Asking for the monitor's current size and refresh rate together lets the window
                // fill the screen without a change of video mode.
                glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
                return glfwCreateWindow(mode->width, mode->height, options.title.c_str(), monitor,
                                        nullptr);
            }
        }
        // No monitor to fill (a virtual display): an ordinary window of the asked size.
    }
    return glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
}

// A display with no multisampled configuration at all refuses the window: it is made without.
GLFWwindow* TryCreate(const WindowOptions& options, bool es) {
    GLFWwindow* w = TryCreateOnce(options, es, true);
    // With samples at 0 or 1 the first attempt already asked for no multisampling, so a second
    // would only repeat it.
    if (!w && options.samples > 1) w = TryCreateOnce(options, es, false);
    return w;
}

}  // namespace

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
    error = detail::WindowSizeError(options);
    if (!error.empty()) return nullptr;
    if (!detail::StartWindowSystem("no window system: ", error)) return nullptr;
    // A reference to shared text, not a copy: it is read again after each attempt, and the ES
    // reason must be copied out before the desktop attempt can replace it.
    std::string& lastError = detail::LastWindowSystemError();
    auto impl = std::make_unique<Impl>();
    std::string esError = "not tried";
    if (options.api != WindowOptions::Api::DesktopGL) {
        impl->es = true;
        impl->window = TryCreate(options, true);
        esError = lastError;
    }
    if (!impl->window && options.api != WindowOptions::Api::ES) {
        impl->es = false;
        // Overwrites the ES attempt's text, so that it cannot be reported as the desktop attempt's
        // reason.
        lastError = "not tried";
        impl->window = TryCreate(options, false);
    }
    if (!impl->window) {
        error = fmt::format("no OpenGL ES 3.0 context ({}) and no OpenGL 3.3 context ({})", esError,
                            options.api == WindowOptions::Api::ES ? "not tried" : lastError);
        return nullptr;
    }
    // The swap interval applies to the current context, so the context is made current first.
    glfwMakeContextCurrent(impl->window);
    glfwSwapInterval(options.vsync ? 1 : 0);
    // Set before the callbacks are installed, since they rely on it. Moving the unique_ptr into
    // the Window below changes the owner but not the address stored here.
    glfwSetWindowUserPointer(impl->window, impl.get());
    glfwSetCursorPosCallback(impl->window, OnCursor);
    glfwSetMouseButtonCallback(impl->window, OnMouseButton);
    glfwSetScrollCallback(impl->window, OnScroll);
    glfwSetKeyCallback(impl->window, OnKey);
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::~Window() {
    // Only the window goes; the input queue is shared, so a holder of inputSource() can keep it
    // longer.
    if (impl_ && impl_->window) glfwDestroyWindow(impl_->window);
}

bool Window::shouldClose() const {
    return glfwWindowShouldClose(impl_->window) == GLFW_TRUE;
}

void Window::RequestClose() {
    glfwSetWindowShouldClose(impl_->window, GLFW_TRUE);
}

void Window::PollEvents() {
    glfwPollEvents();
}

void Window::WaitEvents(double seconds) {
    glfwWaitEventsTimeout(seconds);
}

void Window::SetSize(int32_t width, int32_t height) {
    glfwSetWindowSize(impl_->window, width, height);
}

void Window::SwapBuffers() {
    glfwSwapBuffers(impl_->window);
}

// A mode 1920 wide on a 480 mm screen gives 4 units per millimetre; a framebuffer twice as wide as
// its window doubles that to 8. A missing mode or a zero width returns 0 before any division.
float Window::pixelsPerMillimetre() const {
    GLFWmonitor* monitor = glfwGetWindowMonitor(impl_->window);
    if (!monitor) monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    int mmWide = 0, mmHigh = 0;
    if (monitor) glfwGetMonitorPhysicalSize(monitor, &mmWide, &mmHigh);
    int ww = 0, wh = 0, fw = 0, fh = 0;
    glfwGetWindowSize(impl_->window, &ww, &wh);
    glfwGetFramebufferSize(impl_->window, &fw, &fh);
    if (!mode || mmWide <= 0 || ww <= 0 || fw <= 0) return 0;
    // The mode is in screen coordinates; the framebuffer may hold more pixels than those.
    return static_cast<float>(mode->width) / static_cast<float>(mmWide) * static_cast<float>(fw) /
           static_cast<float>(ww);
}

int32_t Window::renderSamples() const {
    return 0;
}

int32_t Window::framebufferWidth() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(impl_->window, &w, &h);
    return w;
}

int32_t Window::framebufferHeight() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(impl_->window, &w, &h);
    return h;
}

bool Window::isES() const {
    return impl_->es;
}

std::string Window::contextDescription() const {
    // The version comes from the context actually made, which may be newer than the one asked for.
    int major = glfwGetWindowAttrib(impl_->window, GLFW_CONTEXT_VERSION_MAJOR);
    int minor = glfwGetWindowAttrib(impl_->window, GLFW_CONTEXT_VERSION_MINOR);
    return fmt::format("{} {}.{}", impl_->es ? "OpenGL ES" : "OpenGL core", major, minor);
}

void* Window::GetProcAddress(const char* name) {
    return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

std::shared_ptr<IInputSource> Window::inputSource() const {
    return impl_->input;
}

}  // namespace engine
