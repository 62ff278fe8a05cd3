/*
 * Opens an OpenGL ES 3.0 context through EGL with no surface attached and gives it a framebuffer
 * object to draw into. Create climbs step by step: the process-wide display, the API, the context,
 * making it current, loading the GL functions and last the framebuffer, since GL calls need all
 * the earlier steps. A failed step returns null, and the destructor of the half-built object
 * undoes as much as was reached. Without VOLTWING_HAS_EGL, Create only reports that and returns
 * null.
 */
#include "engine/render/gl/OffscreenContext.h"

#include <fmt/format.h>

#include <utility>

#include "engine/core/Debug.h"
#include "engine/render/gl/GLApi.h"

#ifdef VOLTWING_HAS_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

namespace engine::gl {

// Zero names and the EGL_NO_ values mean "not made yet", which lets the destructor run after any
// stage of Create.
struct OffscreenContext::Impl {
#ifdef VOLTWING_HAS_EGL
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
#endif
    GLuint fbo = 0, color = 0, depth = 0;

    // The framebuffer with its two renderbuffers, bound; false (and nothing left) when the GL
    // cannot complete it.
    bool Make(int32_t width, int32_t height, int32_t samples) {
        // Releases names from an earlier Make before they are overwritten; a fresh Impl has none.
        Drop();
        // Empties errors recorded by earlier calls, which the check at the end would otherwise
        // blame on this framebuffer.
        while (glGetError() != GL_NO_ERROR) {
        }
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        const std::pair<GLuint*, GLenum> buffers[] = {{&color, GL_RGBA8},
                                                      {&depth, GL_DEPTH_COMPONENT24}};
        for (const auto& [id, format] : buffers) {
            glGenRenderbuffers(1, id);
            glBindRenderbuffer(GL_RENDERBUFFER, *id);
            // Both buffers take the same sample count, as a complete framebuffer requires; 0 and 1
            // mean plain storage.
            if (samples > 1)
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
            else
                glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // Storage that is too large shows up as a GL error, a bad set of attachments in the
        // status, so both are asked.
        if (glGetError() == GL_NO_ERROR &&
            glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            return true;
        Drop();
        return false;
    }
    // Needs the owning context to be current. Zeroing the names makes a second call do nothing.
    void Drop() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
    }
};

#ifdef VOLTWING_HAS_EGL
namespace {
void* EglProc(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// One display for the process, never terminated: the driver keeps state for the display's whole
// life, and starting it afresh for every context would leave a little behind each time.
EGLDisplay SharedDisplay(std::string& error) {
    // The first call's outcome is kept, good or bad: after a failure, later calls repeat the
    // stored reason and do not try again.
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // Stays local until eglInitialize succeeds, so `display` never holds one that failed to
        // start.
        EGLDisplay d = EGL_NO_DISPLAY;
        if (getPlatformDisplay)
            d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) {
            failure = "no surfaceless EGL display";
        } else if (!eglInitialize(d, nullptr, nullptr)) {
            failure = fmt::format("EGL would not start (error 0x{:x})", eglGetError());
        } else {
            display = d;
        }
    }
    if (display == EGL_NO_DISPLAY) error = failure;
    return display;
}
}  // namespace
#endif

std::unique_ptr<OffscreenContext> OffscreenContext::Create(int32_t width, int32_t height,
                                                           std::string& error, int32_t samples) {
    error.clear();
#ifndef VOLTWING_HAS_EGL
    (void)width;
    (void)height;
    (void)samples;
    error = "this build has no EGL";
    return nullptr;
#else
    if (width < 1 || height < 1) {
        error = fmt::format("off-screen size {}x{}: both must be at least 1", width, height);
        return nullptr;
    }
    std::unique_ptr<OffscreenContext> out(new OffscreenContext());
    out->impl_ = std::make_unique<Impl>();
    out->width_ = width;
    out->height_ = height;
    Impl& im = *out->impl_;

    im.display = SharedDisplay(error);
    if (im.display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = "EGL has no OpenGL ES";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                 EGL_NONE};
    // No config is named, as there is no surface to match; Make's renderbuffers set the colour and
    // depth formats.
    im.context = eglCreateContext(im.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (im.context == EGL_NO_CONTEXT) {
        error = fmt::format("no OpenGL ES 3.0 context (EGL error 0x{:x})", eglGetError());
        return nullptr;
    }
    if (!eglMakeCurrent(im.display, EGL_NO_SURFACE, EGL_NO_SURFACE, im.context)) {
        error = fmt::format("the context cannot be made current (EGL error 0x{:x})", eglGetError());
        return nullptr;
    }
    if (!LoadFunctions(EglProc, error)) return nullptr;

    int32_t n = NearestSamples(samples);
    if (n > 1 && !im.Make(width, height, n)) {
        // Too large to multisample here, most likely: the plain framebuffer may still fit.
        Debug::Log(
            fmt::format("Anti-aliasing: no {}x{} framebuffer of {} samples here; drawing "
                        "without it",
                        width, height, n));
        n = 0;
    }
    // If n is 4 and that Make fails, n becomes 0 and the plain one is tried here. If it worked, n
    // <= 1 is false and the good framebuffer is not rebuilt.
    if (n <= 1 && !im.Make(width, height, 0)) {
        error = "the off-screen framebuffer is incomplete";
        return nullptr;
    }
    // GL may allocate more samples than requested, so the count is read back instead of copied
    // from n.
    out->samples_ = n > 1 ? FramebufferSamples() : 0;
    return out;
#endif
}

OffscreenContext::~OffscreenContext() {
    if (!impl_) return;
#ifdef VOLTWING_HAS_EGL
    Impl& im = *impl_;
    // GL names go while the context still exists. Create may have stopped before the functions
    // were loaded, and then there is nothing to delete or to delete it with.
    if (im.context != EGL_NO_CONTEXT && FunctionsLoaded()) im.Drop();
    if (im.display != EGL_NO_DISPLAY) {
        // A context that is still current is only marked by eglDestroyContext, so it is released
        // first. The display stays up for later contexts.
        eglMakeCurrent(im.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (im.context != EGL_NO_CONTEXT) eglDestroyContext(im.display, im.context);
    }
#endif
}

std::string OffscreenContext::description() const {
    if (!FunctionsLoaded()) return "none";
    const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return fmt::format("{} on {}", v ? v : "?", r ? r : "?");
}

}  // namespace engine::gl
