/*
 * Builds meshes in memory, either by baking placed parts into one or by laying flat strips around
 * a tube. Both append positions, normals and uv in step, one of each per vertex, and offset
 * triangle indices by the vertices already in the output.
 */
#include "engine/render/Procedural.h"

#include <algorithm>
#include <cmath>

namespace engine::procedural {

MeshPtr Merge(const std::string& name, const std::vector<Placed>& parts) {
    auto out = std::make_shared<Mesh>();
    out->name = name;
    for (const Placed& part : parts) {
        if (!part.mesh) continue;
        // Working on a copy lets missing normals be filled in without changing a mesh that others
        // may share.
        Mesh source = *part.mesh;
        if (source.normals.size() != source.vertices.size()) source.RecalculateNormals();
        const Quaternion rotation = Quaternion::Euler(part.euler);
        const Matrix4x4 place = Matrix4x4::TRS(part.position, rotation, part.scale);
        const auto first = static_cast<uint32_t>(out->vertices.size());
        const bool hasUV = source.uv.size() == source.vertices.size();
        // A mirroring scale turns the triangles inside out.
        const bool mirrored = part.scale.x * part.scale.y * part.scale.z < 0;
        for (size_t i = 0; i < source.vertices.size(); ++i) {
            out->vertices.push_back(place.MultiplyPoint3x4(source.vertices[i]));
            const Vector3 n = source.normals[i];
            // Dividing by the scale keeps normals square to stretched faces: under scale (2, 1,
            // 1), (0.71, 0.71, 0) becomes (0.35, 0.71, 0), or about (0.45, 0.89, 0) once
            // normalised.
            out->normals.push_back(
                (rotation * Vector3(n.x / part.scale.x, n.y / part.scale.y, n.z / part.scale.z))
                    .normalized());
            out->uv.push_back(hasUV ? source.uv[i] : Vector2(0, 0));
        }
        for (size_t i = 0; i + 2 < source.triangles.size(); i += 3) {
            const uint32_t a = source.triangles[i], b = source.triangles[i + 1],
                           c = source.triangles[i + 2];
            out->triangles.insert(out->triangles.end(), {first + a, first + (mirrored ? c : b),
                                                         first + (mirrored ? b : c)});
        }
    }
    return out;
}

MeshPtr SpeedLineLanes(float radius, float length, int32_t lanes) {
    auto out = std::make_shared<Mesh>();
    out->name = "SpeedLineLanes";
    lanes = std::max(lanes, 1);
    // The widest streak covers 0.28 of its lane and wavers by 0.06 lanes either way.
    constexpr float kHalfWidth = 0.24f;
    const float half = length * 0.5f;
    const float lane = 2 * Mathf::PI / static_cast<float>(lanes);
    for (int32_t i = 0; i < lanes; ++i) {
        // The shader's lane fraction is atan(y, x) / 2pi + 0.5.
        const float centre = (static_cast<float>(i) + 0.5f) * lane - Mathf::PI;
        // Half a streak, 0.14, plus the waver of 0.06 needs 0.20 of a lane, so 0.24 leaves 0.04
        // spare at each edge. With 4 lanes, lane 0 is centred at -135 degrees, fraction 0.125, and
        // its strip reaches 21.6 degrees to either side.
        const float a0 = centre - kHalfWidth * lane, a1 = centre + kHalfWidth * lane;
        const Vector3 p0(std::cos(a0) * radius, std::sin(a0) * radius, 0);
        const Vector3 p1(std::cos(a1) * radius, std::sin(a1) * radius, 0);
        const Vector3 outward = Vector3(std::cos(centre), std::sin(centre), 0);
        const auto first = static_cast<uint32_t>(out->vertices.size());
        for (const Vector3& p : {p0 + Vector3(0, 0, -half), p1 + Vector3(0, 0, -half),
                                 p1 + Vector3(0, 0, half), p0 + Vector3(0, 0, half)}) {
            out->vertices.push_back(p);
            out->normals.push_back(outward);
            out->uv.push_back({0, 0});
        }
        // Clockwise seen from outside: (b - a) x (c - a) points along the outward normal.
        uint32_t quad[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
        const Vector3 n = Vector3::Cross(out->vertices[first + 1] - out->vertices[first],
                                         out->vertices[first + 2] - out->vertices[first]);
        // Positive sizes already pass: around angle 0 the first edge runs along +y and the second
        // adds +z, whose cross product is +x, outwards. A negative radius or length reverses that
        // and needs the swap.
        if (Vector3::Dot(n, outward) < 0) {
            std::swap(quad[1], quad[2]);
            std::swap(quad[4], quad[5]);
        }
        out->triangles.insert(out->triangles.end(), quad, quad + 6);
    }
    return out;
}

}  // namespace engine::procedural
