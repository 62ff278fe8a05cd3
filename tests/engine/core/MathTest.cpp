/*
 * Pins down the behaviour of the engine's vectors, quaternions, 4x4 matrices, colours and scalar
 * helpers with GoogleTest cases. Most tests run a table of inputs against hand-worked values, and
 * the rest check laws such as a matrix times its inverse giving identity. Computed results go
 * through the Near, AnglesNear and MatrixNear helpers, whose failure text shows the actual value,
 * while EXPECT_EQ relies on each type's own operator==. The tests share no mutable state and can
 * run in any order. Static asserts at the end move a few checks to compile time.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

// Absolute tolerance per component. The expected literals are rounded to four decimals, which
// alone can put them 0.00005 off, so a much smaller value would reject correct results.
constexpr float kTol = 1e-4f;

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, float tol = kTol) {
    // The comparisons ask for "<= tol" instead of rejecting "> tol", because a comparison with NaN
    // is false: a NaN component therefore ends in the failure branch.
    if (Mathf::IsFinite(actual) && std::fabs(actual.x - expected.x) <= tol &&
        std::fabs(actual.y - expected.y) <= tol && std::fabs(actual.z - expected.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << fmt::format("got {} expected {} (tol {})", actual, expected, tol);
}

::testing::AssertionResult Near(const Vector2& actual, const Vector2& expected, float tol = kTol) {
    // Both sides are widened with z = 0, so the third comparison passes and only x and y decide.
    return Near(Vector3(actual), Vector3(expected), tol);
}

// Euler readback compares each angle around the circle, so 359.99999 matches 0.
::testing::AssertionResult AnglesNear(const Vector3& actual, const Vector3& expected,
                                      float tol = 1e-3f) {
    for (int i = 0; i < 3; ++i) {
        // The range is checked before the angular distance, since DeltaAngle on its own would
        // accept -30 where 330 is expected. The condition is negated as a whole so that NaN fails
        // too.
        if (!(actual[i] >= 0.0f && actual[i] < 360.0f))
            return ::testing::AssertionFailure() << fmt::format("{} not in [0,360)", actual);
        // DeltaAngle gives the signed shortest way round, so 359.9999 against 0 counts as about
        // 0.0001 and not as 360.
        if (std::fabs(Mathf::DeltaAngle(actual[i], expected[i])) > tol)
            return ::testing::AssertionFailure()
                   << fmt::format("got {} expected {}", actual, expected);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatrixNear(const Matrix4x4& a, const Matrix4x4& b, float tol = kTol) {
    // Walks the flat storage, so the order of rows and columns does not matter here. The negated
    // "<=" makes a NaN element a mismatch.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return ::testing::AssertionFailure() << "got " << a << " expected " << b;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Quaternion

TEST(QuaternionTest, EulerComponentsMatchWorkedValue) {
    // Arguments are degrees about x, y and z. With half angles 15, 22.5 and 30, w = cos 22.5 * cos
    // 15 * cos 30 + sin 22.5 * sin 15 * sin 30 = 0.7728 + 0.0495 = 0.8224.
    const Quaternion q = Quaternion::Euler(30, 45, 60);
    EXPECT_NEAR(q.x, 0.3919f, kTol);
    EXPECT_NEAR(q.y, 0.2006f, kTol);
    EXPECT_NEAR(q.z, 0.3604f, kTol);
    EXPECT_NEAR(q.w, 0.8224f, kTol);
}

TEST(QuaternionTest, EulerAppliesRollThenPitchThenYaw) {
    // Products apply from the right, so the z rotation written last acts first, then x, then y.
    const Quaternion expected = Quaternion::AngleAxis(45, Vector3::up) *
                                Quaternion::AngleAxis(30, Vector3::right) *
                                Quaternion::AngleAxis(60, Vector3::forward);
    EXPECT_EQ(Quaternion::Euler(30, 45, 60), expected);
    EXPECT_EQ(Quaternion::Euler(Vector3(30, 45, 60)), expected);
    // The opposite order must give a different rotation. Without this check, angles for which the
    // order makes no difference could hide a swapped product.
    const Quaternion reversed = Quaternion::AngleAxis(60, Vector3::forward) *
                                Quaternion::AngleAxis(30, Vector3::right) *
                                Quaternion::AngleAxis(45, Vector3::up);
    EXPECT_NE(Quaternion::Euler(30, 45, 60), reversed);
}

// One row of the rotation table. The name is streamed on failure, because the vectors alone would
// not tell which row broke.
struct RotateCase {
    const char* name;
    Quaternion rotation;
    Vector3 input;
    Vector3 expected;
};

TEST(QuaternionTest, RotatesVectorsInLeftHandedAxes) {
    // The first two rows can be traced by hand. Forward becomes (sin 45 * cos 30, -sin 30, cos 45
    // * cos 30) = (0.6124, -0.5, 0.6124). Up is rolled to (-0.866, 0.5, 0), pitched to (-0.866,
    // 0.433, 0.25) and yawed to (-0.4356, 0.433, 0.7891). Positive pitch tips forward downwards,
    // and the axis (0, 5, 0) must act like a unit axis.
    const std::vector<RotateCase> cases = {
        {"euler 30,45,60 forward",
         Quaternion::Euler(30, 45, 60),
         Vector3::forward,
         {0.6124f, -0.5f, 0.6124f}},
        {"euler 30,45,60 up",
         Quaternion::Euler(30, 45, 60),
         Vector3::up,
         {-0.4356f, 0.4330f, 0.7891f}},
        {"pitch 90 looks down", Quaternion::Euler(90, 0, 0), Vector3::forward, {0, -1, 0}},
        {"roll 90 lifts right", Quaternion::Euler(0, 0, 90), Vector3::right, {0, 1, 0}},
        {"yaw -180 turns back", Quaternion::Euler(0, -180, 0), Vector3::forward, {0, 0, -1}},
        {"roll axis-angle",
         Quaternion::AngleAxis(30, Vector3::forward),
         Vector3::up,
         {-0.5f, 0.8660f, 0}},
        {"yaw 90 turns right", Quaternion::AngleAxis(90, Vector3::up), Vector3::forward,
         Vector3::right},
        {"unnormalised axis", Quaternion::AngleAxis(90, Vector3(0, 5, 0)), Vector3::forward,
         Vector3::right},
        {"identity", Quaternion::identity, Vector3(1, 2, 3), Vector3(1, 2, 3)},
        {"default is identity", Quaternion(), Vector3(1, 2, 3), Vector3(1, 2, 3)},
    };
    for (const auto& c : cases) EXPECT_TRUE(Near(c.rotation * c.input, c.expected)) << c.name;
    // Repeats one row through the vector operator==, which is stricter than Near: it already
    // rejects a difference of 0.0001.
    EXPECT_EQ(Quaternion::AngleAxis(90, Vector3::up) * Vector3::forward, Vector3::right);
}

// One row of the readback table, with expected angles in degrees already wrapped into [0, 360).
struct EulerReadCase {
    const char* name;
    Quaternion rotation;
    Vector3 expected;
};

TEST(QuaternionTest, EulerAnglesReadBackInZeroTo360) {
    // Wrapping turns (-30, 400, -10) into (330, 40, 350). Looking along (0, 1, 1) is a pitch of
    // -45, read as 315. At pitch 90 roll is taken from yaw, 30 - 20 = 10, and at -90 it is added,
    // 30 + 20 = 50; the roll itself then reads 0.
    const std::vector<EulerReadCase> cases = {
        {"worked value", Quaternion::Euler(30, 45, 60), {30, 45, 60}},
        {"negative yaw wraps", Quaternion::Euler(0, -180, 0), {0, 180, 0}},
        {"negative angles wrap", Quaternion::Euler(-30, 400, -10), {330, 40, 350}},
        {"look diagonal", Quaternion::LookRotation(Vector3(1, 0, 1)), {0, 45, 0}},
        {"look up-forward", Quaternion::LookRotation(Vector3(0, 1, 1)), {315, 0, 0}},
        {"straight down, yaw kept", Quaternion::Euler(90, 30, 0), {90, 30, 0}},
        // At the poles roll and yaw turn about one axis: the sum (or difference) is the yaw.
        {"straight down with roll", Quaternion::Euler(90, 30, 20), {90, 10, 0}},
        {"straight up with roll", Quaternion::Euler(-90, 30, 20), {270, 50, 0}},
    };
    for (const auto& c : cases) {
        const Vector3 e = c.rotation.eulerAngles();
        EXPECT_TRUE(AnglesNear(e, c.expected)) << c.name;
        // The angles may differ from the ones that built the rotation, as at the poles, but they
        // must still describe the same rotation.
        EXPECT_EQ(Quaternion::Euler(e), c.rotation) << c.name;
    }
}

TEST(QuaternionTest, IdentityReadsBackAsExactZero) {
    // A float-noise 359.99998 instead of 0 leaks into editors and saved scenes.
    const Vector3 e = Quaternion::identity.eulerAngles();
    // Plain equality on floats, with no tolerance. It also accepts -0.0, which is why the sign
    // bits are tested separately below.
    EXPECT_EQ(e.x, 0.0f);
    EXPECT_EQ(e.y, 0.0f);
    EXPECT_EQ(e.z, 0.0f);
    EXPECT_FALSE(std::signbit(e.x) || std::signbit(e.y) || std::signbit(e.z));
}

TEST(QuaternionTest, EulerRoundTripsAcrossTheSphereIncludingGimbal) {
    // The values crowd towards 90 because the sine flattens there: sin(89.99 degrees) is 1 -
    // 1.5e-8, nearer to 1 than a float can express, while 89.9 can still be told apart from 90.
    // Combined with the other angles this gives 11 * 8 * 8 = 704 rotations.
    const float pitches[] = {-90, -89.99f, -89.9f, -60, -1, 0, 1, 45, 89.9f, 89.99f, 90};
    const float others[] = {-170, -90, -33, 0, 12.5f, 90, 179, 180};
    for (float x : pitches)
        for (float y : others)
            for (float z : others) {
                const Quaternion q = Quaternion::Euler(x, y, z);
                const Vector3 e = q.eulerAngles();
                // ASSERT ends the test at the first non-finite result, since the range and axis
                // checks below would only repeat the same failure.
                ASSERT_TRUE(Mathf::IsFinite(e)) << x << " " << y << " " << z;
                for (int i = 0; i < 3; ++i) {
                    EXPECT_GE(e[i], 0.0f);
                    EXPECT_LT(e[i], 360.0f);
                }
                // Same rotation, judged by where it sends the axes.
                const Quaternion back = Quaternion::Euler(e);
                // Comparing the input angles with the output would fail near the poles, where many
                // triples describe one rotation. The tolerance is wider than kTol to allow for the
                // precision lost there.
                for (const Vector3& axis : {Vector3::forward, Vector3::up, Vector3::right})
                    EXPECT_TRUE(Near(back * axis, q * axis, 2e-3f))
                        << fmt::format("euler ({}, {}, {}) read {}", x, y, z, e);
            }
}

TEST(QuaternionTest, CompositionAppliesRightOperandFirst) {
    const Quaternion yaw = Quaternion::AngleAxis(90, Vector3::up);
    const Quaternion pitch = Quaternion::AngleAxis(90, Vector3::right);
    // pitch first sends forward to down; yaw leaves down alone.
    EXPECT_TRUE(Near((yaw * pitch) * Vector3::forward, Vector3::down));
    // yaw first sends forward to right; pitch leaves right alone.
    EXPECT_TRUE(Near((pitch * yaw) * Vector3::forward, Vector3::right));
    // An oblique vector leaves no component idle. Pitch takes (0.3, -2, 5) to (0.3, -5, -2) and
    // yaw takes that to (-2, -5, -0.3), and the combined quaternion must agree with the two
    // separate steps.
    const Vector3 v(0.3f, -2, 5);
    EXPECT_TRUE(Near((yaw * pitch) * v, yaw * (pitch * v)));
}

TEST(QuaternionTest, EqualityTreatsNegatedQuaternionAsSameRotation) {
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    EXPECT_EQ(q, Quaternion(-q.x, -q.y, -q.z, -q.w));
    // Limits how loose equality may be. One degree of difference leaves the dot product at cos 0.5
    // = 0.99996, so a tolerance of 0.0001 on the dot would wrongly call these equal.
    EXPECT_NE(q, Quaternion::Euler(10, 20, 31));
}

TEST(QuaternionTest, DegenerateInputsNeverProduceNaN) {
    // A zero vector gives no axis or direction to work with, so these calls must fall back to
    // identity instead of dividing by a zero length.
    EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::zero), Quaternion::identity);
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero), Quaternion::identity);
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::zero, Vector3::up), Quaternion::identity);
    EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity);
    // Only finiteness is required for the inverse of a zero quaternion and for the NaN axis below;
    // the values returned are left open.
    EXPECT_TRUE(Mathf::IsFinite(Quaternion::Inverse(Quaternion(0, 0, 0, 0))));
    const float nan = std::nanf("");
    EXPECT_TRUE(Mathf::IsFinite(Quaternion::AngleAxis(10, Vector3(nan, 0, 0))));
}

TEST(QuaternionTest, AngleAxisRoundTrips) {
    // Axes are stored at unit length because the readback returns a unit axis. The 270 degree row
    // has a half angle of 135 and so a negative w of -0.7071; it must come back as 270 about
    // right, not as the equivalent 90 about left.
    const struct {
        float degrees;
        Vector3 axis;
    } cases[] = {{30, Vector3::forward},
                 {90, Vector3::up},
                 {179, Vector3(1, 1, 0).normalized()},
                 {270, Vector3::right},
                 {5, Vector3(-1, 2, 3).normalized()}};
    for (const auto& c : cases) {
        float degrees = 0;
        Vector3 axis;
        Quaternion::AngleAxis(c.degrees, c.axis).ToAngleAxis(degrees, axis);
        EXPECT_NEAR(degrees, c.degrees, 1e-3f);
        EXPECT_TRUE(Near(axis, c.axis));
    }
    // Starts at -1 so that a call which fails to write the output is noticed. Identity has no axis
    // of its own, so the test asks only for some unit vector.
    float degrees = -1;
    Vector3 axis;
    Quaternion::identity.ToAngleAxis(degrees, axis);
    EXPECT_EQ(degrees, 0.0f);
    EXPECT_NEAR(axis.magnitude(), 1.0f, kTol);
}

TEST(QuaternionTest, LookRotationPointsForwardAndKeepsUpUpright) {
    // Lengths vary on purpose, since the direction need not be normalised. The set includes
    // straight back and a steep downward look, where keeping up on the upper side is hardest.
    const Vector3 dirs[] = {{1, 0, 1}, {0, 0, -1}, {-3, 2, 0.5f}, {0.1f, -5, 1}, {0, 0, 1}};
    for (const Vector3& d : dirs) {
        const Quaternion q = Quaternion::LookRotation(d);
        EXPECT_TRUE(Near(q * Vector3::forward, d.normalized())) << d;
        // No roll: the rotated right axis stays horizontal and up stays on the upper side.
        EXPECT_NEAR((q * Vector3::right).y, 0.0f, kTol) << d;
        EXPECT_GE((q * Vector3::up).y, 0.0f) << d;
    }
    // An up hint at right angles to the view direction can be met exactly, so here the roll is
    // fully determined.
    const Quaternion rolled = Quaternion::LookRotation(Vector3::forward, Vector3::right);
    EXPECT_TRUE(Near(rolled * Vector3::up, Vector3::right));
}

TEST(QuaternionTest, LookRotationAlongUpStillLooksThatWay) {
    // With forward parallel to up, their cross product is zero and gives no right axis, so another
    // must be found. Which one is left open: only the view direction is checked.
    for (const Vector3& d : {Vector3::up, Vector3::down, Vector3(0, 3, 0)}) {
        const Quaternion q = Quaternion::LookRotation(d, Vector3::up);
        ASSERT_TRUE(Mathf::IsFinite(q)) << d;
        EXPECT_TRUE(Near(q * Vector3::forward, d.normalized())) << d;
    }
    // A zero up hint is the same problem from the other side and must not spoil the view
    // direction.
    const Quaternion zeroUp = Quaternion::LookRotation(Vector3::right, Vector3::zero);
    ASSERT_TRUE(Mathf::IsFinite(zeroUp));
    EXPECT_TRUE(Near(zeroUp * Vector3::forward, Vector3::right));
}

TEST(QuaternionTest, FromToRotationTurnsOneDirectionOntoAnother) {
    // Inputs have mixed lengths, as only direction matters. For opposite vectors the cross product
    // is zero, so the turning axis has to be chosen some other way.
    const std::pair<Vector3, Vector3> cases[] = {
        {Vector3::forward, Vector3::right},
        {Vector3(1, 2, 3), Vector3(-2, 0.5f, 1)},
        {Vector3::up, Vector3::up},
        {Vector3::up, Vector3::down},  // opposite: any half turn will do
        {Vector3::forward, Vector3(0, 0, -4)},
        {Vector3(1, 1, 0), Vector3(-1, -1, 0)},
    };
    for (const auto& [from, to] : cases) {
        const Quaternion q = Quaternion::FromToRotation(from, to);
        ASSERT_TRUE(Mathf::IsFinite(q)) << from << " " << to;
        // The dot of a quaternion with itself is its squared length, so this holds the result to
        // unit length.
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, kTol);
        EXPECT_TRUE(Near(q * from.normalized(), to.normalized())) << from << " " << to;
    }
}

TEST(QuaternionTest, InverseUndoesRotation) {
    const Quaternion q = Quaternion::Euler(12, -70, 133);
    const Vector3 v(3, -1, 2);
    EXPECT_EQ(q * Quaternion::Inverse(q), Quaternion::identity);
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * v), v));
}

TEST(QuaternionTest, AngleBetweenRotations) {
    const Quaternion a = Quaternion::Euler(0, 10, 0);
    // Both rotations turn about the same axis, so the angle between them is simply 100 - 10.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Euler(0, 100, 0)), 90.0f, 1e-3f);
    // The tolerance rules out a plain 2 * acos(dot) in float: a dot just one float step below 1
    // would already read as about 0.04 degrees.
    EXPECT_NEAR(Quaternion::Angle(a, a), 0.0f, 1e-3f);
    // q and -q are the same rotation, so the angle is not 360.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion(-a.x, -a.y, -a.z, -a.w)), 0.0f, 1e-3f);
    // A half turn is the largest possible angle. The dot product is 0 there, and 2 * acos(0) =
    // 180.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(0, 0, 180)), 180.0f,
                1e-3f);
}

TEST(QuaternionTest, SlerpAndLerpInterpolateAlongShortArc) {
    const Quaternion a = Quaternion::identity;
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up);
    EXPECT_EQ(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up));
    EXPECT_EQ(Quaternion::Slerp(a, b, 0.25f), Quaternion::AngleAxis(22.5f, Vector3::up));
    // Lerp is compared with the true angle only at the midpoint, where symmetry makes the two
    // agree. At t = 0.25 a normalised lerp would give about 21.6 degrees instead of 22.5.
    EXPECT_EQ(Quaternion::Lerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up));
    EXPECT_EQ(Quaternion::Slerp(a, b, 2.0f), b);   // clamped
    EXPECT_EQ(Quaternion::Slerp(a, b, -1.0f), a);  // clamped
    // Unclamped, t = 2 carries on past b by the same arc again: 2 * 90 = 180.
    EXPECT_EQ(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::AngleAxis(180, Vector3::up));
    // -b is the same rotation: interpolation must not take the long way round.
    const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
    // The dot of a and negB is -0.7071. One side has to be negated before blending, otherwise the
    // path would cover the remaining 270 degrees.
    EXPECT_EQ(Quaternion::Slerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up));
    EXPECT_EQ(Quaternion::Lerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up));
    // Nearly equal rotations take the lerp path without dividing by a tiny sine.
    const Quaternion c = Quaternion::AngleAxis(0.001f, Vector3::up);
    EXPECT_TRUE(Mathf::IsFinite(Quaternion::Slerp(a, c, 0.5f)));
}

TEST(QuaternionTest, RotateTowardsStepsByAtMostMaxDegrees) {
    const Quaternion from = Quaternion::identity;
    const Quaternion to = Quaternion::AngleAxis(90, Vector3::up);
    const Quaternion step = Quaternion::RotateTowards(from, to, 30);
    // Together the two angles prove the step lies on the direct arc, since 30 + 60 makes up the
    // whole 90. A step off that arc would leave a larger remainder.
    EXPECT_NEAR(Quaternion::Angle(from, step), 30.0f, 1e-2f);
    EXPECT_NEAR(Quaternion::Angle(step, to), 60.0f, 1e-2f);
    // A limit beyond the remaining 90 degrees must land on the target and not turn past it.
    EXPECT_EQ(Quaternion::RotateTowards(from, to, 500), to);
}

// ---------------------------------------------------------------------------------------------
// Vector3 / Vector2

struct AngleCase {
    // The vectors may have any length, zero included; expected is in degrees from 0 to 180.
    Vector3 from;
    Vector3 to;
    float expected;
};

TEST(Vector3Test, AngleIsUnsignedDegreesAndZeroForZeroVectors) {
    // In the last row the angle is about 0.0001 radians, or 0.0057296 degrees. Its cosine is 1 -
    // 5e-9, which a float rounds to 1, so the size of the cross product or something similar has
    // to carry the information.
    const std::vector<AngleCase> cases = {
        {{1, 0, 0}, {0, 1, 0}, 90},
        {{1, 0, 0}, {0, 0, 0}, 0},
        {{0, 0, 0}, {0, 0, 0}, 0},
        {{1, 0, 0}, {5, 0, 0}, 0},
        {{1, 0, 0}, {-2, 0, 0}, 180},
        {{1, 0, 1}, {1, 0, 0}, 45},
        {{0, 1, 0}, {0, -1, 1}, 135},
        // Nearly parallel: acos of a rounded dot would be off by ~0.02 degrees here.
        {{1, 0, 0}, {1, 1e-4f, 0}, 0.0057296f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.expected, 1e-4f) << c.from << " " << c.to;
}

TEST(Vector3Test, SignedAngleAgreesWithAngleAxis) {
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward, Vector3::right, Vector3::up), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward, Vector3::left, Vector3::up), -90.0f, 1e-4f);
    // Ties the sign to AngleAxis: turning by -40 must be measured as -40 about the same axis. The
    // vector lies in the plane across up, so the whole turn is visible.
    const Vector3 rotated = Quaternion::AngleAxis(-40, Vector3::up) * Vector3(1, 0, 2);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3(1, 0, 2), rotated, Vector3::up), -40.0f, 1e-3f);
}

TEST(Vector3Test, CrossFollowsTheUsualFormula) {
    // The named axes follow from the plain formula: (1, 0, 0) x (0, 1, 0) = (0, 0, 1), so right x
    // up is forward. For the numeric row x is 2*6 - 3*5 = -3. Parallel vectors give zero.
    const struct {
        Vector3 a, b, expected;
    } cases[] = {
        {Vector3::right, Vector3::up, Vector3::forward},
        {Vector3::up, Vector3::forward, Vector3::right},
        {Vector3::forward, Vector3::right, Vector3::up},
        {Vector3::up, Vector3::right, Vector3::back},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {{2, 0, 0}, {4, 0, 0}, Vector3::zero},
    };
    for (const auto& c : cases) EXPECT_TRUE(Near(Vector3::Cross(c.a, c.b), c.expected)) << c.a;
}

TEST(Vector3Test, NormalizedKeepsZeroAndTinyVectorsAtZero) {
    EXPECT_EQ(Vector3::zero.normalized(), Vector3::zero);
    // This length and the 2e-5 used below bracket the cutoff: the shorter vector collapses to
    // zero, the longer one is still scaled to length 1.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero);
    EXPECT_TRUE(Near(Vector3(3, 0, 4).normalized(), {0.6f, 0, 0.8f}));
    EXPECT_TRUE(Near(Vector3(0, 2e-5f, 0).normalized(), Vector3::up));
    Vector3 v(0, -7, 0);
    v.Normalize();
    EXPECT_TRUE(Near(v, Vector3::down));
    EXPECT_EQ(Vector2(1e-6f, 0).normalized(), Vector2::zero);
    EXPECT_TRUE(Near(Vector2(3, 4).normalized(), {0.6f, 0.8f}));
}

TEST(Vector3Test, EqualityIsApproximate) {
    // Components about 1e-6 apart count as equal and about 1e-4 apart do not. EXPECT_EQ on vectors
    // elsewhere in these tests depends on that band.
    EXPECT_EQ(Vector3(1, 2, 3), Vector3(1, 2, 3.000001f));
    EXPECT_NE(Vector3(1, 2, 3), Vector3(1, 2, 3.0001f));
    EXPECT_EQ(Vector2(1, 2), Vector2(1.000001f, 2));
    EXPECT_NE(Vector2(1, 2), Vector2(1.0001f, 2));
}

TEST(Vector3Test, LerpClampsTAndLerpUnclampedExtrapolates) {
    // b - a is (4, 10, 4), so t = -1 gives (-4, 0, -6) and t = 2 gives (8, 30, 6) when unclamped.
    // The same rows also serve the Vector2 and scalar versions, through x and y and through y
    // alone.
    const Vector3 a(0, 10, -2);
    const Vector3 b(4, 20, 2);
    const struct {
        float t;
        Vector3 clamped, unclamped;
    } cases[] = {
        {-1, a, {-4, 0, -6}}, {0, a, a}, {0.25f, {1, 12.5f, -1}, {1, 12.5f, -1}}, {1, b, b},
        {2, b, {8, 30, 6}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Near(Vector3::Lerp(a, b, c.t), c.clamped)) << c.t;
        EXPECT_TRUE(Near(Vector3::LerpUnclamped(a, b, c.t), c.unclamped)) << c.t;
        EXPECT_TRUE(Near(Vector2::Lerp(Vector2(a), Vector2(b), c.t), Vector2(c.clamped))) << c.t;
        EXPECT_NEAR(Mathf::Lerp(a.y, b.y, c.t), c.clamped.y, kTol) << c.t;
        EXPECT_NEAR(Mathf::LerpUnclamped(a.y, b.y, c.t), c.unclamped.y, kTol) << c.t;
    }
}

TEST(Vector3Test, ClampMagnitudeShortensOnlyLongVectors) {
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({0, 0, 10}, 3), {0, 0, 3}));
    // Length 5 is cut to 2.5, which halves each component and keeps the direction. A limit of 0
    // and a zero input must both give zero without dividing by the length.
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0}));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({0.1f, 0.2f, 0}, 1), {0.1f, 0.2f, 0}));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({1, 1, 1}, 0), Vector3::zero));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude(Vector3::zero, 1), Vector3::zero));
    EXPECT_TRUE(Near(Vector2::ClampMagnitude({6, 8}, 5), {3, 4}));
}

TEST(Vector3Test, MoveTowardsStopsAtTarget) {
    EXPECT_TRUE(Near(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0}));
    // The remaining distance of 1 is less than the step of 3, so the result is the target itself.
    // The next case has no distance at all and must not divide by it.
    EXPECT_TRUE(Near(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0}));
    EXPECT_TRUE(Near(Vector3::MoveTowards({1, 1, 1}, {1, 1, 1}, 3), {1, 1, 1}));
    EXPECT_TRUE(Near(Vector2::MoveTowards({0, 0}, {0, 4}, 1), {0, 1}));
    EXPECT_NEAR(Mathf::MoveTowards(0, 10, 3), 3.0f, kTol);
    EXPECT_NEAR(Mathf::MoveTowards(0, -1, 3), -1.0f, kTol);
}

TEST(Vector3Test, ProjectionAndReflection) {
    const Vector3 v(2, 3, 4);
    // The axis need not have unit length: the dot is 15, divided by the squared length 25 and
    // multiplied by 5 gives 3.
    EXPECT_TRUE(Near(Vector3::Project(v, Vector3(0, 5, 0)), {0, 3, 0}));
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane(v, Vector3::up), {2, 0, 4}));
    EXPECT_TRUE(Near(Vector3::Project(v, Vector3::zero), Vector3::zero));
    // Reflection subtracts twice the part along the normal: the dot is -1, so y becomes -1 + 2 =
    // 1.
    EXPECT_TRUE(Near(Vector3::Reflect({1, -1, 0}, Vector3::up), {1, 1, 0}));
    EXPECT_TRUE(Near(Vector3::Scale({1, 2, 3}, {4, 5, 6}), {4, 10, 18}));
    EXPECT_TRUE(Near(Vector3::Min({1, 5, -3}, {2, 4, -6}), {1, 4, -6}));
    EXPECT_TRUE(Near(Vector3::Max({1, 5, -3}, {2, 4, -6}), {2, 5, -3}));
}

TEST(Vector3Test, SlerpTurnsDirectionAndBlendsLength) {
    // Direction and length are blended separately: halfway through 90 degrees, and halfway from 1
    // to 3. A componentwise lerp would give (0.5, 0, 1.5), about 1.58 long and 72 degrees from
    // right.
    const Vector3 half = Vector3::Slerp(Vector3::right, Vector3(0, 0, 3), 0.5f);
    EXPECT_NEAR(half.magnitude(), 2.0f, kTol);
    EXPECT_NEAR(Vector3::Angle(half, Vector3::right), 45.0f, 1e-3f);
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::right, Vector3::forward, 7), Vector3::forward));
    // Opposite vectors do not define a plane to turn in. Any unit vector at right angles to both
    // is an acceptable midpoint.
    const Vector3 opposite = Vector3::Slerp(Vector3::right, Vector3::left, 0.5f);
    ASSERT_TRUE(Mathf::IsFinite(opposite));
    EXPECT_NEAR(opposite.magnitude(), 1.0f, kTol);
    EXPECT_NEAR(Vector3::Dot(opposite, Vector3::right), 0.0f, kTol);
}

TEST(Vector3Test, RotateTowardsLimitsTurnAndLengthChange) {
    // The turn limit is in radians and the length limit in units. Both bite here: 45 of the 90
    // degrees are turned, and the length grows from 1 to 2 though the target has 3.
    const Vector3 r =
        Vector3::RotateTowards(Vector3::forward, Vector3(3, 0, 0), 45 * Mathf::Deg2Rad, 1);
    EXPECT_NEAR(Vector3::Angle(r, Vector3::forward), 45.0f, 1e-3f);
    EXPECT_NEAR(r.magnitude(), 2.0f, kTol);
    EXPECT_TRUE(
        Near(Vector3::RotateTowards(Vector3::forward, Vector3::right, 10, 10), Vector3::right));
}

TEST(Vector3Test, SmoothDampConvergesWithoutOvershoot) {
    Vector3 pos = Vector3::zero;
    // SmoothDamp updates the velocity through this variable, so it has to survive from one call to
    // the next; resetting it inside the loop would restart the motion each step.
    Vector3 velocity = Vector3::zero;
    const Vector3 target(10, 0, 0);
    float previous = 0;
    for (int i = 0; i < 300; ++i) {
        pos = Vector3::SmoothDamp(pos, target, velocity, 0.3f, 1.0f / 60.0f);
        ASSERT_LE(pos.x, target.x + 1e-4f) << "step " << i;
        // Besides staying below the target, the position may not move back, which excludes
        // oscillation on the way. The 300 steps cover 5 seconds.
        ASSERT_GE(pos.x, previous) << "step " << i;
        previous = pos.x;
    }
    EXPECT_TRUE(Near(pos, target, 1e-2f));

    // Arriving fast: the spring must stop at the target, not coast through it.
    for (float initialSpeed : {100.0f, 200.0f}) {
        // Vector and scalar versions run side by side, each with its own position and velocity. At
        // 100 units a second the gap of 10 would close in 0.1 s, much sooner than the 0.3 passed
        // for smoothing.
        Vector3 p = Vector3::zero;
        Vector3 v(initialSpeed, 0, 0);
        float f = 0;
        float fv = initialSpeed;
        for (int i = 0; i < 120; ++i) {
            p = Vector3::SmoothDamp(p, target, v, 0.3f, 1.0f / 60.0f);
            f = Mathf::SmoothDamp(f, target.x, fv, 0.3f, 1.0f / 60.0f);
            ASSERT_LE(p.x, target.x) << "step " << i << " speed " << initialSpeed;
            ASSERT_LE(f, target.x) << "step " << i << " speed " << initialSpeed;
        }
        EXPECT_EQ(p, target);
        // The scalar has to rest exactly on the target, with no tolerance, after 120 steps or 2
        // seconds.
        EXPECT_EQ(f, target.x);
    }

    Vector3 v2 = Vector3::zero;
    // With a top speed of 5 and a time step of 0.1, a step may cover at most 0.5 although the
    // target is 100 away.
    const Vector3 step = Vector3::SmoothDamp(Vector3::zero, {100, 0, 0}, v2, 0.1f, 0.1f, 5);
    EXPECT_LE(step.magnitude(), 5 * 0.1f + 1e-4f) << "maxSpeed bounds one step";

    Vector3 v3(1, 2, 3);
    // A zero time step must change neither position nor velocity. Deriving a speed by dividing by
    // that step would produce infinity or NaN.
    EXPECT_EQ(Vector3::SmoothDamp({4, 4, 4}, target, v3, 0.3f, 0), Vector3(4, 4, 4));
    EXPECT_EQ(v3, Vector3(1, 2, 3));
}

TEST(Vector2Test, AnglesAreCounterClockwisePositive) {
    // Turning from x towards y is positive. The unsigned Angle below gives 90 for either
    // direction.
    EXPECT_NEAR(Vector2::SignedAngle({1, 0}, {0, 1}), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::SignedAngle({1, 0}, {0, -1}), -90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::Angle({1, 0}, {0, -1}), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::Angle({1, 0}, {-1, 0}), 180.0f, 1e-4f);
    EXPECT_EQ(Vector2::Angle({1, 0}, {0, 0}), 0.0f);
}

TEST(VectorTest, ConversionsDropOrZeroComponents) {
    EXPECT_EQ(Vector3(Vector2(1, 2)), Vector3(1, 2, 0));
    EXPECT_EQ(Vector2(Vector3(1, 2, 3)), Vector2(1, 2));
    EXPECT_EQ(Vector4(Vector3(1, 2, 3), 1), Vector4(1, 2, 3, 1));
    // The fourth component is dropped, not divided by: the result is (1, 2, 3), not (0.25, 0.5,
    // 0.75).
    EXPECT_EQ(Vector3(Vector4(1, 2, 3, 4)), Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(Vector4::Dot({1, 2, 3, 4}, {5, 6, 7, 8}), 70.0f);
}

TEST(VectorTest, IndexingReachesComponentsAndRejectsBadIndex) {
    Vector3 v(1, 2, 3);
    // Indexing returns a reference that can be written through. Indices just past the end and
    // below zero must throw instead of touching neighbouring memory.
    v[2] = 9;
    EXPECT_EQ(v.z, 9.0f);
    EXPECT_EQ(Vector4(1, 2, 3, 4)[3], 4.0f);
    EXPECT_THROW(v[3], std::out_of_range);
    EXPECT_THROW(Vector2()[-1], std::out_of_range);
    EXPECT_THROW(Quaternion()[4], std::out_of_range);
    Matrix4x4 m;
    EXPECT_THROW(m(4, 0), std::out_of_range);
    EXPECT_THROW(m.GetColumn(4), std::out_of_range);
}

// ---------------------------------------------------------------------------------------------
// Mathf

TEST(MathfTest, RoundToIntRoundsHalfToEven) {
    // Ties go to the even neighbour, so 0.5 gives 0 and 2.5 gives 2, where std::round would give 1
    // and 3. The last row is a real tie, as floats near one million are spaced 0.0625 apart.
    const std::pair<float, int> cases[] = {
        {0.5f, 0},   {1.5f, 2}, {2.5f, 2}, {3.5f, 4},   {-0.5f, 0}, {-1.5f, -2},
        {-2.5f, -2}, {2.4f, 2}, {2.6f, 3}, {-2.6f, -3}, {0, 0},     {1e6f + 0.5f, 1000000},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Mathf::RoundToInt(in), out) << in;
}

TEST(MathfTest, IntConversionsSaturateInsteadOfOverflowing) {
    EXPECT_EQ(Mathf::FloorToInt(-1.5f), -2);
    EXPECT_EQ(Mathf::CeilToInt(-1.5f), -1);
    EXPECT_EQ(Mathf::FloorToInt(2.0f), 2);
    EXPECT_EQ(Mathf::CeilToInt(2.0001f), 3);
    // Casting a float outside the range of int is undefined in C++, so the value has to be limited
    // before the cast. NaN maps to 0.
    EXPECT_EQ(Mathf::RoundToInt(1e20f), INT_MAX);
    EXPECT_EQ(Mathf::FloorToInt(-Mathf::Infinity), INT_MIN);
    EXPECT_EQ(Mathf::CeilToInt(std::nanf("")), 0);
}

TEST(MathfTest, AngleHelpersWrapAroundTheCircle) {
    // The direct difference of 340 is more than half a circle, so the result is 340 - 360 = -20.
    // At exactly half a circle the positive sign is expected.
    EXPECT_NEAR(Mathf::DeltaAngle(10, 350), -20.0f, kTol);
    EXPECT_NEAR(Mathf::DeltaAngle(350, 10), 20.0f, kTol);
    EXPECT_NEAR(Mathf::DeltaAngle(0, 180), 180.0f, kTol);
    EXPECT_NEAR(Mathf::DeltaAngle(0, 720 + 90), 90.0f, kTol);
    // Results continue from the start angle and are not wrapped: 350 + 20 * 0.5 = 360, not 0.
    EXPECT_NEAR(Mathf::LerpAngle(350, 10, 0.5f), 360.0f, kTol);
    EXPECT_NEAR(Mathf::LerpAngle(350, 10, 3), 370.0f, kTol);  // clamped
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350, 10, 5), 355.0f, kTol);
    EXPECT_EQ(Mathf::MoveTowardsAngle(350, 10, 50), 10.0f);  // within reach: the target itself
}

TEST(MathfTest, RepeatAndPingPong) {
    // Repeat covers the half-open range [0, length): 3 becomes 0 and -1 becomes 2. PingPong has a
    // period of twice the length, so for length 3 an input of 4 is one past the peak and gives 2,
    // and -1 acts like 5 and gives 1.
    const struct {
        float t, length, repeat, pingPong;
    } cases[] = {
        {0, 3, 0, 0},  {1, 3, 1, 1},          {3, 3, 0, 3}, {4, 3, 1, 2},
        {-1, 3, 2, 1}, {7.5f, 3, 1.5f, 1.5f}, {6, 3, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Mathf::Repeat(c.t, c.length), c.repeat, kTol) << c.t;
        EXPECT_NEAR(Mathf::PingPong(c.t, c.length), c.pingPong, kTol) << c.t;
    }
    EXPECT_EQ(Mathf::Repeat(5, 0), 0.0f);  // no division by zero
}

TEST(MathfTest, ScalarHelpers) {
    // Zero counts as positive, so Sign does not return 0 here.
    EXPECT_EQ(Mathf::Sign(0), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.1f), -1.0f);
    EXPECT_EQ(Mathf::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Mathf::Clamp01(-2.0f), 0.0f);
    EXPECT_NEAR(Mathf::InverseLerp(10, 20, 15), 0.5f, kTol);
    EXPECT_EQ(Mathf::InverseLerp(10, 20, 30), 1.0f);
    // Equal ends would divide zero by zero; the result is fixed at 0.
    EXPECT_EQ(Mathf::InverseLerp(5, 5, 5), 0.0f);
    EXPECT_EQ(Mathf::SmoothStep(2, 4, 0), 2.0f);
    EXPECT_EQ(Mathf::SmoothStep(2, 4, 1), 4.0f);
    EXPECT_NEAR(Mathf::SmoothStep(2, 4, 0.5f), 3.0f, kTol);
    // The curve is 3t^2 - 2t^3: for t = 0.25 that is 0.1875 - 0.03125 = 0.15625.
    EXPECT_NEAR(Mathf::SmoothStep(0, 1, 0.25f), 0.15625f, kTol);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    // The tolerance grows with the operands: 0.5 at one million is a relative difference of 5e-7.
    // Close to zero, as in the 1e-7 case above, a small absolute margin is needed instead.
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Mathf::IsFinite(Mathf::Infinity));
    EXPECT_FALSE(Mathf::IsFinite(Vector3(0, std::nanf(""), 0)));
    EXPECT_NEAR(Mathf::Acos(1.0000001f), 0.0f, kTol);  // clamped, not NaN
}

TEST(MathfTest, SmoothDampReachesTargetAndStops) {
    float velocity = 0;
    float x = 0;
    for (int i = 0; i < 600; ++i) {
        x = Mathf::SmoothDamp(x, -5, velocity, 0.2f, 1.0f / 60.0f);
        // The target is approached from above, so overshoot would show up as a value below -5.
        ASSERT_GE(x, -5.0f - 1e-4f);
    }
    EXPECT_NEAR(x, -5.0f, 1e-3f);
    EXPECT_NEAR(velocity, 0.0f, 1e-2f);
}

// ---------------------------------------------------------------------------------------------
// Matrix4x4

TEST(MatrixTest, StorageIsColumnMajor) {
    const Matrix4x4 t = Matrix4x4::Translate({5, 6, 7});
    // An element sits at column * 4 + row, so the translation in column 3 fills indices 12 to 14.
    // Code that reads m directly depends on this layout.
    EXPECT_EQ(t.m[12], 5.0f);
    EXPECT_EQ(t.m[13], 6.0f);
    EXPECT_EQ(t.m[14], 7.0f);
    EXPECT_EQ(t(0, 3), 5.0f);
    EXPECT_EQ(t.GetColumn(3), Vector4(5, 6, 7, 1));
    EXPECT_EQ(t.GetRow(0), Vector4(1, 0, 0, 5));
    EXPECT_EQ(t.GetPosition(), Vector3(5, 6, 7));
    EXPECT_EQ(t.transpose()(3, 0), 5.0f);
    Matrix4x4 m;
    m.SetColumn(1, {1, 2, 3, 4});
    EXPECT_EQ(m(2, 1), 3.0f);
    // Row 0 crosses the column written just before and replaces its first element: index 4 is row
    // 0, column 1, and becomes 8.
    m.SetRow(0, {9, 8, 7, 6});
    EXPECT_EQ(m.m[4], 8.0f);
    EXPECT_EQ(Matrix4x4(), Matrix4x4::identity);
}

struct TrsCase {
    Vector3 pos;
    Quaternion rot;
    Vector3 scale;
};

// The table is built on the first call and then handed out by const reference, so the matrix tests
// that use it all work on the same rows.
const std::vector<TrsCase>& TrsCases() {
    // No scale component is zero, because such a matrix has no inverse and its rotation could not
    // be read back. A new row must keep to that.
    static const std::vector<TrsCase> cases = {
        {{0, 0, 0}, Quaternion::identity, {1, 1, 1}},
        {{1, 2, 3}, Quaternion::Euler(30, 45, 60), {1, 1, 1}},
        {{-4, 0.5f, 9}, Quaternion::Euler(0, 90, 0), {2, 3, 4}},
        {{10, -20, 30}, Quaternion::Euler(-80, 10, 170), {0.5f, 0.25f, 8}},
        {{0, 1, 0}, Quaternion::Euler(15, -30, 5), {-1, 2, 2}},  // mirrored
    };
    return cases;
}

TEST(MatrixTest, TrsTimesInverseIsIdentity) {
    for (const auto& c : TrsCases()) {
        const Matrix4x4 m = Matrix4x4::TRS(c.pos, c.rot, c.scale);
        // Both orders are checked, so the result has to be a left and a right inverse.
        EXPECT_TRUE(MatrixNear(m * m.inverse(), Matrix4x4::identity)) << c.pos;
        EXPECT_TRUE(MatrixNear(m.inverse() * m, Matrix4x4::identity)) << c.pos;
    }
}

TEST(MatrixTest, TrsScalesThenRotatesThenTranslates) {
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.5f, -2, 3}};
    for (const auto& c : TrsCases()) {
        const Matrix4x4 m = Matrix4x4::TRS(c.pos, c.rot, c.scale);
        EXPECT_TRUE(MatrixNear(
            m, Matrix4x4::Translate(c.pos) * Matrix4x4::Rotate(c.rot) * Matrix4x4::Scale(c.scale)));
        for (const Vector3& p : points) {
            // The expected point is computed without any matrix: scale first, then rotate, then
            // add the position.
            const Vector3 expected = c.rot * Vector3::Scale(c.scale, p) + c.pos;
            EXPECT_TRUE(Near(m.MultiplyPoint(p), expected)) << c.pos << " " << p;
            EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), expected)) << c.pos << " " << p;
            // Directions ignore the translation, so the position is missing from the expected
            // value.
            EXPECT_TRUE(Near(m.MultiplyVector(p), c.rot * Vector3::Scale(c.scale, p)));
        }
    }
}

TEST(MatrixTest, RotationAndScaleCanBeReadBack) {
    for (const auto& c : TrsCases()) {
        const Matrix4x4 m = Matrix4x4::TRS(c.pos, c.rot, c.scale);
        // A mirrored matrix shows only that an odd number of axes is flipped, not which one. The
        // readback puts the minus sign on x, which matches the mirrored row (-1, 2, 2); a row with
        // a negative y or z would not read back unchanged.
        EXPECT_TRUE(Near(m.lossyScale(), Vector3(c.scale.x, c.scale.y, c.scale.z))) << c.pos;
        EXPECT_EQ(m.rotation(), c.rot) << c.pos;
        EXPECT_TRUE(Near(m.GetPosition(), c.pos));
    }
}

TEST(MatrixTest, GeneralInverseAndSingularMatrix) {
    Matrix4x4 m;
    // Filled in storage order. The bottom row is (3, 2, 1, 1) and not (0, 0, 0, 1), so a shortcut
    // for affine matrices would fail here.
    const float values[16] = {2, 0, 1, 3, 1, 1, 0, 2, 0, 4, 1, 1, 5, 0, 2, 1};
    for (int i = 0; i < 16; ++i) m.m[i] = values[i];
    EXPECT_TRUE(MatrixNear(m * m.inverse(), Matrix4x4::identity));
    const Matrix4x4 p = Matrix4x4::Perspective(60, 1.5f, 0.1f, 100);
    EXPECT_TRUE(MatrixNear(p * p.inverse(), Matrix4x4::identity, 1e-3f));
    EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).determinant(), 24.0f, kTol);
    // A flattened axis makes the determinant 0. The zero matrix is returned, so a caller can
    // recognise the failure by comparing with it.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).inverse(), Matrix4x4::zero);
}

TEST(MatrixTest, PerspectiveLooksAlongPositiveZ) {
    const float near = 0.5f, far = 100;
    const Matrix4x4 p = Matrix4x4::Perspective(90, 2, near, far);
    const Vector3 centre = p.MultiplyPoint({0, 0, 10});
    // With these planes the depth at z = 10 is 1.01005 - 0.10050 = about 0.9095. Depth is far from
    // linear: a tenth of the way to the far plane already uses most of the range from -1 to 1.
    const float depth10 = (far + near) / (far - near) - 2 * far * near / ((far - near) * 10);
    EXPECT_TRUE(Near(centre, {0, 0, depth10}));
    EXPECT_NEAR(p.MultiplyPoint({0, 0, near}).z, -1.0f, kTol);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, far}).z, 1.0f, 1e-3f);
    // 90 degree vertical fov: y = z lands on the top edge; aspect 2 puts x = 2z on the right edge.
    EXPECT_TRUE(Near(p.MultiplyPoint({20, 10, 10}), {1, 1, depth10}));
    // In front of the camera has positive clip w; behind has negative.
    EXPECT_GT((p * Vector4(0, 0, 10, 1)).w, 0.0f);
    // A negative w shows that a point lies behind the camera. After the division by w that sign is
    // lost, so clipping has to look at it before.
    EXPECT_LT((p * Vector4(0, 0, -10, 1)).w, 0.0f);
    // A zero field of view, or equal near and far planes as below, would divide by zero. Identity
    // is returned instead.
    EXPECT_EQ(Matrix4x4::Perspective(0, 1, 0.1f, 10), Matrix4x4::identity);
    EXPECT_EQ(Matrix4x4::Perspective(60, 1, 1, 1), Matrix4x4::identity);
}

TEST(MatrixTest, OrthoMapsBoxToClipCube) {
    const Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -2, 2, 1, 11);
    // The mapping is linear, so two opposite corners fix it: z runs from 1 at clip -1 to 11 at
    // clip +1, which also shows the view along positive z.
    EXPECT_TRUE(Near(o.MultiplyPoint({-4, -2, 1}), {-1, -1, -1}));
    EXPECT_TRUE(Near(o.MultiplyPoint({4, 2, 11}), {1, 1, 1}));
}

// ---------------------------------------------------------------------------------------------
// Color

TEST(ColorTest, ArithmeticAndHelpers) {
    // Alpha defaults to 1 when left out, and the arithmetic below treats it like the other
    // channels.
    EXPECT_EQ(Color(0.2f, 0.4f, 0.6f).a, 1.0f);
    EXPECT_EQ(Color(1, 0.5f, 0.25f) * Color(0.5f, 0.5f, 1, 0.5f), Color(0.5f, 0.25f, 0.25f, 0.5f));
    EXPECT_EQ(Color::white * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f));
    // Sums are not limited to 1, so two opaque colours add up to an alpha of 2. Subtracting them
    // gives an alpha of 0.
    EXPECT_EQ(Color::red + Color::green, Color(1, 1, 0, 2));
    EXPECT_EQ(Color::white - Color::red, Color(0, 1, 1, 0));
    EXPECT_EQ(Color::white / 2, Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, 0.5f), Color::gray);
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, 3), Color::white);
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, -3), Color::black);
    EXPECT_EQ(Color::gray, Color::grey);
    EXPECT_EQ(Color::clear.a, 0.0f);
    EXPECT_NEAR(Color::white.grayscale(), 1.0f, kTol);
    EXPECT_NEAR(Color::green.grayscale(), 0.587f, kTol);
    EXPECT_EQ(Color(0.1f, 0.7f, 0.3f, 5).maxColorComponent(), 0.7f);  // alpha ignored
}

// ---------------------------------------------------------------------------------------------
// Formatting

TEST(MathFormatTest, ShortestRoundTripComponents) {
    EXPECT_EQ(fmt::format("{}", Vector3(1, 2.5f, -3)), "(1, 2.5, -3)");
    // The sign of negative zero is printed, so the text keeps even that difference.
    EXPECT_EQ(fmt::format("{}", Vector2(0.1f, -0.0f)), "(0.1, -0)");
    EXPECT_EQ(fmt::format("{}", Vector4(1, 2, 3, 4)), "(1, 2, 3, 4)");
    EXPECT_EQ(fmt::format("{}", Quaternion::identity), "(0, 0, 0, 1)");
    EXPECT_EQ(fmt::format("{}", Color::yellow), "(1, 1, 0, 1)");
    // A format spec applies to each component separately and not to the text as a whole.
    EXPECT_EQ(fmt::format("{:.2f}", Vector3(1, 2.5f, -3)), "(1.00, 2.50, -3.00)");
    // Shortest round trip: 0.3f is "0.3", not "0.30000001".
    EXPECT_EQ(fmt::format("{}", Vector3(1e-8f, 0.3f, 16777216.0f)), "(1e-08, 0.3, 16777216)");
    std::ostringstream os;
    os << Vector3(1, 2, 3);
    EXPECT_EQ(os.str(), "(1, 2, 3)");
}

// The constants are usable in constant expressions.
static_assert(Vector3::Cross(Vector3::right, Vector3::up) == Vector3::forward);
// These compile only if the operators involved are constexpr, so adding a runtime-only call to one
// of them breaks the build rather than a test.
static_assert((Quaternion::identity * Vector3::forward) == Vector3::forward);
static_assert(Color::white.a == 1.0f && Vector2::up.y == 1.0f);
static_assert(Matrix4x4::identity * Vector4(1, 2, 3, 1) == Vector4(1, 2, 3, 1));

}  // namespace
}  // namespace engine
