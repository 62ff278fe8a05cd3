#pragma once
// A GL context with no window or display (EGL on Mesa's surfaceless platform) drawing into a
// framebuffer of its own: for tests and captures on machines without a screen.
#include <cstdint>
#include <memory>
#include <string>

namespace engine::gl {

class OffscreenContext {
public:
    // Null with the reason in `error` when no such context can be made here. On success the
    // context is current, the GL functions are loaded and the framebuffer is bound. With
    // `samples` above 1 the framebuffer is multisampled (anti-aliased) with the nearest count the
    // GL can give, logged when it is not the one asked; ReadPixels resolves it.
    static std::unique_ptr<OffscreenContext> Create(int32_t width, int32_t height,
                                                    std::string& error, int32_t samples = 0);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Samples per pixel of the framebuffer: 0 when it is not multisampled.
    int32_t samples() const { return samples_; }
    std::string description() const;

    struct Impl;

private:
    OffscreenContext() = default;
    std::unique_ptr<Impl> impl_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t samples_ = 0;
};

}  // namespace engine::gl
