#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <vector>

namespace engine {
namespace {

std::vector<uint32_t> Draws(RandomGenerator& g, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(g.NextUInt());
    return out;
}

TEST(RandomGeneratorTest, MatchesPcg32ReferenceOutput) {
    // The published PCG32 demo sequence for seed 42, stream 54; set up by hand through the state
    // because Seed() uses a fixed stream.
    RandomGenerator g;
    g.SetState({0, (54u << 1) | 1u});
    g.NextUInt();
    RandomGenerator::State s = g.state();
    s.state += 42;
    g.SetState(s);
    g.NextUInt();
    const std::vector<uint32_t> expected = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                            0x83d2f293, 0xbfa4784b, 0xcbed606e};
    EXPECT_EQ(Draws(g, 6), expected);
}

TEST(RandomGeneratorTest, SeededSequenceIsPinned) {
    // Replays and saved fights depend on these exact numbers: changing seeding or any mapping
    // breaks them, so a change here must be deliberate.
    RandomGenerator g(12345);
    const std::vector<uint32_t> expected = {0x8630b53a, 0x16ac2a2c, 0xbade2d7f, 0xd2f5adf8};
    EXPECT_EQ(Draws(g, 4), expected);
    EXPECT_EQ(g.Range(0, 100), 65);
    EXPECT_EQ(g.Range(0, 100), 54);
    EXPECT_EQ(g.Range(-1.0f, 1.0f), 0.06001091f);
    EXPECT_EQ(g.value(), 0.018775465f);
}

TEST(RandomGeneratorTest, SameSeedSameSequenceDifferentSeedDifferent) {
    RandomGenerator a(7), b(7), c(8);
    const auto seqA = Draws(a, 50);
    EXPECT_EQ(seqA, Draws(b, 50));
    EXPECT_NE(seqA, Draws(c, 50));
    a.Seed(7);
    EXPECT_EQ(Draws(a, 50), seqA) << "reseeding restarts the sequence";
}

TEST(RandomGeneratorTest, StateRestoresTheSequence) {
    RandomGenerator g(99);
    Draws(g, 10);
    const RandomGenerator::State saved = g.state();
    const auto after = Draws(g, 20);
    g.SetState(saved);
    EXPECT_EQ(g.state(), saved);
    EXPECT_EQ(Draws(g, 20), after);

    RandomGenerator other(1);
    other.SetState(saved);
    EXPECT_EQ(Draws(other, 20), after) << "state carries over to another generator";

    RandomGenerator::State even{123, 8};
    other.SetState(even);
    EXPECT_EQ(other.state().inc % 2, 1u) << "an even increment would be a broken stream";
}

TEST(RandomGeneratorTest, IntRangeExcludesMaxAndReachesEveryValue) {
    RandomGenerator g(3);
    const struct { int min, max; } cases[] = {{0, 3}, {-5, -2}, {-2, 2}, {10, 11}};
    for (const auto& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 500; ++i) {
            const int v = g.Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min) << c.min << ".." << c.max;
    }
}

TEST(RandomGeneratorTest, IntRangeHandlesEmptyAndExtremeBounds) {
    RandomGenerator g(4);
    EXPECT_EQ(g.Range(5, 5), 5);
    EXPECT_EQ(g.Range(5, 2), 5);
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        const int v = g.Range(INT_MIN, INT_MAX);  // span does not fit an int
        ASSERT_LT(v, INT_MAX);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(RandomGeneratorTest, FloatRangeHitsBothEndsExactly) {
    // The lowest and highest raw draws must land exactly on the bounds, including awkward ones
    // where min + (max - min) * 1 rounds away from max.
    const struct {
        float min, max;
    } cases[] = {{0, 1},        {0.1f, 0.7f}, {-3.3f, 1e-3f},     {-1, 1},
                 {1e-7f, 1e7f}, {5, 5},       {0.3f, 0.30000004f}};
    for (const auto& c : cases) {
        EXPECT_EQ(RandomGenerator::RangeFromRaw(0, c.min, c.max), c.min) << c.min;
        EXPECT_EQ(RandomGenerator::RangeFromRaw(0xFFFFFFFFu, c.min, c.max), c.max) << c.max;
        // Only the top 24 bits count: every raw value sharing them maps to the same float.
        EXPECT_EQ(RandomGenerator::RangeFromRaw(0xFFFFFF00u, c.min, c.max), c.max);
        EXPECT_EQ(RandomGenerator::RangeFromRaw(0x000000FFu, c.min, c.max), c.min);
        for (uint32_t raw : {0x00000100u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFE00u}) {
            const float v = RandomGenerator::RangeFromRaw(raw, c.min, c.max);
            EXPECT_GE(v, c.min);
            EXPECT_LE(v, c.max);
        }
    }
    EXPECT_EQ(RandomGenerator::UnitFromRaw(0), 0.0f);
    EXPECT_EQ(RandomGenerator::UnitFromRaw(0xFFFFFFFFu), 1.0f);
    EXPECT_GT(RandomGenerator::UnitFromRaw(0x100u), 0.0f) << "one step above zero";
    EXPECT_LT(RandomGenerator::UnitFromRaw(0xFFFFFEFFu), 1.0f) << "one step below one";
    // Reversed bounds still give a value between them.
    const float r = RandomGenerator::RangeFromRaw(0x80000000u, 2, -1);
    EXPECT_GE(r, -1.0f);
    EXPECT_LE(r, 2.0f);
}

TEST(RandomGeneratorTest, FloatDrawsStayInBoundsAndSpreadOut) {
    RandomGenerator g(5);
    float lo = 1, hi = 0;
    for (int i = 0; i < 2000; ++i) {
        const float v = g.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        const float w = g.Range(-2.5f, 7.0f);
        ASSERT_GE(w, -2.5f);
        ASSERT_LE(w, 7.0f);
    }
    EXPECT_LT(lo, 0.01f);
    EXPECT_GT(hi, 0.99f);
}

TEST(RandomGeneratorTest, GeometricDrawsAreUnbiasedAndInShape) {
    RandomGenerator g(6);
    constexpr int kN = 4000;
    Vector3 sumInside, sumOn;
    Vector2 sumCircle;
    for (int i = 0; i < kN; ++i) {
        const Vector3 in = g.insideUnitSphere();
        ASSERT_LE(in.sqrMagnitude(), 1.0f);
        sumInside += in;
        const Vector3 on = g.onUnitSphere();
        ASSERT_NEAR(on.magnitude(), 1.0f, 1e-5f);
        sumOn += on;
        const Vector2 c = g.insideUnitCircle();
        ASSERT_LE(c.sqrMagnitude(), 1.0f);
        sumCircle += c;
        const Quaternion q = g.rotation();
        ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
    // On a uniform sphere each coordinate is uniform in [-1,1] (Archimedes), so |x| > 0.9 for a
    // tenth of the points; normalising cube samples instead gives about 6%.
    RandomGenerator s(8);
    int nearPole[3] = {0, 0, 0};
    for (int i = 0; i < kN; ++i) {
        const Vector3 on = s.onUnitSphere();
        for (int a = 0; a < 3; ++a) nearPole[a] += std::fabs(on[a]) > 0.9f;
    }
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(nearPole[a] / float(kN), 0.1f, 0.02f) << a;
    // A draw confined to one octant or skewed to an axis would show up in the mean.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sumInside[i] / kN, 0.0f, 0.05f) << i;
        EXPECT_NEAR(sumOn[i] / kN, 0.0f, 0.05f) << i;
    }
    EXPECT_NEAR(sumCircle.x / kN, 0.0f, 0.05f);
    EXPECT_NEAR(sumCircle.y / kN, 0.0f, 0.05f);
    // Uniform in the ball: mean radius 3/4; uniform in the disc: 2/3.
    RandomGenerator h(7);
    float radius3 = 0, radius2 = 0;
    for (int i = 0; i < kN; ++i) {
        radius3 += h.insideUnitSphere().magnitude();
        radius2 += h.insideUnitCircle().magnitude();
    }
    EXPECT_NEAR(radius3 / kN, 0.75f, 0.02f);
    EXPECT_NEAR(radius2 / kN, 2.0f / 3.0f, 0.02f);
}

TEST(RandomTest, SeedReproducesGameplaySequence) {
    Random::InitState(2024);
    std::vector<float> first;
    for (int i = 0; i < 10; ++i) first.push_back(Random::Range(0.0f, 100.0f));
    Random::InitState(2024);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Random::Range(0.0f, 100.0f), first[i]);

    RandomGenerator same(2024);
    Random::InitState(2024);
    EXPECT_EQ(Random::Range(-10, 10), same.Range(-10, 10));
    EXPECT_EQ(Random::value(), same.value());
    EXPECT_EQ(Random::insideUnitSphere(), same.insideUnitSphere());
    EXPECT_EQ(Random::state(), same.state());
}

TEST(RandomTest, CosmeticDrawsDoNotDisturbGameplay) {
    Random::InitState(11);
    std::vector<int> clean;
    for (int i = 0; i < 20; ++i) clean.push_back(Random::Range(0, 1000));

    Random::InitState(11);
    Random::InitCosmetic(11);  // even the same seed must be a separate generator
    std::vector<int> mixed;
    for (int i = 0; i < 20; ++i) {
        Random::Cosmetic().insideUnitSphere();
        Random::Cosmetic().Range(0.0f, 1.0f);
        mixed.push_back(Random::Range(0, 1000));
    }
    EXPECT_EQ(mixed, clean);
    EXPECT_NE(&Random::Cosmetic(), &Random::Gameplay());

    Random::InitCosmetic(5);
    const float c1 = Random::Cosmetic().value();
    Random::InitCosmetic(5);
    EXPECT_EQ(Random::Cosmetic().value(), c1);
}

TEST(RandomTest, SavedStateResumesAFight) {
    Random::InitState(77);
    Random::Range(0, 10);
    const RandomGenerator::State saved = Random::state();
    const Quaternion q = Random::rotation();
    const Vector3 p = Random::onUnitSphere();
    const Vector2 c = Random::insideUnitCircle();
    Random::InitState(1);  // play on with something else
    Random::value();
    Random::SetState(saved);
    EXPECT_EQ(Random::rotation(), q);
    EXPECT_EQ(Random::onUnitSphere(), p);
    EXPECT_EQ(Random::insideUnitCircle(), c);
}

}  // namespace
}  // namespace engine
