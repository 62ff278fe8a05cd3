#pragma once
// Triangle meshes (shared data) and simple procedural shapes, all centred on the origin.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
};

class Mesh;
using MeshPtr = std::shared_ptr<Mesh>;

class Mesh {
public:
    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> triangles;  // three indices per triangle, clockwise seen from outside

    int32_t vertexCount() const { return static_cast<int32_t>(vertices.size()); }
    Bounds bounds() const;
    // Area-weighted vertex normals from the triangles.
    void RecalculateNormals();
    // Empty when the arrays fit together; otherwise what is wrong.
    std::string Validate() const;

    // A cube of edge `size`, with hard edges.
    static MeshPtr Cube(float size = 1);
    static MeshPtr Sphere(float radius = 0.5f, int32_t segments = 24, int32_t rings = 16);
    // Along y, capped.
    static MeshPtr Cylinder(float radius = 0.5f, float height = 2, int32_t segments = 24);
    // In the x-y plane, facing -z (towards a camera looking along +z).
    static MeshPtr Quad(float width = 1, float height = 1);
    // Along y; `height` includes the end caps.
    static MeshPtr Capsule(float radius = 0.5f, float height = 2, int32_t segments = 24,
                           int32_t rings = 8);
    // Apex up along y, base at -height/2.
    static MeshPtr Cone(float radius = 0.5f, float height = 1, int32_t segments = 24);
};

}  // namespace engine
