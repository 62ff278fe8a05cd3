// Pixels between the GL and PNG files: reading back what was drawn, loading and writing images.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"

namespace engine::gl {

// Gives RGBA bytes with the top row first, read from the lower left corner of the bound
// framebuffer. The result is empty for a size below 1 or when the GL functions are not loaded.
std::vector<uint8_t> ReadPixels(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels;
    if (width < 1 || height < 1 || !FunctionsLoaded()) return pixels;
    const size_t row = static_cast<size_t>(width) * 4;
    pixels.resize(row * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint bound = 0;
    // Kept for putting the binding back after a resolve; 0 is the window's own framebuffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (bound != 0 && FramebufferSamples() > 1) {
        // A multisampled framebuffer of our own cannot be read: resolve it into a plain one first
        // (a window's own multisampled framebuffer resolves as it is read).
        GLuint fbo = 0, color = 0;
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        // Only the draw side moves to the new framebuffer; the multisampled one stays bound for
        // reading, as the source of the blit.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  color);
        // OpenGL ES resolves samples only between equal rectangles and matching formats, hence the
        // same corners twice and GL_RGBA8 as in the off-screen colour buffer.
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Sets the draw and read bindings together, so the caller's framebuffer is current again
        // before the temporary one goes.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &color);
    } else {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // GL reads from the bottom row up.
    std::vector<uint8_t> swap(row);
    // Swaps each row with its mirror image. For height 5, y takes 0 and 1: rows 0 and 4 swap, then
    // 1 and 3, and row 2 stays in place.
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t* a = pixels.data() + static_cast<size_t>(y) * row;
        uint8_t* b = pixels.data() + static_cast<size_t>(height - 1 - y) * row;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return pixels;
}

bool LoadPng(const std::string& path, TextureData& out, std::string& error) {
    // Passing an error code keeps the file test from throwing; a failed test counts as no file.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        error = "no picture file '" + path + "'";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb expand grey or RGB pictures to RGBA, so the copy below is w * h * 4
    // bytes whatever `channels` says. `out` is left untouched on failure.
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        error = "the picture file '" + path + "' cannot be read (" +
                (reason ? reason : "unknown format") + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return true;
}

// Takes tightly packed RGBA with the top row first, as ReadPixels returns it. A 2x2 picture must
// be exactly 16 bytes, so the empty result of a failed read is turned down here.
bool WritePng(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& rgba, std::string& error) {
    if (width < 1 || height < 1 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        error = "no picture to write (" + std::to_string(width) + "x" + std::to_string(height) +
                ", " + std::to_string(rgba.size()) + " bytes)";
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = "cannot write the PNG file '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace engine::gl
