/*
 * Checks the triangle lists that FillTriangles and ImageFillTriangles make for partly filled
 * images. The triangles lie in a unit square whose y runs upward, so an area is directly a share
 * of the image. Area measures how much is covered and Covers tells whether a chosen point is, so
 * together they catch a fill that has the right size but lies on the wrong side.
 */
#include "engine/render/gl/UIGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine::gl {
namespace {

// Adds up unsigned areas, half the cross product of two edges each, so winding does not matter.
// Overlapping triangles count twice, which lets the area check notice an overlap.
float Area(const std::vector<Vector2>& tris) {
    float area = 0;
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        Vector2 a = tris[i], b = tris[i + 1], c = tris[i + 2];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

// A point is in a triangle unless its three side values have mixed signs, whichever way the
// triangle winds. Zero is neither sign, so a point on an edge counts as covered; keep outside
// points clear of the edges.
bool Covers(const std::vector<Vector2>& tris, Vector2 p) {
    auto side = [](Vector2 a, Vector2 b, Vector2 q) {
        return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    };
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        float d0 = side(tris[i], tris[i + 1], p), d1 = side(tris[i + 1], tris[i + 2], p),
              d2 = side(tris[i + 2], tris[i], p);
        bool neg = d0 < 0 || d1 < 0 || d2<0, pos = d0> 0 || d1 > 0 || d2 > 0;
        if (!(neg && pos)) return true;
    }
    return false;
}

TEST(ImageFillTest, CoversTheFilledShareFromItsOrigin) {
    using M = Image::FillMethod;
    struct Case {
        M method;
        int32_t origin;
        bool clockwise;
        float amount;
        float area;
        // A full fill leaves no bare point in the square, so that case takes (2, 2) as its outside
        // point.
        Vector2 inside, outside;
    };
    const Case cases[] = {
        {M::Horizontal, 0, true, 0.3f, 0.3f, {0.1f, 0.5f}, {0.5f, 0.5f}},
        {M::Horizontal, 1, true, 0.3f, 0.3f, {0.9f, 0.5f}, {0.5f, 0.5f}},
        {M::Vertical, 0, true, 0.25f, 0.25f, {0.5f, 0.1f}, {0.5f, 0.5f}},
        {M::Vertical, 1, true, 0.25f, 0.25f, {0.5f, 0.9f}, {0.5f, 0.5f}},
        // Radial 360 from the bottom: clockwise sweeps to the left side first.
        {M::Radial360, 0, true, 0.25f, 0.25f, {0.2f, 0.2f}, {0.8f, 0.2f}},
        {M::Radial360, 0, false, 0.25f, 0.25f, {0.8f, 0.2f}, {0.2f, 0.2f}},
        {M::Radial360, 2, true, 0.5f, 0.5f, {0.9f, 0.5f}, {0.1f, 0.5f}},
        {M::Radial360, 1, true, 0.125f, 0.125f, {0.9f, 0.4f}, {0.9f, 0.6f}},
        {M::Radial360, 0, true, 1, 1, {0.99f, 0.01f}, {2, 2}},
        // Radial 90 about the bottom-left corner, clockwise from the left edge.
        {M::Radial90, 0, true, 0.5f, 0.5f, {0.2f, 0.8f}, {0.8f, 0.2f}},
        {M::Radial90, 0, false, 0.5f, 0.5f, {0.8f, 0.2f}, {0.2f, 0.8f}},
        // Radial 180 about the bottom edge's middle, clockwise from the left.
        {M::Radial180, 0, true, 0.5f, 0.5f, {0.2f, 0.5f}, {0.8f, 0.5f}},
        {M::Radial180, 2, true, 0.5f, 0.5f, {0.8f, 0.5f}, {0.2f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "method " << static_cast<int>(c.method) << " origin " << c.origin
                     << (c.clockwise ? " cw " : " ccw ") << c.amount);
        auto tris = FillTriangles(c.method, c.origin, c.clockwise, c.amount);
        ASSERT_EQ(tris.size() % 3, 0u);
        EXPECT_NEAR(Area(tris), c.area, 1e-4f);
        EXPECT_TRUE(Covers(tris, c.inside));
        EXPECT_FALSE(Covers(tris, c.outside));
        for (const Vector2& p : tris) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << p;
        }
    }
}

TEST(ImageFillTest, EmptyAtZeroAndWholeForUnfilledImages) {
    EXPECT_TRUE(FillTriangles(Image::FillMethod::Radial360, 0, true, 0).empty());
    EXPECT_TRUE(FillTriangles(Image::FillMethod::Horizontal, 0, true, -1).empty());
    EXPECT_NEAR(Area(FillTriangles(Image::FillMethod::Vertical, 7, true, 5)), 1, 1e-5f)
        << "amounts clamp and odd origins wrap";

    Image image;
    image.SetFillAmount(0.2f);
    image.type = Image::Type::Simple;
    EXPECT_NEAR(Area(ImageFillTriangles(image)), 1, 1e-5f) << "fill only applies to Filled";
    image.type = Image::Type::Filled;
    // Radial fills go by angle, not area: 72 degrees clockwise from the bottom covers the
    // bottom-left eighth and a triangle up the left edge to y = 0.5 - 0.5 tan 18°.
    float leftEdge = 0.5f - 0.5f * std::tan(18 * Mathf::Deg2Rad);
    // 0.2 of a turn is 72 degrees. The first 45 reach the corner: 0.5 * 0.5 / 2 = 0.125. The other
    // 27 stop 18 degrees below the horizontal, at y = 0.338 on the left edge, and that triangle
    // has height 0.5, so it adds 0.25 * 0.338 = 0.084, about 0.209 in all.
    EXPECT_NEAR(Area(ImageFillTriangles(image)), 0.125f + 0.25f * leftEdge, 1e-4f);
}

}  // namespace
}  // namespace engine::gl
