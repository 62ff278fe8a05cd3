/*
 * Holds the GL objects and caches that outlive a draw call, with the helpers that the passes draw
 * through. Meshes and pictures are uploaded on first use, then found again by mesh address or
 * picture name. Flat geometry is gathered instead: Begin opens a batch, the quad helpers append to
 * it, UseTexture and UseBlend send off what has gathered when their setting changes, and Flush
 * uploads and draws the rest. Begin discards vertices that were not flushed, so a pass has to
 * finish with Flush. The helpers that touch GL need its context current.
 */
#pragma once
// Internal to engine/render/gl: the renderer's GL state and the helpers its passes share.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/render/TrailRenderer.h"
#include "engine/render/gl/GLApi.h"
#include "engine/render/gl/GLRenderer.h"
#include "engine/render/gl/Shaders.h"
#include "engine/render/gl/Text.h"
#include "engine/render/gl/UIGeometry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/UISystem.h"

namespace engine::gl {

// Light from above, a little from the left and from behind the camera's usual side.
inline const Vector3 kToLight = Vector3(-0.35f, 1.0f, -0.55f).normalized();

// Nine packed floats, copied to the vertex buffer as they are. The attribute setup and shader of
// the flat batches must agree with this order, so a change here means changing them too.
struct FlatVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
};

// Position, normal, texture coordinate.
inline constexpr size_t kMeshFloats = 8;
// The first of the four attributes that carry a model matrix per instance.
inline constexpr GLuint kInstanceAttribute = 3;

// The weak source lets the cache notice that a mesh is gone without keeping it alive. The two
// counts are compared with the mesh's present sizes to spot geometry that has grown or shrunk
// since the upload.
struct GpuMesh {
    std::weak_ptr<Mesh> source;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    size_t vertexCount = 0;
    Bounds bounds;  // of the vertices, in the mesh's own space
};

// The caller owns the returned texture, which is left bound on the active unit. Both filters are
// set because GL's default minifying filter expects mipmaps, and none are made here.
inline GLuint MakeRgbaTexture(int32_t w, int32_t h, const uint8_t* rgba, bool smooth) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Tells GL that no padding follows a row. The setting belongs to the context and stays in
    // force after this call.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Under GL's default repeat, linear filtering would blend texels from the opposite edge into
    // the border.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// White with the coverage as alpha (one channel textures cannot be swizzled on every target).
inline GLuint MakeTexture(int32_t w, int32_t h, const uint8_t* coverage, bool smooth) {
    // Every byte starts at 255, so only the alpha has to be written: coverage 0, 128 becomes 255
    // 255 255 0, 255 255 255 128. The sizes are widened before multiplying so that the product is
    // not computed in 32-bit integers.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
        rgba[i * 4 + 3] = coverage[i];
    return MakeRgbaTexture(w, h, rgba.data(), smooth);
}

inline Color Multiply(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// Properties without the warning a missing one would log every frame.
inline Color ColorOf(const Material* m, std::string_view property, const Color& fallback) {
    if (!m) return fallback;
    auto it = m->colors().find(property);
    return it != m->colors().end() ? it->second : fallback;
}
inline float FloatOf(const Material* m, std::string_view property, float fallback) {
    if (!m) return fallback;
    auto it = m->floats().find(property);
    return it != m->floats().end() ? it->second : fallback;
}
// A renderer without a material, or whose material sets no such colour, gets white, which leaves a
// colour unchanged when multiplied.
inline Color MaterialColor(const Renderer& r) {
    return ColorOf(r.sharedMaterial().get(), "_Color", Color::white);
}

// Uniform locations of one program; those a program lacks stay -1, which GL ignores.
struct Program {
    GLuint id = 0;
    GLint viewProjection = -1, color = -1, emission = -1, toLight = -1, eye = -1, lit = -1,
          texture = -1, fogColor = -1, fog = -1, color1 = -1, color2 = -1, timeIn = -1,
          transparent = -1, distortion = -1, inverseViewProjection = -1, skyColor = -1,
          horizonColor = -1, groundColor = -1, grid = -1;

    // Needs `id` to name a linked program. Locations belong to that link, so linking again means
    // calling this again.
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

// Sizes the array that ProgramOf indexes with a ShaderProgram's value without a check, so each
// value must stay below it.
inline constexpr size_t kPrograms = 5;

// Sets depth writing together with blending: opaque surfaces write depth, blended ones do not, so
// they cannot hide what is drawn behind them later. The mask stays off after a blended draw, and
// glClear obeys it, so a depth clear needs it switched on again first.
inline void SetBlend(ShaderBlend blend) {
    switch (blend) {
        case ShaderBlend::Opaque:
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            break;
        case ShaderBlend::Alpha:
            glEnable(GL_BLEND);
            // Alpha has its own factors so that coverage builds up: 0.5 drawn over 0.5 gives 0.5 +
            // 0.5 * 0.5 = 0.75. With the colour factors it would give 0.5.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            break;
        case ShaderBlend::Additive:
            glEnable(GL_BLEND);
            // Adds the colour scaled by its alpha and leaves the target's alpha as it was.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            glDepthMask(GL_FALSE);
            break;
    }
}

// Tests the layer's bit in the camera's mask: layer 5 is drawn when bit value 32 is set. A layer
// outside 0 to 31 has no bit, and shifting by it would be undefined, so it counts as visible to
// every camera.
inline bool Visible(const Camera& camera, const GameObject& object) {
    int32_t layer = object.layer();
    return layer < 0 || layer > 31 ||
           (static_cast<uint32_t>(camera.cullingMask) & (1u << static_cast<uint32_t>(layer))) != 0;
}

// GL names are plain integers here, 0 meaning none. Dropping or overwriting one frees nothing on
// the GL side, so deletion is explicit, as in Release.
struct GLRenderer::State {
    std::string error;
    bool ready = false;
    std::array<Program, kPrograms> programs;
    GLuint flat = 0;
    GLint flatMVP = -1, flatTexture = -1;
    GLuint flatVao = 0, flatVbo = 0, emptyVao = 0, instanceVbo = 0;
    std::vector<float> instances;
    // `white` stands in wherever no picture is wanted or available, so plain and textured quads
    // share one shader.
    GLuint white = 0, disc = 0;
    // Keyed by address, which a new mesh may reuse after an old one is freed. Upload therefore
    // checks the entry's source before trusting a match.
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    // Keys already reported, shared by Warn and LookOf. The "mesh:" and "shader:" prefixes keep a
    // mesh and a shader of the same name from silencing each other.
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

    // The renderer's own anti-aliasing (SetMultisample): the cameras draw into `fbo`, which is
    // resolved into the bound framebuffer before the UI.
    struct Multisample {
        int32_t asked = 0;                       // as given to SetMultisample
        int32_t samples = 0;                     // the nearest the GL gives, 0 for none
        int32_t lastCount = 0, lastGranted = 0;  // the last count above 1 asked, and its answer
        int32_t width = 0, height = 0;
        GLuint fbo = 0, color = 0, depth = 0;
        bool refused = false;  // the GL would not make one at this size: drawn without
    } multisample;

    // The insert succeeds only for a new key, so a problem met every frame is logged once.
    void Warn(const std::string& key, const std::string& message) {
        if (warned.insert(key).second) Debug::LogWarning(message);
    }

    // The look a material draws with: an unknown shader is reported once and drawn as standard.
    const ShaderLook& LookOf(const Material* m) {
        if (!m) return StandardLook();
        if (const ShaderLook* look = FindShaderLook(m->shader)) return *look;
        // Keyed by shader name alone: several materials with the same unknown shader give one
        // error, which names the first of them.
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
        // The registry's counter at upload time. It is one counter for all registered pictures, so
        // when it moves, each of them is uploaded again at its next use.
        uint64_t generation = 0;
        bool registered = false;
    };
    std::unordered_map<std::string, GpuTexture> textures;

    // Looks for a registered picture first and then for a PNG file of that name. A failure is
    // cached too, with id 0, so a missing file is neither read nor reported again. The reference
    // holds until that entry is replaced, since adding others does not move it.
    const GpuTexture& Texture(const std::string& name) {
        const TextureData* made = Textures::Find(name);
        auto it = textures.find(name);
        // An entry is kept when nothing is registered under the name, or when it came from the
        // registry at the current generation. One read from a file is replaced once a picture is
        // registered under its name.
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
            // Copies the rows in reverse order: with height 3, rows 0, 1, 2 are filled from rows
            // 2, 1, 0. The pixels must hold width * height * 4 bytes.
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
    // Gives a texture that can be bound in every case: an empty name or a picture that failed to
    // load yields white.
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
    // Returns at once when nothing has gathered, so extra calls cost no draw. Matrix, texture and
    // blend are kept, and more vertices may follow without another Begin.
    void Flush() {
        if (batch.empty()) return;
        SetBlend(batchBlend);
        glUseProgram(flat);
        glUniformMatrix4fv(flatMVP, 1, GL_FALSE, batchMVP.m);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, batchTexture);
        // The sampler takes the texture unit's index, not the texture's name.
        glUniform1i(flatTexture, 0);
        glBindVertexArray(flatVao);
        glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
        // Respecifies the whole buffer each time, so the driver can hand out new storage rather
        // than wait for a draw still reading the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(FlatVertex)),
                     batch.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
        ++stats.drawCalls;
        glBindVertexArray(0);
        batch.clear();
    }
    // Vertices already gathered belong to the old texture and must be drawn before the switch.
    // Quads using textures A, B, A take three draws, so grouping by texture saves calls.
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
        // Has to come before the assignment, because Flush draws with batchBlend.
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
        // All corners sample the middle of the texture in use, so the caller selects `white` first
        // to get the plain colour.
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
        // Also keeps a size such as 0.4 from being rounded to an atlas of size 0.
        if (text.empty() || pixelSize < 1) return;
        FontAtlas* atlas = AtlasFor(pixelSize);
        if (!atlas) return;
        // The atlas stays in use after the text, so a plain rectangle drawn next has to select
        // `white` again.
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
            // The source check tells this mesh from an earlier one at the same address, and the
            // counts catch geometry whose size has changed.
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
            // Normals are computed on a copy, so drawing leaves the caller's mesh as it was.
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
        g.bounds = mesh->bounds();
        glGenVertexArrays(1, &g.vao);
        // Bound before the buffers because the vertex array records the index buffer bound while
        // it is current, and each attribute pointer records the array buffer of that moment.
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
        // Each vertex takes 8 floats, 32 bytes, with position at byte 0, normal at 12 and texture
        // coordinate at 24. This must match the order in which `data` is filled.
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
        // Takes locations 3 to 6. Divisor 1 advances them once per instance instead of once per
        // vertex. No pointers are set for them here, so an instanced draw must set them with this
        // vertex array bound.
        for (GLuint column = 0; column < 4; ++column) {
            glEnableVertexAttribArray(kInstanceAttribute + column);
            glVertexAttribDivisor(kInstanceAttribute + column, 1);
        }
        glBindVertexArray(0);
        return &meshes.emplace(mesh.get(), g).first->second;
    }
    // Leaves the old names in `g`, so the caller erases the entry straight afterwards.
    static void Release(GpuMesh& g) {
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
        glDeleteVertexArrays(1, &g.vao);
    }
    // Frees the GL copies of meshes that no longer exist. Erasing returns the next entry, so the
    // iterator is advanced only when one is kept.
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

// What every surface drawn by one camera shares.
struct View {
    Matrix4x4 viewProjection;
    Vector3 eye;
    Color fogColor;
    float fogStart = 0, fogEnd = 0;
};

// The passes of a frame, each in its own file.
// Meshes of the camera's layers, sky first; `count` gets how many were drawn.
void DrawMeshes(GLRenderer::State& s, World& world, const Camera& camera, const View& view,
                int32_t& count);
// Particles, trails and lines the camera sees.
void DrawEffects(GLRenderer::State& s, World& world, const Camera& camera,
                 const Matrix4x4& viewProjection, GLRenderer::FrameStats& stats);
// The canvases and immediate-mode GUI over everything.
void DrawUI(GLRenderer::State& s, World& world, GLRenderer::FrameStats& stats);

}  // namespace engine::gl
