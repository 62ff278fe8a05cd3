/*
 * Builds the GL programs, buffers and textures the renderer draws with, then draws each frame
 * through the mesh, effects and UI passes and frees it all at the end. The passes share one State,
 * which holds the GL objects, the caches and the frame's counts. The GL functions must be loaded
 * before construction, because the constructor makes everything at once and sets `ready` as its
 * last step. OnRender does nothing without that flag, and clears it for good when the context is
 * lost. Settings such as the sample count and the font path are only recorded when set, and take
 * effect in a later frame.
 */
#include "engine/render/gl/GLRenderer.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/core/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/Shaders.h"
#include "engine/render/gl/detail/RendererState.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/html5_webgl.h>
#endif

namespace engine::gl {

namespace {

#ifdef __EMSCRIPTEN__
// A page's getError waits for the GPU process to finish every command sent so far, which takes the
// whole frame's drawing out of the pipeline (on software GL it was nearly all of a frame). The
// context's own flag says the same without the wait.
bool ContextWasLost() {
    return emscripten_is_webgl_context_lost(emscripten_webgl_get_current_context());
}
#else
// Errors queue one per kind; a lost context reports itself among them.
bool ContextWasLost() {
    constexpr GLenum kContextLost = 0x0507;
    bool lost = false;
    // At most eight reads, so a context that reports an error every time cannot hold the loop
    // forever.
    for (int i = 0; i < 8; ++i) {
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        // Reading goes on after a match, so errors still queued behind it are not left for the
        // next frame's check.
        if (e == kContextLost) lost = true;
    }
    return lost;
}
#endif

// Everything drawn in batches (UI, text, particles, trails): vertex colour times the texture;
// solid shapes use a one-pixel white texture, glyphs and spots white with their coverage as alpha.
const char* kFlatVertex = R"(
in vec3 aPosition;
in vec2 aUV;
in vec4 aColor;
uniform mat4 uMVP;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = uMVP * vec4(aPosition, 1.0);
}
)";

const char* kFlatFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = vColor * texture(uTexture, vUV);
}
)";

// Returns a shader the caller must delete, or 0 with the driver's log in `error` and nothing left
// allocated. A log longer than the buffer is cut short and still ends in a null.
GLuint Compile(GLenum kind, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Puts the context's prelude before both sources, so the sources carry no version line of their
// own. An attribute's place in `attributes` becomes its location, so the list's order must agree
// with the vertex array set-up.
GLuint Link(const char* vertex, const char* fragment, const std::vector<const char*>& attributes,
            std::string& error) {
    std::string prelude = ShaderPrelude();
    GLuint vs = Compile(GL_VERTEX_SHADER, prelude + vertex, error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, prelude + fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Bound locations take effect only at the next link, so this must come before glLinkProgram.
    // Binding a name the shader does not use is no error, which lets programs with different
    // inputs share one list.
    for (size_t i = 0; i < attributes.size(); ++i)
        glBindAttribLocation(p, static_cast<GLuint>(i), attributes[i]);
    glLinkProgram(p);
    // Both are still attached, so GL only marks them here and frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Safe to call with some or none of the objects made. Zeroing the size as well keeps
// PrepareMultisample from taking the old size for a match and skipping the rebuild.
void ReleaseMultisample(GLRenderer::State::Multisample& m) {
    if (m.fbo) glDeleteFramebuffers(1, &m.fbo);
    if (m.color) glDeleteRenderbuffers(1, &m.color);
    if (m.depth) glDeleteRenderbuffers(1, &m.depth);
    m.fbo = m.color = m.depth = 0;
    m.width = m.height = 0;
}

// The multisampled framebuffer for a screen of `w` by `h`, made or remade as needed; false when
// none is asked for or the GL refuses one (the frame then draws without, said once).
bool PrepareMultisample(GLRenderer::State& s, int32_t w, int32_t h) {
    GLRenderer::State::Multisample& m = s.multisample;
    if (m.samples < 2) {
        if (m.fbo) ReleaseMultisample(m);
        return false;
    }
    // The same size gives the answer of the last try: a refused framebuffer left `fbo` at 0 with
    // its size recorded, so it returns false here without another attempt or warning.
    if (m.width == w && m.height == h) return m.fbo != 0;
    ReleaseMultisample(m);
    glGenFramebuffers(1, &m.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m.fbo);
    glGenRenderbuffers(1, &m.color);
    glBindRenderbuffer(GL_RENDERBUFFER, m.color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m.samples, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m.color);
    glGenRenderbuffers(1, &m.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m.samples, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m.depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        s.Warn("multisample", fmt::format("GLRenderer: no {}-sample framebuffer of {}x{}; the "
                                          "scene is drawn without anti-aliasing",
                                          m.samples, w, h));
        ReleaseMultisample(m);
    }
    // Not tried again until the size changes.
    m.width = w;
    m.height = h;
    return complete;
}

}  // namespace

GLRenderer::GLRenderer(World& world) : world_(world), state_(std::make_unique<State>()) {
    State& s = *state_;
    if (!FunctionsLoaded()) {
        s.error = "the GL functions are not loaded (no current context)";
        Debug::LogError("GLRenderer: " + s.error);
        return;
    }
    // Stops at the first program that fails, so `error` keeps that reason and is not overwritten
    // by later ones.
    for (size_t i = 0; i < kPrograms && s.error.empty(); ++i) {
        ShaderSource source = SourceOf(static_cast<ShaderProgram>(i));
        Program& program = s.programs[i];
        // aModel0 to aModel3 take four consecutive locations because the mesh pass points one
        // matrix column at each, counting up from kInstanceAttribute.
        program.id = Link(
            source.vertex.c_str(), source.fragment.c_str(),
            {"aPosition", "aNormal", "aUV", "aModel0", "aModel1", "aModel2", "aModel3"}, s.error);
        if (program.id) program.Locate();
    }
    if (s.error.empty())
        s.flat = Link(kFlatVertex, kFlatFragment, {"aPosition", "aUV", "aColor"}, s.error);
    if (!s.error.empty()) {
        Debug::LogError("GLRenderer: " + s.error);
        return;
    }
    // Holds no attributes: the sky draws without vertex arrays, but a core profile still needs
    // some vertex array object bound to draw.
    glGenVertexArrays(1, &s.emptyVao);
    glGenBuffers(1, &s.instanceVbo);
    s.flatMVP = glGetUniformLocation(s.flat, "uMVP");
    s.flatTexture = glGetUniformLocation(s.flat, "uTexture");

    glGenVertexArrays(1, &s.flatVao);
    glBindVertexArray(s.flatVao);
    glGenBuffers(1, &s.flatVbo);
    // glVertexAttribPointer records the buffer bound at the time of the call, so the buffer is
    // bound before the three attributes are described. Locations 0, 1 and 2 follow the list given
    // to Link for the flat program.
    glBindBuffer(GL_ARRAY_BUFFER, s.flatVbo);
    const auto stride = static_cast<GLsizei>(sizeof(FlatVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(FlatVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(FlatVertex, r)));
    glBindVertexArray(0);

    const uint8_t white = 255;
    s.white = MakeTexture(1, 1, &white, false);
    // A soft round spot for particles.
    constexpr int32_t kDisc = 32;
    std::vector<uint8_t> disc(kDisc * kDisc);
    for (int32_t y = 0; y < kDisc; ++y) {
        for (int32_t x = 0; x < kDisc; ++x) {
            // Measures from the pixel's centre, scaled to -1..1 across the texture. For x = 2, y =
            // 16: dx = -0.844, dy = 0.031, d = 0.844, so a = 0.467 and the byte is 119. Inside d =
            // 2/3 the spot is solid, and from d = 1 outwards it is 0.
            float dx = (static_cast<float>(x) + 0.5f) / kDisc * 2 - 1;
            float dy = (static_cast<float>(y) + 0.5f) / kDisc * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            float a = Mathf::Clamp01((1.0f - d) * 3.0f);
            disc[static_cast<size_t>(y * kDisc + x)] = static_cast<uint8_t>(a * 255.0f + 0.5f);
        }
    }
    s.disc = MakeTexture(kDisc, kDisc, disc.data(), true);
    s.ready = true;
}

// Needs the context that made the objects to be current. A constructor that stopped early leaves
// some ids at 0, and the checks skip those.
GLRenderer::~GLRenderer() {
    State& s = *state_;
    if (!FunctionsLoaded()) return;
    for (auto& [mesh, g] : s.meshes) State::Release(g);
    for (auto& [name, t] : s.textures) {
        if (t.id) glDeleteTextures(1, &t.id);
    }
    for (auto& [size, atlas] : s.font.atlases()) {
        if (atlas->texture) glDeleteTextures(1, &atlas->texture);
    }
    if (s.white) glDeleteTextures(1, &s.white);
    if (s.disc) glDeleteTextures(1, &s.disc);
    if (s.flatVbo) glDeleteBuffers(1, &s.flatVbo);
    if (s.flatVao) glDeleteVertexArrays(1, &s.flatVao);
    for (Program& program : s.programs) {
        if (program.id) glDeleteProgram(program.id);
    }
    if (s.emptyVao) glDeleteVertexArrays(1, &s.emptyVao);
    if (s.instanceVbo) glDeleteBuffers(1, &s.instanceVbo);
    ReleaseMultisample(s.multisample);
    if (s.flat) glDeleteProgram(s.flat);
}

bool GLRenderer::ready() const {
    return state_->ready;
}
const std::string& GLRenderer::error() const {
    return state_->error;
}
bool GLRenderer::contextLost() const {
    return state_->contextLost;
}
// Changes only the recorded counts; the framebuffer itself is made or released by the next
// OnRender. Asking for 4, then 0, then 4 again calls NearestSamples once, as the last step reuses
// `lastGranted`.
void GLRenderer::SetMultisample(int32_t samples) {
    State::Multisample& m = state_->multisample;
    if (samples == m.asked) return;
    m.asked = samples;
    if (samples < 2) {
        m.samples = 0;
        return;
    }
    // The GL is asked once per count, as it logs when it has fewer: a page turns the same count
    // off and on again while it runs.
    if (samples != m.lastCount) {
        m.lastCount = samples;
        m.lastGranted = NearestSamples(samples);
    }
    m.samples = m.lastGranted;
}

// The atlas textures are deleted before the font is replaced, since the old font holds the only
// ids used here to reach them. Clearing `fontTried` lets the new path be tried even after an
// earlier one failed.
void GLRenderer::SetFontPath(const std::string& path) {
    State& s = *state_;
    s.fontPath = path;
    s.fontTried = false;
    for (auto& [size, atlas] : s.font.atlases()) {
        if (atlas->texture && FunctionsLoaded()) glDeleteTextures(1, &atlas->texture);
    }
    s.font = Font();
}
const GLRenderer::FrameStats& GLRenderer::lastFrame() const {
    return state_->stats;
}

void GLRenderer::OnRender() {
    State& s = *state_;
    if (!s.ready) return;
    s.stats = {};
    const int32_t w = Screen::width(), h = Screen::height();
    // The framebuffer to show the frame in, asked before making ours binds that.
    GLint outer = 0;
    if (s.multisample.samples > 1) glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &outer);
    const bool multisampled = PrepareMultisample(s, w, h);
    if (multisampled) glBindFramebuffer(GL_FRAMEBUFFER, s.multisample.fbo);
    glViewport(0, 0, w, h);
    // Alpha has its own source factor so that drawing over an opaque target leaves it opaque: 0.5
    // over 1 gives 0.5 + 0.5 = 1, where GL_SRC_ALPHA would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glFrontFace(GL_CW);  // meshes wind clockwise seen from outside
    glCullFace(GL_BACK);

    std::vector<Camera*> cameras = Camera::allCameras();
    // Stable, so cameras of equal depth keep the order of allCameras from frame to frame.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    // glClear obeys the depth mask, so with writes left off the depth buffer would keep its old
    // contents.
    glDepthMask(GL_TRUE);
    if (cameras.empty())
        glClearColor(0, 0, 0, 1);
    else {
        // Only the camera drawn first supplies the background; those after it draw over the
        // picture so far.
        const Color& bg = cameras.front()->backgroundColor;
        glClearColor(bg.r, bg.g, bg.b, 1);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (Camera* camera : cameras) {
        // Depth alone is cleared, so a later camera covers earlier ones whatever their distances,
        // while their colour stays where it draws nothing.
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // Less-or-equal lets the sky, drawn at the far plane, pass against the cleared depth.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        View view;
        view.viewProjection = camera->projectionMatrix() * camera->worldToCameraMatrix();
        view.eye = camera->transform()->position();
        view.fogColor = camera->fogColor;
        view.fogStart = camera->fogStart;
        view.fogEnd = camera->fogEnd;
        DrawMeshes(s, world_, *camera, view, s.stats.meshes);
        DrawEffects(s, world_, *camera, view.viewProjection, s.stats);
        ++s.stats.cameras;
    }
    if (multisampled) {
        // Only the draw side moves to the outer framebuffer; the read side stays on the
        // multisampled one, which makes it the source of the blit.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(outer));
        // Resolves the samples into one per pixel. Source and destination rectangles must be the
        // same for this, and depth is not carried over.
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(outer));
    }
    DrawUI(s, world_, s.stats);
    glEnable(GL_DEPTH_TEST);

    // Counting up before the test puts the first prune on frame 300, not on the first frame.
    if (++s.frames % 300 == 0) s.PruneMeshes();
    if (ContextWasLost()) {
        s.contextLost = true;
        // Makes every later OnRender return at its start, so the loss is logged once.
        s.ready = false;
        Debug::LogError("GLRenderer: the GL context was lost");
    }
}

}  // namespace engine::gl
