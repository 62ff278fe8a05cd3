// The effect pass: particles, trails and lines, batched as camera-facing quads and strips.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/gl/detail/RendererState.h"

namespace engine::gl {

namespace {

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
    // A pictured strip draws each step as two quads, either side of its spine: one quad across
    // a step that widens would bend the picture's middle off the line (a quad whose ends differ
    // in width splits into triangles that stretch the texture unevenly), and a ray's white core
    // would slide to one edge. A plain one looks the same either way and keeps one quad.
    auto quad = [&](size_t i, const std::vector<Vector3>& a, float ua,
                    const std::vector<Vector3>& b, float ub) {
        s.Vertex(a[i], ua, along[i], colors[i]);
        s.Vertex(b[i], ub, along[i], colors[i]);
        s.Vertex(b[i + 1], ub, along[i + 1], colors[i + 1]);
        s.Vertex(a[i], ua, along[i], colors[i]);
        s.Vertex(b[i + 1], ub, along[i + 1], colors[i + 1]);
        s.Vertex(a[i + 1], ua, along[i + 1], colors[i + 1]);
    };
    const bool pictured = s.batchTexture != s.white;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        if (pictured) {
            quad(i, left, 0, points, 0.5f);
            quad(i, points, 0.5f, right, 1);
        } else {
            quad(i, left, 0, right, 1);
        }
    }
}

// The picture a trail or line is drawn with: its material's "_MainTex", or plain white.
GLuint StripTexture(GLRenderer::State& s, const Renderer& r) {
    const Material* m = r.sharedMaterial().get();
    if (!m) return s.white;
    auto it = m->textures().find("_MainTex");
    return it != m->textures().end() ? s.TextureOf(it->second) : s.white;
}

}  // namespace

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

}  // namespace engine::gl
