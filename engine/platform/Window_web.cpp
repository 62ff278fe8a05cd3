// The browser's canvas as the window: GLFW makes the WebGL 2 context, the page's own events give
// touches (with their finger ids and phases) and the mouse, and the canvas is kept at the size it
// is shown at, so it follows rotation, times a pixel ratio: the device's own up to 2, and lower
// while frames run long (a phone's full ratio costs more pixels than it can draw at 60 a second),
// once the scene's anti-aliasing has been given up.
// A window given a size (a replay's screen) keeps that many pixels, shown whole within the page.
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "engine/platform/AdaptivePixelRatio.h"
#include "engine/platform/Window.h"
#include "engine/platform/detail/QueuedInput.h"
#include "engine/platform/detail/WindowStart.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";

using WindowInput = detail::QueuedInput;

}  // namespace

struct Window::Impl {
    GLFWwindow* window = nullptr;
    bool closeRequested = false;
    int32_t width = 1;
    int32_t height = 1;
    double cssWidth = 1;
    double cssHeight = 1;
    int32_t fixedWidth = 0;  // 0: follow the page's layout
    int32_t fixedHeight = 0;
    AdaptivePixelRatio pixelRatio;
    int32_t samples = 0;    // the anti-aliasing asked for, which the renderer does
    double lastFrame = -1;  // milliseconds, the page's clock
    std::shared_ptr<WindowInput> input = std::make_shared<WindowInput>();

    // Page events come in CSS pixels from the canvas's top-left; the engine wants canvas pixels
    // from the bottom-left.
    Vector2 ToPixels(double x, double y) const {
        double sx = cssWidth > 0 ? width / cssWidth : 1.0;
        double sy = cssHeight > 0 ? height / cssHeight : 1.0;
        return {static_cast<float>(x * sx), static_cast<float>(height - y * sy)};
    }

    // Once a frame: the time since the last one tells the pixel ratio what the drawing costs.
    void FitCanvas(bool frame) {
        double ratio = pixelRatio.ratio();
        if (frame || lastFrame < 0) {
            const double now = emscripten_get_now();
            const double seconds = lastFrame < 0 ? 0 : (now - lastFrame) / 1000;
            lastFrame = now;
            ratio = pixelRatio.Frame(seconds, emscripten_get_device_pixel_ratio());
        }
        double w = 0, h = 0;
        if (emscripten_get_element_css_size(kCanvas, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS) return;
        if (w < 1 || h < 1) return;  // hidden: keep the last size
        auto pw = static_cast<int32_t>(std::lround(w * ratio));
        auto ph = static_cast<int32_t>(std::lround(h * ratio));
        if (fixedWidth > 0) {
            pw = fixedWidth;
            ph = fixedHeight;
        }
        cssWidth = w;
        cssHeight = h;
        if (pw == width && ph == height) return;
        width = pw;
        height = ph;
        emscripten_set_canvas_element_size(kCanvas, width, height);
    }
};

namespace {

InputEvent::Kind TouchKind(int eventType) {
    switch (eventType) {
        case EMSCRIPTEN_EVENT_TOUCHSTART:
            return InputEvent::Kind::TouchBegin;
        case EMSCRIPTEN_EVENT_TOUCHMOVE:
            return InputEvent::Kind::TouchMove;
        case EMSCRIPTEN_EVENT_TOUCHEND:
            return InputEvent::Kind::TouchEnd;
        default:
            return InputEvent::Kind::TouchCancel;
    }
}

EM_BOOL OnTouch(int eventType, const EmscriptenTouchEvent* e, void* user) {
    auto* impl = static_cast<Window::Impl*>(user);
    const InputEvent::Kind kind = TouchKind(eventType);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        impl->input->Push(
            {kind, static_cast<int32_t>(t.identifier), impl->ToPixels(t.targetX, t.targetY)});
    }
    // Handled: the page must not scroll or zoom, nor make mouse events of the touches.
    return EM_TRUE;
}

// The page numbers left, middle, right as 0, 1, 2; the engine has left, right, middle.
int32_t EngineButton(unsigned short button) {
    switch (button) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 1;
        default:
            return -1;
    }
}

EM_BOOL OnMouse(int eventType, const EmscriptenMouseEvent* e, void* user) {
    auto* impl = static_cast<Window::Impl*>(user);
    const Vector2 at = impl->ToPixels(e->targetX, e->targetY);
    impl->input->Push({InputEvent::Kind::MouseMove, 0, at});
    if (eventType == EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    const int32_t button = EngineButton(e->button);
    if (button < 0 || button >= InputSystem::kButtons) return EM_FALSE;
    auto kind = eventType == EMSCRIPTEN_EVENT_MOUSEDOWN ? InputEvent::Kind::MouseDown
                                                        : InputEvent::Kind::MouseUp;
    impl->input->Push({kind, button, at});
    return EM_TRUE;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* e, void* user) {
    // The page scrolls down for positive deltas; the engine, like desktop windows, scrolls up.
    auto* impl = static_cast<Window::Impl*>(user);
    impl->input->Push({InputEvent::Kind::Scroll,
                       0,
                       {static_cast<float>(-e->deltaX), static_cast<float>(-e->deltaY)}});
    return EM_TRUE;
}

// The page's events go to `user`'s input; null takes the callbacks off.
void Listen(Window::Impl* user) {
    emscripten_set_touchstart_callback(kCanvas, user, EM_TRUE, user ? OnTouch : nullptr);
    emscripten_set_touchmove_callback(kCanvas, user, EM_TRUE, user ? OnTouch : nullptr);
    emscripten_set_touchend_callback(kCanvas, user, EM_TRUE, user ? OnTouch : nullptr);
    emscripten_set_touchcancel_callback(kCanvas, user, EM_TRUE, user ? OnTouch : nullptr);
    emscripten_set_mousedown_callback(kCanvas, user, EM_TRUE, user ? OnMouse : nullptr);
    emscripten_set_mouseup_callback(kCanvas, user, EM_TRUE, user ? OnMouse : nullptr);
    emscripten_set_mousemove_callback(kCanvas, user, EM_TRUE, user ? OnMouse : nullptr);
    emscripten_set_wheel_callback(kCanvas, user, EM_TRUE, user ? OnWheel : nullptr);
}

}  // namespace

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
    error = detail::WindowSizeError(options);
    if (!error.empty()) return nullptr;
    if (options.api == WindowOptions::Api::DesktopGL) {
        error = "the browser has no desktop OpenGL, only WebGL 2 (OpenGL ES 3.0)";
        return nullptr;
    }
    if (!detail::StartWindowSystem("no canvas to draw on: ", error)) return nullptr;
    const std::string& lastError = detail::LastWindowSystemError();
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);  // the renderer uses none
    // No anti-aliasing of the canvas's own: the renderer draws it, so that it can be given up
    // while frames run long (it is most of a frame's cost on a software GL). Resolving into the
    // canvas needs the canvas's colour to be RGBA8, so the canvas keeps its alpha.
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    auto impl = std::make_unique<Impl>();
    impl->samples = options.samples > 1 ? options.samples : 0;
    AdaptivePixelRatio::Settings budget;
    budget.multisample = impl->samples > 0;
    impl->pixelRatio = AdaptivePixelRatio(budget);
    impl->window =
        glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (!impl->window) {
        error = "no WebGL 2 context (" +
                (lastError.empty() ? std::string("the browser refused it") : lastError) + ")";
        return nullptr;
    }
    glfwMakeContextCurrent(impl->window);
    impl->FitCanvas(false);
    Listen(impl.get());
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::~Window() {
    if (!impl_) return;
    // The callbacks point at this window: take them off before it goes.
    Listen(nullptr);
    if (impl_->window) glfwDestroyWindow(impl_->window);
}

bool Window::shouldClose() const {
    return impl_->closeRequested;
}

void Window::RequestClose() {
    impl_->closeRequested = true;
}

void Window::PollEvents() {
    // Events arrive between frames on their own; only the shown size needs asking for.
    impl_->FitCanvas(true);
}

void Window::WaitEvents(double) {
    // The browser calls back once a frame and cannot be made to sleep here.
    PollEvents();
}

void Window::SetSize(int32_t width, int32_t height) {
    // The page's layout sizes the canvas on the page; its pixels stay as asked, the picture shown
    // whole, letterboxed, rather than stretched.
    if (width < 1 || height < 1) return;
    impl_->fixedWidth = width;
    impl_->fixedHeight = height;
    EM_ASM({
        if (Module.canvas) Module.canvas.style.objectFit = 'contain';
    });
    impl_->FitCanvas(false);
}

void Window::SwapBuffers() {
    // The browser shows the frame when the frame callback returns.
}

int32_t Window::renderSamples() const {
    return impl_->pixelRatio.multisample() ? impl_->samples : 0;
}

float Window::pixelsPerMillimetre() const {
    if (!(impl_->cssWidth > 0)) return 0;
    return static_cast<float>(impl_->width / impl_->cssWidth * 160 / 25.4);
}

int32_t Window::framebufferWidth() const {
    return impl_->width;
}

int32_t Window::framebufferHeight() const {
    return impl_->height;
}

bool Window::isES() const {
    return true;
}

std::string Window::contextDescription() const {
    return "WebGL 2 (OpenGL ES 3.0)";
}

void* Window::GetProcAddress(const char* name) {
    return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

std::shared_ptr<IInputSource> Window::inputSource() const {
    return impl_->input;
}

}  // namespace engine
#endif
