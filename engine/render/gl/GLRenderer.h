#pragma once
// The OpenGL ES 3 drawing system. Attached to a world (`world.GetSystem<GLRenderer>()` with a GL
// context current and its functions loaded), it draws every frame into the bound framebuffer at
// the engine's Screen size: each enabled camera in depth order (mesh renderers lit by one
// directional light, particles as camera-facing quads, trails and lines as strips), then the UI
// canvases and the immediate-mode GUI on top. Its presence is what lets particles and trails
// simulate.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/Texture.h"

namespace engine::gl {

class GLRenderer final : public WorldSystem {
public:
    explicit GLRenderer(World& world);
    ~GLRenderer() override;
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    bool Draws() const override { return true; }
    void OnRender() override;

    // False when the GL set-up failed (no loaded functions, a shader that did not build); the
    // reason is in `error()` and nothing is drawn.
    bool ready() const;
    const std::string& error() const;
    // True once the driver reported the context lost (a reset GPU, a killed display): nothing
    // more can be drawn with it.
    bool contextLost() const;

    // The renderer's own multisample anti-aliasing, for a framebuffer without any of its own
    // (a browser's canvas, where it can then be turned off and on while the game runs): the
    // cameras draw into a framebuffer with `samples` per pixel (the nearest the GL gives), which
    // is resolved into the bound framebuffer before the UI, so the UI's pixels cost one sample.
    // The bound framebuffer's colour must then be RGBA8. 0 or 1 (the default) draws straight
    // into the bound framebuffer.
    void SetMultisample(int32_t samples);

    // The TrueType file text is drawn with (DejaVu Sans by default), read when text is next
    // drawn; one that is missing or damaged is an error naming it, and text is left out.
    void SetFontPath(const std::string& path);

    // What the last frame drew, for tests and diagnostics.
    struct FrameStats {
        int32_t cameras = 0;
        int32_t meshes = 0;
        int32_t particles = 0;
        int32_t trails = 0;
        int32_t graphics = 0;
        int32_t guiCommands = 0;
        int32_t drawCalls = 0;
    };
    const FrameStats& lastFrame() const;

    struct State;

private:
    World& world_;
    std::unique_ptr<State> state_;
};

// The bound framebuffer's pixels, RGBA8 with the rows from the top (as image files store them).
std::vector<uint8_t> ReadPixels(int32_t width, int32_t height);
// Reads a PNG file into RGBA8 rows (from the top); false with the reason, naming the file.
bool LoadPng(const std::string& path, TextureData& out, std::string& error);
// Writes RGBA8 rows (from the top) as a PNG file; false with the reason in `error`.
bool WritePng(const std::string& path, int32_t width, int32_t height,
              const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace engine::gl
