#pragma once
// Meshes assembled in code: placed primitives merged into one mesh (one draw for a many-part
// look), and the lane strips the speed-line shader streaks along. Content's look builders use
// these at template build time; nothing here runs per frame.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Mesh.h"

namespace engine::procedural {

// A primitive placed in the merged mesh's space: position, Euler angles in degrees, scale.
struct Placed {
    Placed(MeshPtr m, Vector3 at = {}, Vector3 turn = {}, Vector3 size = {1, 1, 1})
        : mesh(std::move(m)), position(at), euler(turn), scale(size) {}
    MeshPtr mesh;
    Vector3 position;
    Vector3 euler;
    Vector3 scale;
};

// One mesh holding every part, normals turned with their parts; named `name`.
MeshPtr Merge(const std::string& name, const std::vector<Placed>& parts);

// Narrow strips lying along z on a tube of `radius` and `length`, one centred on each of the
// speed-line shader's `lanes` lanes and wide enough for its widest streak and its waver, wound
// to face outwards like the tube they stand in for: the shader fills a fraction of the pixels
// a whole tube would cost.
MeshPtr SpeedLineLanes(float radius, float length, int32_t lanes);

}  // namespace engine::procedural
