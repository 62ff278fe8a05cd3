// The mesh pass: each camera's meshes grouped by look, drawn instanced, with the sky behind.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/render/gl/detail/RendererState.h"

namespace engine::gl {

namespace {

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

// The six planes of what a camera sees, from its view-projection. A box wholly outside one of
// them is left undrawn: a software renderer pays for every instance it is given, even one that
// lands entirely off screen (the track's segments behind the camera and past the fog).
class Frustum {
public:
    explicit Frustum(const Matrix4x4& viewProjection) {
        auto row = [&](int r) {
            return std::array<float, 4>{viewProjection.m[r], viewProjection.m[4 + r],
                                        viewProjection.m[8 + r], viewProjection.m[12 + r]};
        };
        const auto x = row(0), y = row(1), z = row(2), w = row(3);
        for (int i = 0; i < 4; ++i) {
            planes_[0][i] = w[i] + x[i];
            planes_[1][i] = w[i] - x[i];
            planes_[2][i] = w[i] + y[i];
            planes_[3][i] = w[i] - y[i];
            planes_[4][i] = w[i] + z[i];
            planes_[5][i] = w[i] - z[i];
        }
    }

    // Whether `local` placed by `model` may show.
    bool MayShow(const Bounds& local, const Matrix4x4& model) const {
        const float* m = model.m;
        const Vector3& c = local.center;
        const Vector3& e = local.extents;
        const float center[3] = {m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12],
                                 m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13],
                                 m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]};
        float extents[3];
        for (int r = 0; r < 3; ++r)
            extents[r] = std::abs(m[r]) * e.x + std::abs(m[4 + r]) * e.y + std::abs(m[8 + r]) * e.z;
        for (const auto& p : planes_) {
            const float distance = p[0] * center[0] + p[1] * center[1] + p[2] * center[2] + p[3];
            const float reach = std::abs(p[0]) * extents[0] + std::abs(p[1]) * extents[1] +
                                std::abs(p[2]) * extents[2];
            if (distance < -reach) return false;
        }
        return true;
    }

private:
    std::array<std::array<float, 4>, 6> planes_{};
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

}  // namespace

void DrawMeshes(GLRenderer::State& s, World& world, const Camera& camera, const View& view,
                int32_t& count) {
    // Opaque first, then glowing meshes (adding light commutes, so they need no order), then
    // see-through ones farthest first; only opaque ones write depth.
    std::vector<MeshItem> opaque, additive, alpha;
    const Frustum frustum(view.viewProjection);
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
        if (!frustum.MayShow(mesh->bounds, model)) return;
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

}  // namespace engine::gl
