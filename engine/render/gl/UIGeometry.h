#pragma once
// The shape a filled image covers, as triangles in its unit square ((0,0) bottom-left, (1,1)
// top-right), for any fill method, origin, direction and amount.
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/Graphic.h"

namespace engine::gl {

// Three points per triangle. Empty for nothing to draw (amount 0); the whole square for images
// that are not of the Filled type.
std::vector<Vector2> ImageFillTriangles(const Image& image);
std::vector<Vector2> FillTriangles(Image::FillMethod method, int32_t origin, bool clockwise,
                                   float amount);

}  // namespace engine::gl
