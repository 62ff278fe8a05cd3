#include "engine/render/gl/GLRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Debug.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/Shaders.h"
#include "engine/render/gl/Text.h"
#include "engine/render/gl/UIGeometry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/UISystem.h"

namespace engine::gl {

namespace {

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

// Light from above, a little from the left and from behind the camera's usual side.
const Vector3 kToLight = Vector3(-0.35f, 1.0f, -0.55f).normalized();

struct FlatVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
};

// Position, normal, texture coordinate.
constexpr size_t kMeshFloats = 8;
// The first of the four attributes that carry a model matrix per instance.
constexpr GLuint kInstanceAttribute = 3;

struct GpuMesh {
    std::weak_ptr<Mesh> source;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    size_t vertexCount = 0;
};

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
    for (size_t i = 0; i < attributes.size(); ++i)
        glBindAttribLocation(p, static_cast<GLuint>(i), attributes[i]);
    glLinkProgram(p);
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

GLuint MakeRgbaTexture(int32_t w, int32_t h, const uint8_t* rgba, bool smooth) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// White with the coverage as alpha (one channel textures cannot be swizzled on every target).
GLuint MakeTexture(int32_t w, int32_t h, const uint8_t* coverage, bool smooth) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
        rgba[i * 4 + 3] = coverage[i];
    return MakeRgbaTexture(w, h, rgba.data(), smooth);
}

Color Multiply(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Properties without the warning a missing one would log every frame.
Color ColorOf(const Material* m, std::string_view property, const Color& fallback) {
    if (!m) return fallback;
    auto it = m->colors().find(property);
    return it != m->colors().end() ? it->second : fallback;
}
float FloatOf(const Material* m, std::string_view property, float fallback) {
    if (!m) return fallback;
    auto it = m->floats().find(property);
    return it != m->floats().end() ? it->second : fallback;
}
Color MaterialColor(const Renderer& r) {
    return ColorOf(r.sharedMaterial().get(), "_Color", Color::white);
}

// Uniform locations of one program; those a program lacks stay -1, which GL ignores.
struct Program {
    GLuint id = 0;
    GLint viewProjection = -1, color = -1, emission = -1, toLight = -1, eye = -1, lit = -1,
          texture = -1, fogColor = -1, fog = -1, color1 = -1, color2 = -1, timeIn = -1,
          transparent = -1, distortion = -1, inverseViewProjection = -1, skyColor = -1,
          horizonColor = -1, groundColor = -1, grid = -1;

    void Locate() {
        auto at = [this](const char* name) { return glGetUniformLocation(id, name); };
        viewProjection = at("uViewProjection");
        color = at("uColor");
        emission = at("uEmission");
        toLight = at("uToLight");
        eye = at("uEye");
        lit = at("uLit");
        texture = at("uTexture");
        fogColor = at("uFogColor");
        fog = at("uFog");
        color1 = at("uColor1");
        color2 = at("uColor2");
        timeIn = at("uTimeIn");
        transparent = at("uTransparent");
        distortion = at("uDistortion");
        inverseViewProjection = at("uInverseViewProjection");
        skyColor = at("uSkyColor");
        horizonColor = at("uHorizonColor");
        groundColor = at("uGroundColor");
        grid = at("uGrid");
    }
};

constexpr size_t kPrograms = 5;

void SetBlend(ShaderBlend blend) {
    switch (blend) {
        case ShaderBlend::Opaque:
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            break;
        case ShaderBlend::Alpha:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            break;
        case ShaderBlend::Additive:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            glDepthMask(GL_FALSE);
            break;
    }
}

bool Visible(const Camera& camera, const GameObject& object) {
    int32_t layer = object.layer();
    return layer < 0 || layer > 31 ||
           (static_cast<uint32_t>(camera.cullingMask) & (1u << static_cast<uint32_t>(layer))) != 0;
}

}  // namespace

struct GLRenderer::State {
    std::string error;
    bool ready = false;
    std::array<Program, kPrograms> programs;
    GLuint flat = 0;
    GLint flatMVP = -1, flatTexture = -1;
    GLuint flatVao = 0, flatVbo = 0, emptyVao = 0, instanceVbo = 0;
    std::vector<float> instances;
    GLuint white = 0, disc = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_set<std::string> warned;
    Font font;
    std::string fontPath = Font::kDefaultPath;
    bool fontTried = false;
    std::vector<FlatVertex> batch;
    GLuint batchTexture = 0;
    ShaderBlend batchBlend = ShaderBlend::Alpha;
    Matrix4x4 batchMVP;
    FrameStats stats;
    int64_t frames = 0;
    bool contextLost = false;

    void Warn(const std::string& key, const std::string& message) {
        if (warned.insert(key).second) Debug::LogWarning(message);
    }

    // The look a material draws with: an unknown shader is reported once and drawn as standard.
    const ShaderLook& LookOf(const Material* m) {
        if (!m) return StandardLook();
        if (const ShaderLook* look = FindShaderLook(m->shader)) return *look;
        if (warned.insert("shader:" + m->shader).second) {
            Debug::LogError("Unknown shader '" + m->shader + "' (material '" + m->name +
                            "'): drawn with the Standard look");
        }
        return StandardLook();
    }
    Program& ProgramOf(ShaderProgram program) { return programs[static_cast<size_t>(program)]; }

    // ---- textures
    struct GpuTexture {
        GLuint id = 0;  // 0: the picture could not be had (reported once)
        int32_t width = 0, height = 0;
        uint64_t generation = 0;
        bool registered = false;
    };
    std::unordered_map<std::string, GpuTexture> textures;

    const GpuTexture& Texture(const std::string& name) {
        const TextureData* made = Textures::Find(name);
        auto it = textures.find(name);
        if (it != textures.end()) {
            // Registered pictures may be replaced; files are read once.
            if (!made || (it->second.registered && it->second.generation == Textures::generation()))
                return it->second;
            if (it->second.id) glDeleteTextures(1, &it->second.id);
            textures.erase(it);
        }
        GpuTexture t;
        TextureData loaded;
        std::string problem;
        if (made) {
            t.registered = true;
            t.generation = Textures::generation();
        } else if (LoadPng(name, loaded, problem)) {
            made = &loaded;
        } else {
            Debug::LogError("Texture '" + name + "' is not drawn: " + problem);
        }
        if (made) {
            // GL's rows run from the bottom: v = 0 is the picture's lower edge.
            const size_t row = static_cast<size_t>(made->width) * 4;
            std::vector<uint8_t> flipped(made->rgba.size());
            for (int32_t y = 0; y < made->height; ++y) {
                std::memcpy(flipped.data() + static_cast<size_t>(y) * row,
                            made->rgba.data() + static_cast<size_t>(made->height - 1 - y) * row,
                            row);
            }
            t.id = MakeRgbaTexture(made->width, made->height, flipped.data(), made->smooth);
            t.width = made->width;
            t.height = made->height;
        }
        return textures.emplace(name, t).first->second;
    }
    GLuint TextureOf(const std::string& name) {
        if (name.empty()) return white;
        const GpuTexture& t = Texture(name);
        return t.id ? t.id : white;
    }

    // ---- flat batches
    void Begin(const Matrix4x4& mvp) {
        batch.clear();
        batchMVP = mvp;
        batchTexture = white;
        batchBlend = ShaderBlend::Alpha;
    }
    void Flush() {
        if (batch.empty()) return;
        SetBlend(batchBlend);
        glUseProgram(flat);
        glUniformMatrix4fv(flatMVP, 1, GL_FALSE, batchMVP.m);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, batchTexture);
        glUniform1i(flatTexture, 0);
        glBindVertexArray(flatVao);
        glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(FlatVertex)),
                     batch.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
        ++stats.drawCalls;
        glBindVertexArray(0);
        batch.clear();
    }
    void UseTexture(GLuint texture) {
        if (texture == batchTexture) return;
        Flush();
        batchTexture = texture;
    }
    // Batches always blend: an opaque look draws alpha blended here.
    void UseBlend(const Renderer* renderer) {
        ShaderBlend blend =
            renderer ? LookOf(renderer->sharedMaterial().get()).blend : ShaderBlend::Alpha;
        if (blend == ShaderBlend::Opaque) blend = ShaderBlend::Alpha;
        if (blend == batchBlend) return;
        Flush();
        batchBlend = blend;
    }
    void Vertex(const Vector3& p, float u, float v, const Color& c) {
        batch.push_back({p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a});
    }
    // Corners counter-clockwise from the bottom-left, with their texture coordinates.
    void QuadUV(const Vector3 p[4], float u0, float v0, float u1, float v1, const Color& c) {
        Vertex(p[0], u0, v0, c);
        Vertex(p[1], u1, v0, c);
        Vertex(p[2], u1, v1, c);
        Vertex(p[0], u0, v0, c);
        Vertex(p[2], u1, v1, c);
        Vertex(p[3], u0, v1, c);
    }
    void Rect2D(const Rect& r, const Color& c) {
        Vector3 p[4] = {{r.xMin(), r.yMin(), 0},
                        {r.xMax(), r.yMin(), 0},
                        {r.xMax(), r.yMax(), 0},
                        {r.xMin(), r.yMax(), 0}};
        QuadUV(p, 0.5f, 0.5f, 0.5f, 0.5f, c);
    }

    // ---- text
    FontAtlas* AtlasFor(float pixelSize) {
        if (!fontTried) {
            fontTried = true;
            std::string err;
            if (!font.Load(fontPath, err)) Debug::LogError("Text is not drawn: " + err);
        }
        if (!font.loaded()) return nullptr;
        FontAtlas& atlas = font.Atlas(static_cast<int32_t>(std::lround(pixelSize)));
        if (!atlas.texture)
            atlas.texture = MakeTexture(atlas.width, atlas.height, atlas.pixels.data(), true);
        return &atlas;
    }
    void DrawText(std::string_view text, const Rect& rect, float pixelSize, TextAnchor alignment,
                  const Color& color, bool wrap) {
        if (text.empty() || pixelSize < 1) return;
        FontAtlas* atlas = AtlasFor(pixelSize);
        if (!atlas) return;
        UseTexture(atlas->texture);
        for (const GlyphQuad& q : LayoutText(*atlas, text, rect, alignment, wrap)) {
            Vector3 p[4] = {{q.x0, q.y0, 0}, {q.x1, q.y0, 0}, {q.x1, q.y1, 0}, {q.x0, q.y1, 0}};
            QuadUV(p, q.u0, q.v0, q.u1, q.v1, color);
        }
    }

    // ---- meshes
    GpuMesh* Upload(const MeshPtr& mesh) {
        auto it = meshes.find(mesh.get());
        if (it != meshes.end()) {
            GpuMesh& g = it->second;
            bool same = !g.source.expired() && g.source.lock() == mesh &&
                        g.vertexCount == mesh->vertices.size() &&
                        static_cast<size_t>(g.indexCount) == mesh->triangles.size();
            if (same) return &g;
            Release(g);
            meshes.erase(it);
        }
        std::string problem = mesh->Validate();
        if (!problem.empty()) {
            Warn("mesh:" + mesh->name, "Mesh '" + mesh->name + "' is not drawn: " + problem);
            return nullptr;
        }
        std::vector<Vector3> normals = mesh->normals;
        if (normals.size() != mesh->vertices.size()) {
            Mesh copy = *mesh;
            copy.RecalculateNormals();
            normals = copy.normals;
        }
        const bool hasUV = mesh->uv.size() == mesh->vertices.size();
        std::vector<float> data;
        data.reserve(mesh->vertices.size() * kMeshFloats);
        for (size_t i = 0; i < mesh->vertices.size(); ++i) {
            const Vector3& p = mesh->vertices[i];
            const Vector3& n = normals[i];
            const Vector2 t = hasUV ? mesh->uv[i] : Vector2(0, 0);
            data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
        }
        GpuMesh g;
        g.source = mesh;
        g.vertexCount = mesh->vertices.size();
        g.indexCount = static_cast<GLsizei>(mesh->triangles.size());
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)),
                     data.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &g.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(mesh->triangles.size() * sizeof(uint32_t)),
                     mesh->triangles.data(), GL_STATIC_DRAW);
        constexpr auto stride = static_cast<GLsizei>(kMeshFloats * sizeof(float));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(6 * sizeof(float)));
        // The model matrix per instance, a column per attribute, from the shared instance buffer.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (GLuint column = 0; column < 4; ++column) {
            glEnableVertexAttribArray(kInstanceAttribute + column);
            glVertexAttribDivisor(kInstanceAttribute + column, 1);
        }
        glBindVertexArray(0);
        return &meshes.emplace(mesh.get(), g).first->second;
    }
    static void Release(GpuMesh& g) {
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
        glDeleteVertexArrays(1, &g.vao);
    }
    void PruneMeshes() {
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (it->second.source.expired()) {
                Release(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
    }
};

GLRenderer::GLRenderer(World& world) : world_(world), state_(std::make_unique<State>()) {
    State& s = *state_;
    if (!FunctionsLoaded()) {
        s.error = "the GL functions are not loaded (no current context)";
        Debug::LogError("GLRenderer: " + s.error);
        return;
    }
    for (size_t i = 0; i < kPrograms && s.error.empty(); ++i) {
        ShaderSource source = SourceOf(static_cast<ShaderProgram>(i));
        Program& program = s.programs[i];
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
    glGenVertexArrays(1, &s.emptyVao);
    glGenBuffers(1, &s.instanceVbo);
    s.flatMVP = glGetUniformLocation(s.flat, "uMVP");
    s.flatTexture = glGetUniformLocation(s.flat, "uTexture");

    glGenVertexArrays(1, &s.flatVao);
    glBindVertexArray(s.flatVao);
    glGenBuffers(1, &s.flatVbo);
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

namespace {

// What every surface drawn by one camera shares.
struct View {
    Matrix4x4 viewProjection;
    Vector3 eye;
    Color fogColor;
    float fogStart = 0, fogEnd = 0;
};

// Everything a mesh's look reads from its material, so meshes that look the same draw together
// (bullets each own a copy of their material, but the copies agree).
struct LookKey {
    const ShaderLook* look = nullptr;
    std::array<float, 15> values{};
    const std::string* texture = nullptr;

    LookKey(const ShaderLook& l, const Material* m) : look(&l) {
        const Color color = ColorOf(m, "_Color", Color::white);
        Color a = Color::clear, b = Color::clear;
        float f[3] = {0, 0, 0};
        switch (l.program) {
            case ShaderProgram::Surface:
            case ShaderProgram::TexturedSurface:
            case ShaderProgram::Sky:
                a = ColorOf(m, "_EmissionColor", Color::clear);
                if (m) {
                    auto it = m->textures().find("_MainTex");
                    if (it != m->textures().end()) texture = &it->second;
                }
                break;
            case ShaderProgram::Bullet:
                a = ColorOf(m, "_Color1", color);
                b = ColorOf(m, "_Color2", color);
                break;
            case ShaderProgram::SpeedLine:
                f[0] = FloatOf(m, "_TimeIn", 0);
                f[1] = FloatOf(m, "_TransparentGlobal", 1);
                f[2] = FloatOf(m, "_DistortionGlobal", 0);
                break;
        }
        values = {color.r, color.g, color.b, color.a, a.r,  a.g,  a.b, a.a,
                  b.r,     b.g,     b.b,     b.a,     f[0], f[1], f[2]};
    }
    const std::string& textureName() const {
        static const std::string none;
        return texture ? *texture : none;
    }
    bool operator<(const LookKey& o) const {
        if (look != o.look) return std::less<>()(look, o.look);
        if (values != o.values) return values < o.values;
        return textureName() < o.textureName();
    }
    bool operator==(const LookKey& o) const {
        return look == o.look && values == o.values && textureName() == o.textureName();
    }
};

struct MeshItem {
    GpuMesh* mesh;
    Matrix4x4 model;
    LookKey key;
    float distance;
};

// Sets the program and the look's uniforms for a run of meshes that share `key`.
void UseLook(GLRenderer::State& s, const View& view, const LookKey& key) {
    const ShaderLook& look = *key.look;
    // A sky on a mesh has nothing to sample: it shows as a plain surface.
    ShaderProgram kind = look.program == ShaderProgram::Sky ? ShaderProgram::Surface : look.program;
    if (kind == ShaderProgram::Surface && !key.textureName().empty())
        kind = ShaderProgram::TexturedSurface;
    const Program& p = s.ProgramOf(kind);
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, view.viewProjection.m);
    glUniform3fv(p.eye, 1, &view.eye.x);
    const float* v = key.values.data();
    glUniform4fv(p.color, 1, v);
    glUniform3fv(p.toLight, 1, &kToLight.x);
    glUniform1f(p.lit, look.lit && kind != ShaderProgram::Bullet ? 1.0f : 0.0f);
    switch (kind) {
        case ShaderProgram::Surface:
        case ShaderProgram::TexturedSurface:
            glUniform4fv(p.emission, 1, v + 4);
            glUniform4fv(p.fogColor, 1, &view.fogColor.r);
            glUniform2f(p.fog, view.fogStart, view.fogEnd);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, s.TextureOf(key.textureName()));
            glUniform1i(p.texture, 0);
            break;
        case ShaderProgram::Bullet:
            glUniform4fv(p.color1, 1, v + 4);
            glUniform4fv(p.color2, 1, v + 8);
            break;
        case ShaderProgram::SpeedLine:
            glUniform1f(p.timeIn, v[12]);
            glUniform1f(p.transparent, v[13]);
            glUniform1f(p.distortion, v[14]);
            break;
        case ShaderProgram::Sky:
            break;
    }
    ShaderBlend blend = look.blend;
    if (blend == ShaderBlend::Opaque && v[3] < 1) blend = ShaderBlend::Alpha;
    SetBlend(blend);
    switch (look.cull) {
        case ShaderCull::Back:
        case ShaderCull::Front:
            glEnable(GL_CULL_FACE);
            glCullFace(look.cull == ShaderCull::Back ? GL_BACK : GL_FRONT);
            break;
        case ShaderCull::None:
            glDisable(GL_CULL_FACE);
            break;
    }
}

// Draws `items` in order, one instanced call per run of the same mesh and look.
void DrawRuns(GLRenderer::State& s, const View& view, const std::vector<MeshItem>& items) {
    if (items.empty()) return;
    s.instances.clear();
    for (const MeshItem& item : items)
        s.instances.insert(s.instances.end(), item.model.m, item.model.m + 16);
    glBindBuffer(GL_ARRAY_BUFFER, s.instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.instances.size() * sizeof(float)),
                 s.instances.data(), GL_STREAM_DRAW);
    const LookKey* current = nullptr;
    for (size_t begin = 0; begin < items.size();) {
        size_t end = begin + 1;
        while (end < items.size() && items[end].mesh == items[begin].mesh &&
               items[end].key == items[begin].key)
            ++end;
        if (!current || !(*current == items[begin].key)) {
            current = &items[begin].key;
            UseLook(s, view, *current);
        }
        glBindVertexArray(items[begin].mesh->vao);
        constexpr auto kMatrix = static_cast<GLsizei>(16 * sizeof(float));
        for (GLuint column = 0; column < 4; ++column) {
            const size_t offset = (begin * 16 + column * 4) * sizeof(float);
            glVertexAttribPointer(kInstanceAttribute + column, 4, GL_FLOAT, GL_FALSE, kMatrix,
                                  reinterpret_cast<const void*>(offset));
        }
        glDrawElementsInstanced(GL_TRIANGLES, items[begin].mesh->indexCount, GL_UNSIGNED_INT,
                                nullptr, static_cast<GLsizei>(end - begin));
        ++s.stats.drawCalls;
        begin = end;
    }
    glCullFace(GL_BACK);
}

void DrawSky(GLRenderer::State& s, const Camera& camera, const View& view) {
    const Material* m = camera.skybox.get();
    if (!m) return;
    const ShaderLook& look = s.LookOf(m);
    if (look.program != ShaderProgram::Sky) return;
    const Program& p = s.ProgramOf(ShaderProgram::Sky);
    glUseProgram(p.id);
    const Matrix4x4 inverse = view.viewProjection.inverse();
    glUniformMatrix4fv(p.inverseViewProjection, 1, GL_FALSE, inverse.m);
    const Color sky = ColorOf(m, "_SkyColor", {0.25f, 0.45f, 0.85f, 1});
    const Color horizon = ColorOf(m, "_HorizonColor", {0.75f, 0.82f, 0.9f, 1});
    const Color ground = ColorOf(m, "_GroundColor", {0.3f, 0.3f, 0.32f, 1});
    glUniform4fv(p.skyColor, 1, &sky.r);
    glUniform4fv(p.horizonColor, 1, &horizon.r);
    glUniform4fv(p.groundColor, 1, &ground.r);
    glUniform3fv(p.toLight, 1, &kToLight.x);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    // Fine enough that the horizon's bend reads smooth, coarse enough to cost nothing.
    constexpr GLsizei kGrid = 16;
    glUniform1f(p.grid, static_cast<float>(kGrid));
    glBindVertexArray(s.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, kGrid * kGrid * 6);
    ++s.stats.drawCalls;
    glDepthMask(GL_TRUE);
}

// Runs of one mesh and look, nearest run first and nearest first within each run, so the
// depth test spares the shading of what is hidden and instancing still draws each run at once.
template <typename SameRun>
void SortFrontToBack(std::vector<MeshItem>& items, const SameRun& byLook) {
    std::sort(items.begin(), items.end(), [&](const MeshItem& a, const MeshItem& b) {
        if (byLook(a, b)) return true;
        if (byLook(b, a)) return false;
        return a.distance < b.distance;
    });
    struct Run {
        size_t begin, end;
    };
    std::vector<Run> runs;
    for (size_t begin = 0; begin < items.size();) {
        size_t end = begin + 1;
        while (end < items.size() && !byLook(items[begin], items[end])) ++end;
        runs.push_back({begin, end});
        begin = end;
    }
    std::stable_sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) {
        return items[a.begin].distance < items[b.begin].distance;
    });
    std::vector<MeshItem> sorted;
    sorted.reserve(items.size());
    for (const Run& run : runs)
        sorted.insert(sorted.end(), items.begin() + static_cast<std::ptrdiff_t>(run.begin),
                      items.begin() + static_cast<std::ptrdiff_t>(run.end));
    items = std::move(sorted);
}

void DrawMeshes(GLRenderer::State& s, World& world, const Camera& camera, const View& view,
                int32_t& count) {
    // Opaque first, then glowing meshes (adding light commutes, so they need no order), then
    // see-through ones farthest first; only opaque ones write depth.
    std::vector<MeshItem> opaque, additive, alpha;
    world.ForEachSceneObject([&](GameObject& object) {
        if (!object.activeInHierarchy() || !Visible(camera, object)) return;
        auto* renderer = object.GetComponent<MeshRenderer>();
        auto* filter = object.GetComponent<MeshFilter>();
        if (!renderer || !renderer->enabled() || !filter || !filter->sharedMesh) return;
        if (filter->sharedMesh->triangles.empty()) return;
        GpuMesh* mesh = s.Upload(filter->sharedMesh);
        if (!mesh) return;
        const Material* material = renderer->sharedMaterial().get();
        const Matrix4x4 model = object.transform()->localToWorldMatrix();
        const Vector3 at(model.m[12], model.m[13], model.m[14]);
        MeshItem item{mesh, model, LookKey(s.LookOf(material), material),
                      (at - view.eye).sqrMagnitude()};
        ++count;
        if (item.key.look->blend == ShaderBlend::Additive) {
            additive.push_back(item);
        } else if (item.key.look->blend == ShaderBlend::Alpha || item.key.values[3] < 1) {
            alpha.push_back(item);
        } else {
            opaque.push_back(item);
        }
    });
    auto byLook = [](const MeshItem& a, const MeshItem& b) {
        if (!(a.key == b.key)) return a.key < b.key;
        return std::less<>()(a.mesh, b.mesh);
    };
    SortFrontToBack(opaque, byLook);
    std::stable_sort(additive.begin(), additive.end(), byLook);
    std::stable_sort(alpha.begin(), alpha.end(),
                     [](const MeshItem& a, const MeshItem& b) { return a.distance > b.distance; });
    DrawRuns(s, view, opaque);
    // The sky after the opaque meshes: it fills only the pixels they left at the far plane.
    DrawSky(s, camera, view);
    DrawRuns(s, view, additive);
    DrawRuns(s, view, alpha);
    SetBlend(ShaderBlend::Opaque);
    glEnable(GL_CULL_FACE);
}

// A ribbon through `points` facing the camera, `widths` and `colors` per point. Its texture runs
// across the ribbon (u from one edge to the other) and along it (v from the first point to the
// last), so a picture can give a line a soft or glowing cross-section.
void Strip(GLRenderer::State& s, const Vector3& eye, const std::vector<Vector3>& points,
           const std::vector<float>& widths, const std::vector<Color>& colors) {
    if (points.size() < 2) return;
    std::vector<Vector3> left(points.size()), right(points.size());
    std::vector<float> along(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        Vector3 step =
            i + 1 < points.size() ? points[i + 1] - points[i] : points[i] - points[i - 1];
        Vector3 side = Vector3::Cross(step, eye - points[i]).normalized();
        left[i] = points[i] - side * (widths[i] * 0.5f);
        right[i] = points[i] + side * (widths[i] * 0.5f);
        along[i] = static_cast<float>(i) / static_cast<float>(points.size() - 1);
    }
    // Each step is two quads, either side of the line's spine: one quad across a step that
    // widens would bend the picture's middle off the line (a quad whose ends differ in width
    // splits into triangles that stretch the texture unevenly), and a ray's white core would
    // slide to one edge.
    auto quad = [&](size_t i, const std::vector<Vector3>& a, float ua,
                    const std::vector<Vector3>& b, float ub) {
        s.Vertex(a[i], ua, along[i], colors[i]);
        s.Vertex(b[i], ub, along[i], colors[i]);
        s.Vertex(b[i + 1], ub, along[i + 1], colors[i + 1]);
        s.Vertex(a[i], ua, along[i], colors[i]);
        s.Vertex(b[i + 1], ub, along[i + 1], colors[i + 1]);
        s.Vertex(a[i + 1], ua, along[i + 1], colors[i + 1]);
    };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        quad(i, left, 0, points, 0.5f);
        quad(i, points, 0.5f, right, 1);
    }
}

// The picture a trail or line is drawn with: its material's "_MainTex", or plain white.
GLuint StripTexture(GLRenderer::State& s, const Renderer& r) {
    const Material* m = r.sharedMaterial().get();
    if (!m) return s.white;
    auto it = m->textures().find("_MainTex");
    return it != m->textures().end() ? s.TextureOf(it->second) : s.white;
}

void DrawEffects(GLRenderer::State& s, World& world, const Camera& camera,
                 const Matrix4x4& viewProjection, GLRenderer::FrameStats& stats) {
    const Transform* eyeT = camera.transform();
    const Vector3 eye = eyeT->position();
    const Vector3 right = eyeT->right(), up = eyeT->up();
    const Vector3 ahead = eyeT->forward();
    // World units one share of the view's shorter side spans at one unit of depth.
    const float viewHeight = 2 * std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
    const float shorterSide =
        viewHeight * static_cast<float>(std::min(camera.pixelWidth(), camera.pixelHeight())) /
        static_cast<float>(std::max(1, camera.pixelHeight()));
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);

    // Trails and lines.
    s.Begin(viewProjection);
    world.ForEachSceneObject([&](GameObject& object) {
        if (!object.activeInHierarchy() || !Visible(camera, object)) return;
        // An object may carry both a trail and a line: a short trail draws nothing but does not
        // hide the line.
        if (auto* trail = object.GetComponent<TrailRenderer>();
            trail && trail->enabled() && trail->positionCount() >= 2) {
            int32_t n = trail->positionCount();
            std::vector<Vector3> points;
            std::vector<float> widths;
            std::vector<Color> colors;
            Color tint = MaterialColor(*trail);
            s.UseBlend(trail);
            s.UseTexture(StripTexture(s, *trail));
            for (int32_t i = 0; i < n; ++i) {
                // Oldest first; the head (newest) is t = 0.
                float t = 1.0f - static_cast<float>(i) / static_cast<float>(n - 1);
                points.push_back(trail->GetPosition(i));
                widths.push_back(Mathf::Lerp(trail->startWidth, trail->endWidth, t));
                colors.push_back(Multiply(trail->colorGradient.Evaluate(t), tint));
            }
            Strip(s, eye, points, widths, colors);
            ++stats.trails;
        }
        // Every line the object carries: a weapon may lay more than one from the same spot.
        if (!object.GetComponent<LineRenderer>()) return;
        for (LineRenderer* line : object.GetComponents<LineRenderer>()) {
            if (!line->enabled() || line->positionCount() < 2) continue;
            std::vector<Vector3> points = line->positions();
            if (!line->useWorldSpace) {
                for (auto& p : points) p = object.transform()->TransformPoint(p);
            }
            if (line->loop) points.push_back(points.front());
            std::vector<float> widths;
            std::vector<Color> colors;
            Color tint = MaterialColor(*line);
            s.UseBlend(line);
            s.UseTexture(StripTexture(s, *line));
            for (size_t i = 0; i < points.size(); ++i) {
                float t = static_cast<float>(i) / static_cast<float>(points.size() - 1);
                float width =
                    Mathf::Lerp(line->startWidth, line->endWidth, t) * line->widthMultiplier;
                if (line->minScreenWidth > 0) {
                    const float depth = Mathf::Max(0.0f, Vector3::Dot(points[i] - eye, ahead));
                    width = Mathf::Max(width, line->minScreenWidth * shorterSide * depth);
                }
                widths.push_back(width);
                colors.push_back(Multiply(line->colorGradient.Evaluate(t), tint));
            }
            Strip(s, eye, points, widths, colors);
            ++stats.trails;
        }
    });
    s.Flush();

    // Particles as soft camera-facing spots.
    s.Begin(viewProjection);
    s.UseTexture(s.disc);
    world.ForEachSceneObject([&](GameObject& object) {
        if (!object.activeInHierarchy() || !Visible(camera, object)) return;
        auto* ps = object.GetComponent<ParticleSystem>();
        if (!ps || !ps->enabled() || ps->particleCount() == 0) return;
        const bool local = ps->main.simulationSpace == ParticleSystemSimulationSpace::Local;
        const Matrix4x4 toWorld = object.transform()->localToWorldMatrix();
        const auto* look = object.GetComponent<ParticleSystemRenderer>();
        s.UseBlend(look);
        const Color tint = look ? MaterialColor(*look) : Color::white;
        for (const Particle& p : ps->particles()) {
            Vector3 c = local ? toWorld.MultiplyPoint(p.position) : p.position;
            Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
            Vector3 q[4] = {c - r - u, c + r - u, c + r + u, c - r + u};
            s.QuadUV(q, 0, 0, 1, 1, Multiply(p.color, tint));
            ++stats.particles;
        }
    });
    s.Flush();

    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void DrawImage(GLRenderer::State& s, const Image& image, const RectTransform& rt) {
    // The sprite's part of its texture in texture coordinates; solid colour without a sprite.
    Rect uv(0.5f, 0.5f, 0, 0);
    GLuint texture = s.white;
    if (!image.sprite.empty()) {
        const Sprite sprite = Textures::FindSprite(image.sprite);
        const auto& t = s.Texture(sprite.texture);
        if (t.id) {
            texture = t.id;
            const auto w = static_cast<float>(t.width), h = static_cast<float>(t.height);
            uv = sprite.rect.width > 0 && sprite.rect.height > 0
                     ? Rect(sprite.rect.x / w, sprite.rect.y / h, sprite.rect.width / w,
                            sprite.rect.height / h)
                     : Rect(0, 0, 1, 1);
        }
    }
    s.UseTexture(texture);
    Vector2 c[4];  // bottom-left, top-left, top-right, bottom-right
    rt.GetScreenCorners(c);
    const Vector2 o = c[0], ux = c[3] - c[0], uy = c[1] - c[0];
    std::vector<Vector2> tris = ImageFillTriangles(image);
    for (const Vector2& t : tris) {
        Vector2 q = o + ux * t.x + uy * t.y;
        s.Vertex({q.x, q.y, 0}, uv.x + t.x * uv.width, uv.y + t.y * uv.height, image.color);
    }
}

void DrawUI(GLRenderer::State& s, World& world, GLRenderer::FrameStats& stats) {
    const auto w = static_cast<float>(Screen::width());
    const auto h = static_cast<float>(Screen::height());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    s.Begin(Matrix4x4::Ortho(0, w, 0, h, -1, 1));

    if (auto* ui = world.FindSystem<UISystem>()) {
        for (Graphic* g : ui->GraphicsInDrawOrder()) {
            RectTransform* rt = g->rectTransform();
            if (!rt) continue;
            if (auto* image = dynamic_cast<Image*>(g)) {
                DrawImage(s, *image, *rt);
                ++stats.graphics;
            } else if (auto* text = dynamic_cast<Text*>(g)) {
                const float size =
                    static_cast<float>(text->fontSize) * std::fabs(rt->screenMap().scale.y);
                const Rect area = rt->screenRect();
                if (text->outlineColor.a > 0) {
                    // Eight copies of the text, shifted all round, under the text itself.
                    const float d = std::max(1.0f, std::round(size / 16));
                    for (int dx = -1; dx <= 1; ++dx) {
                        for (int dy = -1; dy <= 1; ++dy) {
                            if (dx == 0 && dy == 0) continue;
                            const Rect shifted(area.x + d * static_cast<float>(dx),
                                               area.y + d * static_cast<float>(dy), area.width,
                                               area.height);
                            s.DrawText(text->text, shifted, size, text->alignment,
                                       text->outlineColor, true);
                        }
                    }
                }
                s.DrawText(text->text, area, size, text->alignment, text->color, true);
                ++stats.graphics;
            }
        }
    }

    if (auto* gui = world.FindSystem<GUISystem>()) {
        const Vector2 pointer =
            GUI::ScreenToGUIPoint({world.GetSystem<engine::InputSystem>().mousePosition().x,
                                   world.GetSystem<engine::InputSystem>().mousePosition().y});
        const bool held = world.GetSystem<engine::InputSystem>().GetMouseButton(0);
        constexpr float kGuiText = 16;
        for (const GUICommand& cmd : gui->commands()) {
            // GUI rectangles run from the top-left downwards.
            Rect r(cmd.rect.x, h - cmd.rect.y - cmd.rect.height, cmd.rect.width, cmd.rect.height);
            Color textColor = cmd.color;
            if (cmd.kind == GUICommand::Kind::Label) {
                s.DrawText(cmd.text, r, kGuiText, TextAnchor::UpperLeft, textColor, true);
            } else {
                bool hot = cmd.kind == GUICommand::Kind::Button && cmd.rect.Contains(pointer);
                float shade = hot ? (held ? 0.16f : 0.34f) : 0.24f;
                s.UseTexture(s.white);
                s.Rect2D(r, Multiply({0.9f, 0.9f, 0.9f, 0.8f}, cmd.color));
                s.Rect2D({r.x + 1, r.y + 1, r.width - 2, r.height - 2},
                         Multiply({shade, shade, shade, 0.85f}, cmd.color));
                TextAnchor anchor = cmd.kind == GUICommand::Kind::Button ? TextAnchor::MiddleCenter
                                                                         : TextAnchor::UpperCenter;
                s.DrawText(cmd.text, {r.x + 4, r.y + 2, r.width - 8, r.height - 4}, kGuiText,
                           anchor, textColor, true);
            }
            ++stats.guiCommands;
        }
    }
    s.Flush();
    glDisable(GL_BLEND);
}

}  // namespace

void GLRenderer::OnRender() {
    State& s = *state_;
    if (!s.ready) return;
    s.stats = {};
    const int32_t w = Screen::width(), h = Screen::height();
    glViewport(0, 0, w, h);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glFrontFace(GL_CW);  // meshes wind clockwise seen from outside
    glCullFace(GL_BACK);

    std::vector<Camera*> cameras = Camera::allCameras();
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    glDepthMask(GL_TRUE);
    if (cameras.empty())
        glClearColor(0, 0, 0, 1);
    else {
        const Color& bg = cameras.front()->backgroundColor;
        glClearColor(bg.r, bg.g, bg.b, 1);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (Camera* camera : cameras) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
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
    DrawUI(s, world_, s.stats);
    glEnable(GL_DEPTH_TEST);

    if (++s.frames % 300 == 0) s.PruneMeshes();
    // Errors queue one per kind; a lost context reports itself among them.
    constexpr GLenum kContextLost = 0x0507;
    for (int i = 0; i < 8; ++i) {
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (e == kContextLost) {
            s.contextLost = true;
            s.ready = false;
            Debug::LogError("GLRenderer: the GL context was lost");
        }
    }
}

}  // namespace engine::gl
