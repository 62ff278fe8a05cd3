/*
 * Measures and checks triangle meshes and generates the basic solids. The generators append
 * vertices and triangles through a shared Builder: round shapes sweep a profile around the y axis,
 * and flat discs close the open ends. Each generator finishes with FixWinding, which compares
 * every triangle with its vertex normals, so the helpers need not emit the right winding
 * themselves. Shapes are centred on the origin.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace engine {

Bounds Mesh::bounds() const {
    // front() below needs at least one vertex, so an empty mesh gets default bounds.
    if (vertices.empty()) return {};
    Vector3 lo = vertices.front(), hi = vertices.front();
    for (const auto& v : vertices) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    // Midpoint and half size: corners (0, 0, 0) and (2, 4, 6) give (1, 2, 3) for both.
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3::zero);
    // Indices left over after the last full triple are ignored.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        // A triangle with a bad index is skipped whole, so it adds to none of its corners.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Clockwise winding in a left-handed frame: (b - a) x (c - a) points outwards.
        Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // The cross product is left unnormalised, so its length grows with the triangle's area and
        // larger faces weigh more in a shared vertex's normal.
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) n = n.normalized();
}

// Returns a description of the first problem found, or an empty string when there is none.
std::string Mesh::Validate() const {
    if (triangles.size() % 3 != 0)
        return fmt::format("{} triangle indices is not a multiple of 3", triangles.size());
    for (uint32_t i : triangles) {
        if (i >= vertices.size())
            return fmt::format("triangle index {} is out of range ({} vertices)", i,
                               vertices.size());
    }
    // Normals and uvs are optional, but once present they need one entry per vertex.
    if (!normals.empty() && normals.size() != vertices.size())
        return fmt::format("{} normals for {} vertices", normals.size(), vertices.size());
    if (!uv.empty() && uv.size() != vertices.size())
        return fmt::format("{} uvs for {} vertices", uv.size(), vertices.size());
    return {};
}

namespace {

// Vertices, normals and uvs are pushed together, so one index addresses all three arrays; Vertex
// returns that index.
struct Builder {
    MeshPtr mesh = std::make_shared<Mesh>();
    uint32_t Vertex(const Vector3& p, const Vector3& n, const Vector2& t) {
        mesh->vertices.push_back(p);
        mesh->normals.push_back(n);
        mesh->uv.push_back(t);
        return static_cast<uint32_t>(mesh->vertices.size() - 1);
    }
    // Clockwise seen from the side the normal points to.
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        mesh->triangles.insert(mesh->triangles.end(), {a, b, c});
    }
    // a b c d counter-clockwise seen from outside in a right-handed view; emitted clockwise for
    // our left-handed frame.
    void QuadFace(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // The two triangles share the diagonal from a to c: corners 0, 1, 2, 3 become (0, 2, 1)
        // and (0, 3, 2).
        Tri(a, c, b);
        Tri(a, d, c);
    }
    // Keeps every triangle's winding consistent with its vertex normals.
    void FixWinding() {
        auto& m = *mesh;
        // Must run after all triangles are added, and every vertex needs a normal by then.
        for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
            uint32_t a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
            Vector3 n =
                Vector3::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
            Vector3 expected = m.normals[a] + m.normals[b] + m.normals[c];
            // Swapping two corners reverses the winding. A triangle with no area gives a dot
            // product of 0 and stays as it is.
            if (Vector3::Dot(n, expected) < 0) std::swap(m.triangles[i + 1], m.triangles[i + 2]);
        }
    }
};

int32_t AtLeast(int32_t v, int32_t lo) {
    return std::max(v, lo);
}

// A ring band between two heights of a surface of revolution.
// Appends `steps + 1` profile points on a circle arc of `radius` around (0, yCentre), from angle
// `from` to `to` (radians, measured from the +x axis), with their outward normals.
void AppendArc(std::vector<Vector2>& profile, std::vector<Vector2>& normals, float radius,
               float yCentre, float from, float to, int32_t steps) {
    // The inclusive bound produces both end points. steps must be at least 1, as it is the divisor
    // below.
    for (int32_t r = 0; r <= steps; ++r) {
        float a = from + (to - from) * static_cast<float>(r) / static_cast<float>(steps);
        profile.push_back({radius * std::cos(a), yCentre + radius * std::sin(a)});
        normals.push_back({std::cos(a), std::sin(a)});
    }
}

// Sweeps the profile once around the y axis and joins neighbouring rows with two triangles per
// segment. It needs at least two profile points, since the v coordinate divides by rows - 1, and
// one normal per point.
void Revolve(Builder& b, int32_t segments, const std::vector<Vector2>& profile,
             const std::vector<Vector2>& profileNormals) {
    // profile: (radius, y) from bottom to top
    const auto rows = static_cast<uint32_t>(profile.size());
    // The extra column repeats the first position with u = 1 instead of 0, so a texture wraps
    // without running backwards across the last segment.
    const auto cols = static_cast<uint32_t>(segments + 1);
    // Indices start from the current vertex count, which lets a shape combine several parts in one
    // mesh.
    uint32_t first = static_cast<uint32_t>(b.mesh->vertices.size());
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t s = 0; s < cols; ++s) {
            float a = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
            float cx = std::cos(a), sz = std::sin(a);
            Vector3 p{profile[r].x * cx, profile[r].y, profile[r].x * sz};
            Vector3 n{profileNormals[r].x * cx, profileNormals[r].y, profileNormals[r].x * sz};
            // v advances evenly by row, not by height or distance along the profile.
            b.Vertex(p, n.normalized(),
                     {static_cast<float>(s) / static_cast<float>(segments),
                      static_cast<float>(r) / static_cast<float>(rows - 1)});
        }
    }
    for (uint32_t r = 0; r + 1 < rows; ++r) {
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            // With 4 segments there are 5 columns, so the first cell uses 0 and 1 from the lower
            // row and 6 and 5 from the upper.
            uint32_t i0 = first + r * cols + s, i1 = i0 + 1, i2 = i0 + cols + 1, i3 = i0 + cols;
            b.Tri(i0, i1, i2);
            b.Tri(i0, i2, i3);
        }
    }
}

// The disc has its own rim vertices, because its normals point along y while those of the side
// wall point outwards; sharing them would blur the edge.
void Cap(Builder& b, int32_t segments, float radius, float y, bool up) {
    Vector3 n = up ? Vector3::up : Vector3::down;
    uint32_t centre = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
    uint32_t first = static_cast<uint32_t>(b.mesh->vertices.size());
    for (int32_t s = 0; s <= segments; ++s) {
        float a = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
        b.Vertex({radius * std::cos(a), y, radius * std::sin(a)}, n,
                 {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    // The order is the same for both directions of the cap, and FixWinding turns the triangles
    // that disagree with the normal.
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
        b.Tri(centre, first + s, first + s + 1);
}

}  // namespace

MeshPtr Mesh::Cube(float size) {
    Builder b;
    b.mesh->name = "Cube";
    const float h = size * 0.5f;
    const Vector3 axes[6] = {Vector3::right, Vector3::left,    Vector3::up,
                             Vector3::down,  Vector3::forward, Vector3::back};
    for (const Vector3& n : axes) {
        // u must not be parallel to the face normal, or the cross product for v would be zero; the
        // top and bottom faces therefore use right instead of up.
        Vector3 u = std::fabs(n.y) > 0.5f ? Vector3::right : Vector3::up;
        Vector3 v = Vector3::Cross(n, u);
        Vector3 c = n * h;
        // Every face gets four vertices of its own, 24 in all, so the normals stay flat and each
        // side shows the full texture.
        uint32_t a0 = b.Vertex(c - u * h - v * h, n, {0, 0});
        uint32_t a1 = b.Vertex(c + u * h - v * h, n, {1, 0});
        uint32_t a2 = b.Vertex(c + u * h + v * h, n, {1, 1});
        uint32_t a3 = b.Vertex(c - u * h + v * h, n, {0, 1});
        b.QuadFace(a0, a1, a2, a3);
    }
    b.FixWinding();
    return b.mesh;
}

MeshPtr Mesh::Sphere(float radius, int32_t segments, int32_t rings) {
    Builder b;
    b.mesh->name = "Sphere";
    segments = AtLeast(segments, 3);
    // Two rings are the minimum: with one, the profile would hold just the two poles and enclose
    // no volume.
    rings = AtLeast(rings, 2);
    std::vector<Vector2> profile, normals;
    AppendArc(profile, normals, radius, 0, -Mathf::PI / 2, Mathf::PI / 2, rings);
    Revolve(b, segments, profile, normals);
    b.FixWinding();
    return b.mesh;
}

MeshPtr Mesh::Cylinder(float radius, float height, int32_t segments) {
    Builder b;
    b.mesh->name = "Cylinder";
    segments = AtLeast(segments, 3);
    float h = height * 0.5f;
    // Two rows suffice for a straight wall, and the horizontal normals shade it as round. With 4
    // segments the wall has 10 vertices and each cap 6.
    Revolve(b, segments, {{radius, -h}, {radius, h}}, {{1, 0}, {1, 0}});
    Cap(b, segments, radius, h, true);
    Cap(b, segments, radius, -h, false);
    b.FixWinding();
    return b.mesh;
}

MeshPtr Mesh::Quad(float width, float height) {
    Builder b;
    b.mesh->name = "Quad";
    float w = width * 0.5f, h = height * 0.5f;
    // The quad faces -z, towards a viewer who looks along +z.
    uint32_t a0 = b.Vertex({-w, -h, 0}, Vector3::back, {0, 0});
    uint32_t a1 = b.Vertex({w, -h, 0}, Vector3::back, {1, 0});
    uint32_t a2 = b.Vertex({w, h, 0}, Vector3::back, {1, 1});
    uint32_t a3 = b.Vertex({-w, h, 0}, Vector3::back, {0, 1});
    b.QuadFace(a0, a1, a2, a3);
    b.FixWinding();
    return b.mesh;
}

MeshPtr Mesh::Capsule(float radius, float height, int32_t segments, int32_t rings) {
    Builder b;
    b.mesh->name = "Capsule";
    segments = AtLeast(segments, 3);
    rings = AtLeast(rings, 1);
    // height includes both hemispheres: radius 0.5 and height 2 leave a half length of 0.5. A
    // height below twice the radius is clamped, which yields a sphere.
    float half = std::max(height * 0.5f - radius, 0.0f);
    std::vector<Vector2> profile, normals;
    AppendArc(profile, normals, radius, -half, -Mathf::PI / 2, 0, rings);  // bottom hemisphere
    // Both arcs contain an equator point with a horizontal normal, and the band Revolve builds
    // between these two rows is the straight middle section.
    AppendArc(profile, normals, radius, half, 0, Mathf::PI / 2, rings);    // top hemisphere
    Revolve(b, segments, profile, normals);
    b.FixWinding();
    return b.mesh;
}

MeshPtr Mesh::Cone(float radius, float height, int32_t segments) {
    Builder b;
    b.mesh->name = "Cone";
    segments = AtLeast(segments, 3);
    float h = height * 0.5f;
    // The normal is tilted upwards to stand at right angles to the slope: radius 3 and height 4
    // give (0.8, 0.6), perpendicular to the profile direction (-3, 4).
    float slant = std::atan2(radius, height);
    Vector2 n{std::cos(slant), std::sin(slant)};
    // The tip is a full row of vertices at one position, each keeping the normal of its own
    // direction around the axis.
    Revolve(b, segments, {{radius, -h}, {0, h}}, {n, n});
    Cap(b, segments, radius, -h, false);
    b.FixWinding();
    return b.mesh;
}

}  // namespace engine
