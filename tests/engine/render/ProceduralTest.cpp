/*
 * Checks meshes built in code: parts merged under a placement, and the strips that make up speed
 * line lanes. CountInsideOut compares each triangle's winding with its vertex normals, and both
 * tests expect it to find none that disagree. The merge test runs once for each placement in the
 * list at its end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Procedural.h"

namespace engine::procedural {
namespace {

// Triangles not wound clockwise seen from the side their vertex normals point to (the slivers
// where a sphere's rows meet at a pole have no side to speak of).
int CountInsideOut(const Mesh& m) {
    int bad = 0;
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
        const uint32_t a = m.triangles[i], b = m.triangles[i + 1], c = m.triangles[i + 2];
        const Vector3 face =
            Vector3::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
        // The cross product's length is twice the triangle's area, so a sliver's direction is
        // mostly rounding noise.
        if (face.sqrMagnitude() < 1e-10f) continue;
        if (Vector3::Dot(face, m.normals[a] + m.normals[b] + m.normals[c]) < 0) ++bad;
    }
    return bad;
}

struct MergeCase {
    const char* name;
    Vector3 euler;
    Vector3 scale;
};
// GoogleTest finds this by its name and argument types and prints the case by name instead of as
// raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, PlacesPartsAndKeepsThemFacingOutwards) {
    const MergeCase& c = GetParam();
    MeshPtr merged = Merge("two", {{Mesh::Cube(), {3, 0, 0}, c.euler, c.scale},
                                   {Mesh::Sphere(0.5f, 8, 6), {-3, 0, 0}}});
    ASSERT_EQ(merged->Validate(), "");
    EXPECT_EQ(merged->name, "two");
    EXPECT_EQ(merged->vertexCount(),
              Mesh::Cube()->vertexCount() + Mesh::Sphere(0.5f, 8, 6)->vertexCount());
    EXPECT_EQ(CountInsideOut(*merged), 0);
    // Normals stay unit length and point away from their part's centre.
    for (size_t i = 0; i < merged->vertices.size(); ++i) {
        // The parts sit at x = 3 and x = -3 and neither reaches x = 0, so the sign tells which
        // part a vertex belongs to.
        const Vector3 centre = merged->vertices[i].x > 0 ? Vector3(3, 0, 0) : Vector3(-3, 0, 0);
        EXPECT_NEAR(merged->normals[i].magnitude(), 1, 1e-4f);
        EXPECT_GT(Vector3::Dot(merged->normals[i], merged->vertices[i] - centre), 0) << i;
    }
    const Bounds b = merged->bounds();
    EXPECT_NEAR(b.min().x, -3.5f, 1e-4f);
}

// Unequal scaling changes the length of normals, so they have to be normalised again. A scale of
// -1 on one axis reverses the winding, so the merge has to swap it back to keep the faces
// outwards.
INSTANTIATE_TEST_SUITE_P(Placements, MergeTest,
                         ::testing::Values(MergeCase{"Plain", {0, 0, 0}, {1, 1, 1}},
                                           MergeCase{
                                               "TurnedAndStretched", {30, 45, 10}, {2, 0.2f, 1}},
                                           MergeCase{"Mirrored", {0, 20, 0}, {-1, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpeedLineLanesTest, OneOutwardStripPerLaneCentredOnIt) {
    constexpr int32_t kLanes = 40;
    MeshPtr lanes = SpeedLineLanes(10, 70, kLanes);
    ASSERT_EQ(lanes->Validate(), "");
    // Each lane is two triangles of three indices, over four vertices of its own.
    EXPECT_EQ(lanes->triangles.size(), static_cast<size_t>(kLanes) * 6);
    EXPECT_EQ(CountInsideOut(*lanes), 0) << "drawn from inside like the tube they replace";
    for (int32_t lane = 0; lane < kLanes; ++lane) {
        Vector3 mid;
        for (int32_t k = 0; k < 4; ++k) mid += lanes->vertices[static_cast<size_t>(lane * 4 + k)];
        mid = mid / 4.0f;
        // The shader's lane of the strip's middle is the strip's own.
        const float fraction = std::atan2(mid.y, mid.x) / (2 * Mathf::PI) + 0.5f;
        // A middle half way into lane 0 has a fraction of 0.5 / 40 = 0.0125; times 40 that is 0.5,
        // which floors to 0.
        EXPECT_EQ(static_cast<int32_t>(std::floor(fraction * kLanes)), lane);
        // The strip is flat, so its middle can lie slightly inside the circle of radius 10.
        EXPECT_NEAR(std::hypot(mid.x, mid.y), 10, 0.2f);
    }
    const Bounds b = lanes->bounds();
    EXPECT_NEAR(b.size().z, 70, 1e-3f);
}

}  // namespace
}  // namespace engine::procedural
