/*
 * Checks the engine's math types against hand-worked values, round trips and sweeps: scalars,
 * vectors, planes, quaternions, matrices, rectangles, bounds, colours and animation curves. Most
 * tests build a table of inputs and expected results, then loop over it with a label so that a
 * failure names its row. The shared helpers at the top compare with a stated tolerance, because
 * the vector types' own == is approximate with a fixed one. Together the tests fix the conventions
 * other code relies on: left-handed axes, column-major matrices, roll then pitch then yaw, and
 * angles in degrees. They also fix the answers for zero, NaN, infinite and out-of-range input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Log.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"
#include "engine/math/Plane.h"

using namespace engine;

namespace {

// Fed in as bad input. NaN compares false with everything, so a range check written the wrong way
// round lets it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// For failure messages only: std::to_string prints six decimals, so values that differ by less
// than that can look equal in the output.
std::string Str(Vector3 v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}
std::string Str(Vector4 v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ", " +
         std::to_string(v.w) + ")";
}

// Compares component by component. A NaN makes its <= false, so it counts as a mismatch, and a
// tolerance of 0 demands equal values.
testing::AssertionResult Near3(Vector3 got, Vector3 want, float tol = 1e-4f) {
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << Str(got) << " != " << Str(want);
}

// Also serves colours, which convert to Vector4, and quaternions whose parts are packed into one.
testing::AssertionResult Near4(Vector4 got, Vector4 want, float tol = 1e-4f) {
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol &&
      std::fabs(got.w - want.w) <= tol)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << Str(got) << " != " << Str(want);
}

testing::AssertionResult NearMatrix(const Matrix4x4& got, const Matrix4x4& want, float tol) {
  for (int i = 0; i < 16; ++i) {
    // The test is negated so that a NaN element fails; a plain "> tol" would let it pass. Storage
    // is column-major, so element 14 is reported as row 2, column 3.
    if (!(std::fabs(got.m[i] - want.m[i]) <= tol))
      return testing::AssertionFailure() << "element " << i << " (row " << i % 4 << ", column " << i / 4
                                         << "): " << got.m[i] << " != " << want.m[i];
  }
  return testing::AssertionSuccess();
}

// Same rotation, whatever the sign of the quaternion.
testing::AssertionResult SameRotation(Quaternion got, Quaternion want, float tolDegrees = 1e-3f) {
  // Angle measures the turn between two rotations, so q and -q are 0 degrees apart although all
  // four components differ in sign.
  float angle = Quaternion::Angle(got, want);
  if (angle <= tolDegrees) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "rotations differ by " << angle << " degrees: (" << got.x << ", " << got.y
                                     << ", " << got.z << ", " << got.w << ") vs (" << want.x << ", " << want.y
                                     << ", " << want.z << ", " << want.w << ")";
}

// Runs body with echo off and reports how many warnings it logged.
template <typename F>
std::uint64_t WarningsDuring(F&& body) {
  // The warnings are provoked on purpose, so they are kept out of the test output while body runs.
  Log::SetEcho(false);
  std::uint64_t before = Log::WarningCount();
  body();
  std::uint64_t after = Log::WarningCount();
  Log::SetEcho(true);
  // The counter is shared and keeps running, so the difference is what belongs to body.
  return after - before;
}

// The value types must stay usable at compile time.
static_assert(Vector3::Cross(Vector3::right, Vector3::up) == Vector3::forward);
// Sign counts zero as positive, so it returns 1 here and not 0.
static_assert(Mathf::Clamp01(2.0f) == 1.0f && Mathf::Sign(0.0f) == 1.0f);
// With w = 1 the vector is a point and picks up the translation; with w = 0 it would stay where it
// is.
static_assert((Matrix4x4::Translate(Vector3(1, 2, 3)) * Vector4(0, 0, 0, 1)) == Vector4(1, 2, 3, 1));
static_assert(Rect(0, 0, 2, 2).Contains(Vector2(1, 1)));
// One conversion path each way, for direct and copy initialisation alike.
static_assert(std::is_convertible_v<Vector2, Vector3> && std::is_convertible_v<Vector3, Vector2>);
static_assert(std::is_convertible_v<Vector3, Vector4> && std::is_convertible_v<Vector4, Vector3>);
// is_constructible also accepts explicit constructors, so this asks less than the is_convertible
// checks around it.
static_assert(std::is_constructible_v<Vector3, Vector4> && std::is_constructible_v<Vector2, Vector4>);
static_assert(std::is_convertible_v<Color, Color32> && std::is_convertible_v<Color32, Color>);

// ---------------------------------------------------------------- Mathf

TEST(MathScalar, FloatFunctions) {
  // got is worked out while the table is being built; the loop at the end only compares.
  struct Case {
    const char* what;
    float got;
    float want;
  };
  // Some rows worked through: SmoothStep at 0.25 weighs 0.25 * 0.25 * (3 - 0.5) = 0.15625, times
  // 10. PingPong(7, 3) has a period of 6, so 7 acts as 1 and is rising. LerpAngle from 350 goes
  // half of +20 and gives 360, which is not wrapped back to 0.
  const Case cases[] = {
      {"Clamp below", Mathf::Clamp(-1.0f, 0.0f, 2.0f), 0.0f},
      {"Clamp above", Mathf::Clamp(3.0f, 0.0f, 2.0f), 2.0f},
      {"Lerp clamps t above 1", Mathf::Lerp(2.0f, 4.0f, 1.5f), 4.0f},
      {"Lerp clamps t below 0", Mathf::Lerp(2.0f, 4.0f, -0.5f), 2.0f},
      {"LerpUnclamped extrapolates", Mathf::LerpUnclamped(2.0f, 4.0f, 1.5f), 5.0f},
      {"InverseLerp", Mathf::InverseLerp(2.0f, 4.0f, 3.5f), 0.75f},
      {"InverseLerp clamps", Mathf::InverseLerp(2.0f, 4.0f, 9.0f), 1.0f},
      {"InverseLerp of an empty range", Mathf::InverseLerp(2.0f, 2.0f, 2.0f), 0.0f},
      {"MoveTowards limits the step", Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f},
      {"MoveTowards does not overshoot", Mathf::MoveTowards(0.0f, 1.0f, 3.0f), 1.0f},
      {"MoveTowards downwards", Mathf::MoveTowards(5.0f, -5.0f, 2.0f), 3.0f},
      {"SmoothStep middle", Mathf::SmoothStep(0.0f, 10.0f, 0.5f), 5.0f},
      {"SmoothStep eases in", Mathf::SmoothStep(0.0f, 10.0f, 0.25f), 1.5625f},
      {"SmoothStep clamps", Mathf::SmoothStep(0.0f, 10.0f, 2.0f), 10.0f},
      {"Repeat", Mathf::Repeat(7.5f, 3.0f), 1.5f},
      {"Repeat negative", Mathf::Repeat(-1.0f, 3.0f), 2.0f},
      {"Repeat of a zero length", Mathf::Repeat(5.0f, 0.0f), 0.0f},
      {"PingPong rising", Mathf::PingPong(2.0f, 3.0f), 2.0f},
      {"PingPong falling", Mathf::PingPong(4.0f, 3.0f), 2.0f},
      {"PingPong second cycle", Mathf::PingPong(7.0f, 3.0f), 1.0f},
      {"DeltaAngle across 0", Mathf::DeltaAngle(350.0f, 10.0f), 20.0f},
      {"DeltaAngle backwards", Mathf::DeltaAngle(10.0f, 350.0f), -20.0f},
      {"DeltaAngle half turn", Mathf::DeltaAngle(0.0f, 540.0f), 180.0f},
      {"LerpAngle the short way", Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f},
      {"LerpAngle clamps", Mathf::LerpAngle(0.0f, 90.0f, 3.0f), 90.0f},
      {"MoveTowardsAngle across 0", Mathf::MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f},
      {"Sign of zero", Mathf::Sign(0.0f), 1.0f},
      {"Sign of negative", Mathf::Sign(-0.1f), -1.0f},
      {"Round half to even (down)", Mathf::Round(2.5f), 2.0f},
      {"Round half to even (up)", Mathf::Round(3.5f), 4.0f},
      {"Round negative half", Mathf::Round(-2.5f), -2.0f},
      {"Min of list", Mathf::Min({3.0f, -1.0f, 2.0f}), -1.0f},
      {"Max of empty list", Mathf::Max({}), 0.0f},
      {"Log with base", Mathf::Log(8.0f, 2.0f), 3.0f},
      {"Gamma to linear and back", Mathf::LinearToGammaSpace(Mathf::GammaToLinearSpace(0.6f)), 0.6f},
      {"Linear mid grey", Mathf::GammaToLinearSpace(0.5f), 0.21404f},
  };
  // EXPECT, not ASSERT, so one run reports all the rows that fail.
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-4f) << c.what;
}

// Casting a float that does not fit into int is undefined behaviour in C++, so out-of-range input
// has to be caught before the cast. NaN has no nearest integer and gives 0.
TEST(MathScalar, IntegerResultsSaturateInsteadOfOverflowing) {
  struct Case {
    const char* what;
    int got;
    int want;
  };
  // INT_MIN has no positive counterpart in int, so Abs stops at INT_MAX. The power of two above
  // INT_MAX would be 2^31, which does not fit either, so the result is 2^30. For the closest
  // power, 5 is 1 from 4 but 3 from 8.
  const Case cases[] = {
      {"RoundToInt half to even", Mathf::RoundToInt(2.5f), 2},
      {"RoundToInt negative", Mathf::RoundToInt(-1.6f), -2},
      {"RoundToInt too large", Mathf::RoundToInt(1e10f), INT_MAX},
      {"RoundToInt too small", Mathf::RoundToInt(-1e10f), INT_MIN},
      {"RoundToInt infinity", Mathf::RoundToInt(Mathf::Infinity), INT_MAX},
      {"RoundToInt NaN", Mathf::RoundToInt(kNaN), 0},
      {"FloorToInt", Mathf::FloorToInt(-0.5f), -1},
      {"CeilToInt", Mathf::CeilToInt(-0.5f), 0},
      {"CeilToInt too large", Mathf::CeilToInt(3e9f), INT_MAX},
      {"Abs of INT_MIN", Mathf::Abs(INT_MIN), INT_MAX},
      {"Clamp int", Mathf::Clamp(7, 0, 5), 5},
      {"NextPowerOfTwo of 0", Mathf::NextPowerOfTwo(0), 0},
      {"NextPowerOfTwo exact", Mathf::NextPowerOfTwo(64), 64},
      {"NextPowerOfTwo", Mathf::NextPowerOfTwo(1025), 2048},
      {"NextPowerOfTwo saturates", Mathf::NextPowerOfTwo(INT_MAX), 1 << 30},
      {"ClosestPowerOfTwo down", Mathf::ClosestPowerOfTwo(5), 4},
      {"ClosestPowerOfTwo up", Mathf::ClosestPowerOfTwo(7), 8},
      {"IsPowerOfTwo", Mathf::IsPowerOfTwo(1024), 1},
      {"IsPowerOfTwo of 0", Mathf::IsPowerOfTwo(0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(MathScalar, Approximately) {
  // 1e-7 is about the gap between 1 and the next float, so this is a difference of one rounding
  // step.
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_TRUE(Mathf::Approximately(0.0f, Mathf::Epsilon));
  EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));  // relative tolerance
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.0001f));
  // Near zero a relative tolerance shrinks to almost nothing: 1e-30 is tiny but still counts as
  // different, unlike Epsilon above.
  EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
  EXPECT_FALSE(Mathf::Approximately(kNaN, kNaN));
}

// The velocity is passed by reference and carries the motion from one call to the next, so a
// caller must keep one variable per damped value and not reset it between frames.
TEST(MathScalar, SmoothDampSettlesWithoutOvershoot) {
  float pos = 0.0f, vel = 0.0f, previous = 0.0f;
  // 120 frames of 1/60 s are 2 s, several times the smoothing time of 0.3 s, which is enough to
  // come within 0.05 of the target.
  for (int frame = 0; frame < 120; ++frame) {
    pos = Mathf::SmoothDamp(pos, 10.0f, vel, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
    // Checked on all frames, because an overshoot that came back would not show in the final
    // value.
    ASSERT_GE(pos, previous) << "frame " << frame;
    ASSERT_LE(pos, 10.0f) << "frame " << frame;
    previous = pos;
  }
  EXPECT_NEAR(pos, 10.0f, 0.05f);

  // A capped speed slows the approach.
  float capped = 0.0f, cappedVel = 0.0f;
  // At no more than 1 unit per second for 1 s the value can cover about 1 of the 10 units; the
  // bound of 3 leaves room.
  for (int frame = 0; frame < 60; ++frame)
    capped = Mathf::SmoothDamp(capped, 10.0f, cappedVel, 0.3f, 1.0f, 1.0f / 60.0f);
  EXPECT_LT(capped, 3.0f);

  // No time passing changes nothing and produces no NaN.
  vel = 2.0f;
  // Velocity is distance over time, so a zero time step would divide by zero. The value and the
  // velocity must both come back as they went in.
  EXPECT_EQ(Mathf::SmoothDamp(1.0f, 5.0f, vel, 0.3f, Mathf::Infinity, 0.0f), 1.0f);
  EXPECT_EQ(vel, 2.0f);

  // Angles take the short way round.
  float angleVel = 0.0f;
  // From 350 to 10 the short way is +20 through 360, so the angle must rise above 350 instead of
  // falling through 180.
  float a = Mathf::SmoothDampAngle(350.0f, 10.0f, angleVel, 0.1f, Mathf::Infinity, 0.05f);
  EXPECT_GT(a, 350.0f);
  EXPECT_GT(angleVel, 0.0f);
}

// ---------------------------------------------------------------- Vectors

TEST(MathVector, NormalisingNearZeroGivesZero) {
  // Lengths either side of the 1e-5 cut-off, along an awkward direction.
  const float lengths[] = {0.0f, 1e-9f, 9e-6f, 1.1e-5f, 1e-3f, 1.0f, 1e6f};
  // (1, -2, 2, 4) has length 5, so this is (0.2, -0.4, 0.4, 0.8). With a unit direction,
  // multiplying by len gives a vector of that length.
  const Vector4 dir = Vector4(1.0f, -2.0f, 2.0f, 4.0f).normalized();
  for (float len : lengths) {
    SCOPED_TRACE("length " + std::to_string(len));
    // 9e-6 falls just under the cut-off and must give zero; 1.1e-5 falls just over it and must
    // give unit length.
    bool expectZero = len < 1e-5f;

    // 0.6 and 0.8 are the sides of a unit right triangle, so this vector has length len.
    Vector2 v2 = Vector2(0.6f, -0.8f) * len;
    Vector2 n2 = v2.normalized();
    EXPECT_NEAR(n2.magnitude(), expectZero ? 0.0f : 1.0f, 1e-5f);

    Vector3 v3 = Vector3(2.0f / 3.0f, -1.0f / 3.0f, 2.0f / 3.0f) * len;
    Vector3 n3 = v3.normalized();
    EXPECT_NEAR(n3.magnitude(), expectZero ? 0.0f : 1.0f, 1e-5f);
    // A zero result has no direction to compare.
    if (!expectZero) {
      EXPECT_TRUE(Near3(n3, Vector3(2.0f / 3.0f, -1.0f / 3.0f, 2.0f / 3.0f), 1e-5f));
    }
    Vector3 inPlace = v3;
    inPlace.Normalize();
    // Compared exactly: the in-place and the copying form must give the same number, not just a
    // close one.
    EXPECT_EQ(inPlace.x, n3.x);

    Vector4 n4 = (dir * len).normalized();
    EXPECT_NEAR(n4.magnitude(), expectZero ? 0.0f : 1.0f, 1e-5f);
  }
  // NaN normalises to zero rather than spreading.
  EXPECT_EQ(Vector3(kNaN, 0, 0).normalized().sqrMagnitude(), 0.0f);
}

TEST(MathVector, EqualityIsApproximate) {
  struct Case {
    Vector3 a, b;
    bool equal;
  };
  // Equality asks for a squared distance below 1e-10, that is a distance below 1e-5. In the fourth
  // row each component differs by only 6e-6, yet 3 * 3.6e-11 = 1.08e-10 is over the limit.
  const Case cases[] = {
      {{1, 2, 3}, {1, 2, 3}, true},
      {{1, 2, 3}, {1, 2, 3.000009f}, true},  // squared distance 8.1e-11
      {{1, 2, 3}, {1, 2, 3.000011f}, false},  // 1.21e-10
      {{0, 0, 0}, {6e-6f, 6e-6f, 6e-6f}, false},
      {{100, 100, 100}, {100, 100, 100.001f}, false},  // absolute, not relative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << Str(c.a) << " vs " << Str(c.b);
    // != must stay the exact opposite of ==, also close to the limit.
    EXPECT_EQ(c.a != c.b, !c.equal);
    // Both conversions set w to 0, so the squared distance and the verdict do not change.
    EXPECT_EQ(Vector4(c.a) == Vector4(c.b), c.equal);
  }
  // 7e-6 squared is 4.9e-11, under the limit; 2e-5 squared in the next check is 4e-10, over it.
  EXPECT_TRUE(Vector2(1, 1) == Vector2(1.000007f, 1));
  EXPECT_FALSE(Vector2(1, 1) == Vector2(1.00002f, 1));
}

TEST(MathVector, LeftHandedCrossAndAngles) {
  // The three products go round the cycle right, up, forward. Swapping the operands of any of them
  // flips the sign.
  EXPECT_EQ(Vector3::Cross(Vector3::right, Vector3::up), Vector3::forward);
  EXPECT_EQ(Vector3::Cross(Vector3::up, Vector3::forward), Vector3::right);
  EXPECT_EQ(Vector3::Cross(Vector3::forward, Vector3::right), Vector3::up);

  struct Case {
    Vector3 from, to;
    float angle;
  };
  // A zero vector has no direction, so its angle is 0 and not NaN. For (1, 1, 0) and (0, 1, 1) the
  // dot is 1 and the lengths multiply to 2, so the cosine is 0.5 and the angle 60.
  const Case cases[] = {
      {Vector3::right, Vector3::up, 90.0f},
      {Vector3::right, Vector3::left, 180.0f},
      {Vector3::right, Vector3(3, 0, 0), 0.0f},
      {Vector3::zero, Vector3::up, 0.0f},
      {Vector3(1, 1, 0), Vector3(0, 1, 1), 60.0f},
      // Tiny angles must not collapse to 0 as acos of a rounded dot does.
      {Vector3(1, 0, 0), Vector3(1, 1e-4f, 0), 0.0057296f},
      {Vector3(1, 0, 0), Vector3(-1, 1e-4f, 0), 179.99427f},
  };
  // The tolerance grows with the angle: 1e-5 degrees up to 1 degree, about 1.8e-3 near 180. A
  // fixed 1.8e-3 would be a third of the 0.0057 degree row.
  for (const Case& c : cases)
    EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-5f * Mathf::Max(1.0f, c.angle))
        << Str(c.from) << " -> " << Str(c.to);

  // In 2D a counter-clockwise turn is positive, so swapping the arguments flips the sign.
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::right, Vector2::up), 90.0f, 1e-4f);
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::up, Vector2::right), -90.0f, 1e-4f);
  // The target lies just below the negative x axis, so the signed angle is just short of -180: 180
  // - 0.0573 = 179.9427, turned clockwise.
  EXPECT_NEAR(Vector2::SignedAngle(Vector2(1, 0), Vector2(-1, -1e-3f)), -179.94270f, 1e-3f);
  EXPECT_NEAR(Vector2::Angle(Vector2(1, 0), Vector2(-1, -1e-3f)), 179.94270f, 1e-3f);
  EXPECT_EQ(Vector2::SignedAngle(Vector2::zero, Vector2::up), 0.0f);
  // Turning forward to right about up is positive in a left-handed space.
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward, Vector3::right, Vector3::up), 90.0f, 1e-4f);
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward, Vector3::left, Vector3::up), -90.0f, 1e-4f);
}

TEST(MathVector, Helpers) {
  // A 3-4-5 triangle: length 5 and direction (0.6, 0.8, 0), which the clamping and stepping checks
  // below use.
  Vector3 v(3, 4, 0);
  EXPECT_FLOAT_EQ(v.magnitude(), 5.0f);
  EXPECT_TRUE(Near3(Vector3::ClampMagnitude(v, 2.5f), Vector3(1.5f, 2.0f, 0)));
  EXPECT_TRUE(Near3(Vector3::ClampMagnitude(v, 10.0f), v));
  // The length of the axis must not matter: the dot is 40, divided by the squared length 100 and
  // times 10 gives 4.
  EXPECT_TRUE(Near3(Vector3::Project(v, Vector3(0, 10, 0)), Vector3(0, 4, 0)));
  // A zero axis would divide by a zero squared length; the answer is the zero vector instead.
  EXPECT_TRUE(Near3(Vector3::Project(v, Vector3::zero), Vector3::zero));
  EXPECT_TRUE(Near3(Vector3::ProjectOnPlane(Vector3(1, 2, 3), Vector3::up), Vector3(1, 0, 3)));
  // Reflection takes away twice the part along the normal: the dot is -1, so y goes from -1 to 1
  // and x stays.
  EXPECT_TRUE(Near3(Vector3::Reflect(Vector3(1, -1, 0), Vector3::up), Vector3(1, 1, 0)));
  EXPECT_TRUE(Near3(Vector3::MoveTowards(Vector3::zero, v, 1.0f), Vector3(0.6f, 0.8f, 0)));
  EXPECT_TRUE(Near3(Vector3::MoveTowards(Vector3::zero, v, 7.0f), v));  // no overshoot
  EXPECT_TRUE(Near3(Vector3::Lerp(Vector3::zero, v, 2.0f), v));         // clamped
  EXPECT_TRUE(Near3(Vector3::LerpUnclamped(Vector3::zero, v, 2.0f), v * 2.0f));
  EXPECT_TRUE(Near3(Vector3::Scale(Vector3(1, 2, 3), Vector3(2, 3, 4)), Vector3(2, 6, 12)));
  EXPECT_TRUE(Near3(Vector3::Min(Vector3(1, 5, 3), Vector3(2, 4, 3)), Vector3(1, 4, 3)));
  EXPECT_TRUE(Near3(Vector3::Max(Vector3(1, 5, 3), Vector3(2, 4, 3)), Vector3(2, 5, 3)));
  EXPECT_FLOAT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(1, 4, 5)), 5.0f);
  // Vector2 * Vector2 multiplies component by component; it is not a dot product.
  EXPECT_TRUE(Vector2(2, 3) * Vector2(4, 5) == Vector2(8, 15));
  // Perpendicular turns a quarter counter-clockwise. The other perpendicular of right would be
  // down.
  EXPECT_TRUE(Vector2::Perpendicular(Vector2::right) == Vector2::up);
  EXPECT_TRUE(Vector2::MoveTowards(Vector2::zero, Vector2(0, 5), 2.0f) == Vector2(0, 2));
  EXPECT_TRUE(Near4(Vector4::Lerp(Vector4::zero, Vector4::one, -1.0f), Vector4::zero));

  // Conversions drop or zero the extra components.
  Vector3 from2 = Vector2(1, 2);
  EXPECT_EQ(from2.z, 0.0f);
  Vector2 from3 = Vector3(1, 2, 3);
  EXPECT_TRUE(from3 == Vector2(1, 2));
  Vector4 from3to4 = Vector3(1, 2, 3);
  // With w = 0 a converted vector acts as a direction: a matrix turns and scales it but does not
  // move it. Set w to 1 to transform a point.
  EXPECT_EQ(from3to4.w, 0.0f);
  // Going from four components to three drops w; it does not divide by it.
  Vector3 from4(Vector4(1, 2, 3, 4));
  EXPECT_TRUE(from4 == Vector3(1, 2, 3));
}

TEST(MathVector, RotateTowardsAndSlerpTurnAlongTheGreatCircle) {
  // The sine and cosine of 45 degrees, about 0.7071.
  const float r = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Vector3 current, target;
    // Two separate limits: how far the direction may turn, and how much the length may change, in
    // one call.
    float radians, magnitude;
    Vector3 want;
  };
  // In the first row the length goes from 2 to 3 and the direction turns 45 degrees, so both
  // components are 3 * 0.7071 = 2.1213. The negative turn may use half a circle but stops after a
  // quarter, where it points straight away from the target. A zero vector has no direction to turn
  // from or to, so only the length limit counts.
  const Case cases[] = {
      {"an eighth turn, length up by 1", Vector3::right * 2, Vector3::forward * 4, Mathf::PI / 4, 1, {2 * r * 1.5f, 0, 2 * r * 1.5f}},
      {"enough to arrive", Vector3::right * 2, Vector3::forward * 4, Mathf::PI, 1, {0, 0, 3}},
      {"length reaches the target's", Vector3::right * 2, Vector3::forward * 4, Mathf::PI, 10, {0, 0, 4}},
      {"negative turns away and stops opposite", Vector3::right, Vector3::forward, -Mathf::PI, 0, {0, 0, -1}},
      {"no turn allowed", Vector3::up, Vector3::right, 0, 0, {0, 1, 0}},
      {"zero current moves straight", Vector3::zero, Vector3(0, 0, 5), 1, 2, {0, 0, 2}},
      {"zero target moves straight", Vector3(0, 3, 0), Vector3::zero, 1, 1, {0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Near3(Vector3::RotateTowards(c.current, c.target, c.radians, c.magnitude), c.want, 1e-4f));
  }
  // Opposite directions have no common plane: any perpendicular will do, at a quarter turn.
  Vector3 side = Vector3::RotateTowards(Vector3::right, Vector3::left, Mathf::PI / 2, 0);
  // The plane of the turn is open to choice here, so only the length and the right angle are
  // checked, not a particular vector.
  EXPECT_NEAR(side.magnitude(), 1.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Dot(side, Vector3::right), 0.0f, 1e-5f);

  // Direction and length are blended separately: halfway between lengths 1 and 3 is 2, at 45
  // degrees. A straight blend would give (0.5, 1.5, 0).
  EXPECT_TRUE(Near3(Vector3::Slerp(Vector3::right, Vector3::up * 3, 0.5f), {r * 2, r * 2, 0}, 1e-4f));
  EXPECT_TRUE(Near3(Vector3::Slerp(Vector3::right, Vector3::up * 3, -1), Vector3::right, 1e-5f));
  EXPECT_TRUE(Near3(Vector3::Slerp(Vector3::right, Vector3::up * 3, 2), Vector3::up * 3, 1e-5f));
  // Twice the quarter turn from right to up goes on to left.
  EXPECT_TRUE(Near3(Vector3::SlerpUnclamped(Vector3::right, Vector3::up, 2), Vector3::left, 1e-5f));
  // There is no direction to turn from at zero, so the result runs along the straight line: a
  // quarter of 4 is 1.
  EXPECT_TRUE(Near3(Vector3::Slerp(Vector3::zero, Vector3::up * 4, 0.25f), Vector3::up, 1e-5f));
  Vector3 half = Vector3::Slerp(Vector3::forward, Vector3::back, 0.5f);
  EXPECT_NEAR(half.magnitude(), 1.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Dot(half, Vector3::forward), 0.0f, 1e-5f);
}

TEST(MathPlane, RaycastAndDistances) {
  const Plane floor(Vector3::up * 5, Vector3(0, 2, 0));  // y == 2, normal normalised
  EXPECT_TRUE(Near3(floor.normal, Vector3::up));
  // A point p is on the plane where dot(normal, p) + distance is 0, so a floor at y = 2 facing up
  // stores -2.
  EXPECT_FLOAT_EQ(floor.distance, -2.0f);
  struct Case {
    const char* what;
    Vector3 origin, direction;
    bool hit;
    float enter;
  };
  // enter is measured in world units, not in multiples of the direction: the slanted ray drops 3
  // along (1, -1, 0), so it travels 3 * 1.4142 = 4.243. A ray pointing away misses, but enter
  // still tells that the plane lies 3 behind the origin.
  const Case cases[] = {
      {"straight down", {0, 5, 0}, {0, -1, 0}, true, 3},
      {"slanted, unnormalised", {0, 5, 0}, {1, -1, 0}, true, 3 * std::sqrt(2.0f)},
      {"from below", {4, 0, 4}, {0, 1, 0}, true, 2},
      {"pointing away", {0, 5, 0}, {0, 1, 0}, false, -3},
      {"parallel", {0, 5, 0}, {1, 0, 0}, false, 0},
      {"zero direction", {0, 5, 0}, {0, 0, 0}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value that no row expects, so the check shows that enter is written on a miss
    // too.
    float enter = 99;
    EXPECT_EQ(floor.Raycast(Ray(c.origin, c.direction), enter), c.hit);
    EXPECT_NEAR(enter, c.enter, 1e-4f);
  }
  EXPECT_FLOAT_EQ(floor.GetDistanceToPoint(Vector3(1, 5, 1)), 3.0f);
  // Distances are signed: negative on the side the normal points away from.
  EXPECT_FLOAT_EQ(floor.GetDistanceToPoint(Vector3(1, -1, 1)), -3.0f);
  EXPECT_TRUE(Near3(floor.ClosestPointOnPlane(Vector3(1, 5, 1)), Vector3(1, 2, 1)));
  EXPECT_TRUE(floor.GetSide(Vector3(0, 3, 0)));
  EXPECT_FALSE(floor.GetSide(Vector3(0, 1, 0)));
  EXPECT_TRUE(floor.SameSide(Vector3(0, 3, 0), Vector3(9, 8, 7)));
  EXPECT_FALSE(floor.SameSide(Vector3(0, 3, 0), Vector3(0, 1, 0)));

  // Three points wind left-handed: origin, up, right faces back.
  const Plane wall(Vector3::zero, Vector3::up, Vector3::right);
  // The normal follows the cross product of the two edges, up with right, which is minus forward.
  // Swapping two of the points would turn the plane round.
  EXPECT_TRUE(Near3(wall.normal, Vector3::back));
  EXPECT_FLOAT_EQ(wall.distance, 0.0f);
  Plane moved = wall;
  moved.Translate(Vector3(0, 0, -3));  // the points move, not the normal
  EXPECT_FLOAT_EQ(moved.GetDistanceToPoint(Vector3::zero), 3.0f);
  EXPECT_TRUE(Near3(moved.flipped().normal, Vector3::forward));
  // Flipping negates the normal and the distance together, so the surface stays put and only the
  // sign of a measured distance changes.
  EXPECT_FLOAT_EQ(moved.flipped().GetDistanceToPoint(Vector3::zero), -3.0f);

  // A degenerate plane is hit by nothing.
  float enter = 1;
  // A zero normal makes the dot with any direction 0, the same case as a parallel ray.
  EXPECT_FALSE(Plane(Vector3::zero, Vector3::zero).Raycast(Ray(Vector3::zero, Vector3::up), enter));
  // These three points lie on one line, so their edges have no cross product and the normal is
  // zero.
  EXPECT_FALSE(Plane(Vector3::zero, Vector3::right, Vector3::right * 2).Raycast(Ray(Vector3::up, Vector3::down), enter));
}

TEST(MathScalar, PerlinNoise) {
  // (0.5, 0.5): the corner gradients give 0, -0.5, -0.5 and -1, blended halfway: -0.5.
  EXPECT_FLOAT_EQ(Mathf::PerlinNoise(0.5f, 0.5f), 0.25f);
  // The result is the raw noise moved from [-1, 1] into [0, 1] by (n + 1) / 2, so 0.375 stands for
  // a raw value of -0.25.
  EXPECT_FLOAT_EQ(Mathf::PerlinNoise(1.5f, 0.5f), 0.375f);
  // Whole-number points sit on the lattice, where the noise is its middle.
  for (float x : {0.0f, 1.0f, -7.0f, 300.0f})
    for (float y : {0.0f, 2.0f, -1.0f}) EXPECT_FLOAT_EQ(Mathf::PerlinNoise(x, y), 0.5f) << x << ", " << y;
  // Out-of-range and non-finite inputs are answered, not undefined.
  EXPECT_FLOAT_EQ(Mathf::PerlinNoise(1e30f, -1e30f), 0.5f);
  EXPECT_FLOAT_EQ(Mathf::PerlinNoise(kNaN, 0.0f), 0.5f);
  EXPECT_FLOAT_EQ(Mathf::PerlinNoise(0.0f, std::numeric_limits<float>::infinity()), 0.5f);

  // low and high start at the opposite ends of the range, so the samples can only pull them apart.
  float low = 1, high = 0, previous = Mathf::PerlinNoise(-50.0f, 0.3f);
  // 20000 steps of 0.005 cover x from -50 to 50, crossing lattice cells on both sides of zero.
  for (int i = 1; i <= 20000; ++i) {
    float x = -50.0f + i * 0.005f;
    float n = Mathf::PerlinNoise(x, 0.3f);
    ASSERT_GE(n, 0.0f);
    ASSERT_LE(n, 1.0f);
    // A change of 0.02 over a step of 0.005 allows a slope of 4. A break at a cell border would
    // show as a larger jump.
    ASSERT_LT(std::fabs(n - previous), 0.02f) << "jump at " << x;  // smooth
    low = std::min(low, n);
    high = std::max(high, n);
    previous = n;
  }
  EXPECT_LT(low, 0.35f);  // it wanders
  EXPECT_GT(high, 0.65f);
  // The pattern repeats every 256 units in both directions. The tolerance is needed because floats
  // near 256 keep fewer digits of the fraction.
  EXPECT_NEAR(Mathf::PerlinNoise(3.3f, 7.7f), Mathf::PerlinNoise(3.3f + 256.0f, 7.7f - 256.0f), 1e-3f);
}

TEST(MathVector, IndexingIsChecked) {
  Vector3 v(1, 2, 3);
  // The non-const [] returns a reference, so writing through it changes the named component.
  v[2] = 7;
  EXPECT_EQ(v.z, 7.0f);
  EXPECT_EQ(Vector4(1, 2, 3, 4)[3], 4.0f);
  // An index past the end or below zero throws std::out_of_range instead of reading a neighbouring
  // component.
  EXPECT_THROW(v[3], std::out_of_range);
  EXPECT_THROW(v[-1], std::out_of_range);
  EXPECT_THROW(Vector2()[2], std::out_of_range);
  EXPECT_THROW(Vector4()[4], std::out_of_range);
}

// ---------------------------------------------------------------- Quaternion

TEST(MathQuaternion, AxisConventions) {
  struct Case {
    const char* what;
    Quaternion q;
    Vector3 v, want;
  };
  // For yaw, x becomes x * cos + z * sin, so at 90 degrees (0, 0, 1) turns to (1, 0, 0). AngleAxis
  // must normalise its axis, and a zero axis gives no rotation at all.
  const Case cases[] = {
      {"yaw 90 turns forward to right", Quaternion::Euler(0, 90, 0), Vector3::forward, Vector3::right},
      {"yaw 90 turns right to back", Quaternion::Euler(0, 90, 0), Vector3::right, Vector3::back},
      {"pitch 90 turns forward to down", Quaternion::Euler(90, 0, 0), Vector3::forward, Vector3::down},
      {"roll 90 turns right to up", Quaternion::Euler(0, 0, 90), Vector3::right, Vector3::up},
      {"roll 90 turns up to left", Quaternion::Euler(0, 0, 90), Vector3::up, Vector3::left},
      {"AngleAxis about up", Quaternion::AngleAxis(90, Vector3::up), Vector3::forward, Vector3::right},
      {"AngleAxis with unnormalised axis", Quaternion::AngleAxis(180, Vector3(0, 0, 5)), Vector3::right,
       Vector3::left},
      {"AngleAxis with zero axis", Quaternion::AngleAxis(90, Vector3::zero), Vector3::forward, Vector3::forward},
      // Roll first, then pitch: right -> up -> forward (pitch first would give up).
      {"roll before pitch", Quaternion::Euler(90, 0, 90), Vector3::right, Vector3::forward},
      // Then yaw: right -> up -> forward -> right (z-first-reversed would give left).
      {"yaw last", Quaternion::Euler(90, 90, 90), Vector3::right, Vector3::right},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near3(c.q * c.v, c.want, 1e-5f)) << c.what;
}

TEST(MathQuaternion, EulerRoundTrip) {
  struct Case {
    Vector3 in;
    Vector3 out;  // what eulerAngles reports, each in [0, 360)
  };
  // Angles come back wrapped into one turn, so -10 reads 350. At pitch 90 yaw and roll turn about
  // the same line and only their difference counts: 30 - 40 = -10, read as 350. At pitch -90 it is
  // their sum, 70.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{80, 170, -170}, {80, 170, 190}},
      {{360, 720, -360}, {0, 0, 0}},
      {{0, 359.5f, 0}, {0, 359.5f, 0}},
      // Pitch beyond 90 comes back through the other branch.
      {{100, 0, 0}, {80, 180, 180}},
      // At the poles roll is 0 and yaw takes the combined turn.
      {{90, 30, 40}, {90, 350, 0}},
      {{-90, 30, 40}, {270, 70, 0}},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::Euler(c.in);
    Vector3 e = q.eulerAngles();
    SCOPED_TRACE(Str(c.in) + " -> " + Str(e));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
      // DeltaAngle compares around the circle, so 359.9999 against 0 is a tiny error and not a
      // whole turn.
      EXPECT_NEAR(Mathf::DeltaAngle(e[i], c.out[i]), 0.0f, 1e-3f) << "component " << i;
    }
    // Different Euler angles can describe one rotation, so the rotation itself is compared too,
    // not just the angles.
    EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q));
  }
}

TEST(MathQuaternion, EulerSweepMatchesAxisProductAndRoundTrips) {
  // Every 15 degrees of pitch (both poles included) against coarser yaw and roll.
  for (int x = -180; x <= 180; x += 15) {
    // Steps of 40 give 10 values for yaw and for roll; with 25 pitches that is 2500 rotations.
    for (int y = -180; y <= 180; y += 40) {
      for (int z = -180; z <= 180; z += 40) {
        Quaternion q = Quaternion::Euler(float(x), float(y), float(z));
        // The right-most factor acts first: roll about forward, then pitch about right, then yaw
        // about up. Any other order gives a different rotation for mixed angles.
        Quaternion product = Quaternion::AngleAxis(float(y), Vector3::up) *
                             Quaternion::AngleAxis(float(x), Vector3::right) *
                             Quaternion::AngleAxis(float(z), Vector3::forward);
        // ASSERT stops at the first bad combination, so a broken formula does not print thousands
        // of failures.
        ASSERT_TRUE(SameRotation(q, product)) << x << " " << y << " " << z;
        ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
        Vector3 e = q.eulerAngles();
        ASSERT_TRUE(e.x >= 0 && e.x < 360 && e.y >= 0 && e.y < 360 && e.z >= 0 && e.z < 360) << Str(e);
        // At the poles the angles themselves may differ from x, y and z, so what has to survive is
        // the rotation they describe.
        ASSERT_TRUE(SameRotation(Quaternion::Euler(e), q)) << x << " " << y << " " << z << " -> " << Str(e);
      }
    }
  }
}

TEST(MathQuaternion, RotatingAVectorMatchesTheMatrix) {
  const Vector3 rotations[] = {{0, 0, 0}, {30, 45, 60}, {-75, 200, 10}, {90, 0, 45}, {12.5f, -160, 300}};
  const Vector3 points[] = {{1, 0, 0}, {0, 2, 0}, {-3, 4, 5}, {0.25f, -0.5f, 8}};
  // The scale differs per axis, so applying it after the rotation instead of before would show.
  const Vector3 position(5, -2, 7), scale(2, 0.5f, 3);
  for (Vector3 r : rotations) {
    Quaternion q = Quaternion::Euler(r);
    Matrix4x4 rotate = Matrix4x4::Rotate(q);
    Matrix4x4 trs = Matrix4x4::TRS(position, q, scale);
    for (Vector3 p : points) {
      SCOPED_TRACE(Str(r) + " applied to " + Str(p));
      // A pure rotation has no translation, so the point form and the vector form must agree.
      EXPECT_TRUE(Near3(q * p, rotate.MultiplyPoint3x4(p)));
      EXPECT_TRUE(Near3(q * p, rotate.MultiplyVector(p)));
      EXPECT_NEAR((q * p).magnitude(), p.magnitude(), 1e-4f);
      // Scale first, then rotate, then move. With no rotation, (1, 0, 0) scales to (2, 0, 0) and
      // lands on (7, -2, 7).
      Vector3 want = position + q * Vector3::Scale(scale, p);
      EXPECT_TRUE(Near3(trs.MultiplyPoint(p), want));
      EXPECT_TRUE(Near3(trs.MultiplyPoint3x4(p), want));
      // A direction is scaled and turned but not moved, so position must not appear in the result.
      EXPECT_TRUE(Near3(trs.MultiplyVector(p), q * Vector3::Scale(scale, p)));
      // TRS is the product of its parts.
      EXPECT_TRUE(NearMatrix(trs, Matrix4x4::Translate(position) * rotate * Matrix4x4::Scale(scale), 1e-5f));
      // Inverse undoes the rotation.
      EXPECT_TRUE(Near3(Quaternion::Inverse(q) * (q * p), p));
    }
  }
}

TEST(MathQuaternion, InverseAndAngle) {
  Quaternion q = Quaternion::Euler(30, 45, 60);
  EXPECT_TRUE(SameRotation(Quaternion::Inverse(q) * q, Quaternion::identity));
  // A true inverse, even when not unit length.
  Quaternion scaled(q.x * 2, q.y * 2, q.z * 2, q.w * 2);
  // Doubling the parts makes the squared length 4. The inverse must divide by that; the conjugate
  // alone would leave w at 4 here instead of 1.
  Quaternion r = Quaternion::Inverse(scaled) * scaled;
  EXPECT_TRUE(Near4(Vector4(r.x, r.y, r.z, r.w), Vector4(0, 0, 0, 1), 1e-5f));
  // A zero quaternion has a squared length of 0, so the division has to be skipped.
  EXPECT_EQ(Quaternion::Inverse(Quaternion(0, 0, 0, 0)).w, 0.0f);

  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(0, 10, 0)), 10.0f, 1e-4f);
  // The cosine of such a small half angle rounds to 1 in a float, and acos of that would report 0
  // degrees.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(0, 0.01f, 0)), 0.01f, 1e-4f);
  // 270 degrees one way is 90 the other, and Angle reports the shorter turn.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, Quaternion::Euler(0, 270, 0)), 90.0f, 1e-4f);
  EXPECT_NEAR(Quaternion::Angle(q, q), 0.0f, 1e-3f);

  // q and -q are the same rotation.
  EXPECT_TRUE(q == Quaternion(-q.x, -q.y, -q.z, -q.w));
  EXPECT_FALSE(q == Quaternion::Euler(30, 45, 61));
  // Degenerate quaternions normalise to the identity.
  EXPECT_TRUE(Quaternion(0, 0, 0, 0).normalized() == Quaternion::identity);
  EXPECT_TRUE(Quaternion(kNaN, 0, 0, 1).normalized() == Quaternion::identity);
  EXPECT_TRUE(Quaternion() == Quaternion::identity);

  float angle = 0;
  Vector3 axis;
  Quaternion::AngleAxis(70, Vector3(1, 2, 2)).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 70.0f, 1e-4f);
  // The axis comes back at unit length: (1, 2, 2) has length 3.
  EXPECT_TRUE(Near3(axis, Vector3(1, 2, 2) / 3.0f, 1e-5f));
}

TEST(MathQuaternion, LookRotationAndFromTo) {
  struct Look {
    Vector3 forward, up;
  };
  const Look looks[] = {
      {Vector3::forward, Vector3::up}, {Vector3::right, Vector3::up},   {Vector3(1, 2, 3), Vector3::up},
      {Vector3(0, 0, -4), Vector3::up}, {Vector3(1, -5, 1), Vector3(0, 1, 1)},
      // Up along forward: roll is undefined, forward must still be right.
      {Vector3::down, Vector3::up},
  };
  for (const Look& l : looks) {
    SCOPED_TRACE("forward " + Str(l.forward) + " up " + Str(l.up));
    Quaternion q = Quaternion::LookRotation(l.forward, l.up);
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    EXPECT_TRUE(Near3(q * Vector3::forward, l.forward.normalized(), 1e-5f));
    Vector3 right = q * Vector3::right;
    // When up is parallel to forward the cross product vanishes and roll is undefined, so only
    // forward is checked for such a pair.
    if (Vector3::Cross(l.up, l.forward).sqrMagnitude() > 1e-6f) {
      EXPECT_NEAR(Vector3::Dot(right, l.up), 0.0f, 1e-5f);  // no roll
      // Right being level also holds for an upside-down result; this check rules that out.
      EXPECT_GT(Vector3::Dot(q * Vector3::up, l.up), 0.0f);
    }
  }
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right), Quaternion::Euler(0, 90, 0)));
  // A zero direction is answered with the identity and one logged warning. The count fails both if
  // the warning is lost and if it is repeated.
  EXPECT_EQ(WarningsDuring([] {
              EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero) == Quaternion::identity);
            }),
            1u);

  struct FromTo {
    Vector3 from, to;
  };
  // Lengths differ on purpose, since only directions matter. The last pair is almost opposite: the
  // cross product that gives the axis is tiny, so precision is hardest to keep there.
  const FromTo pairs[] = {
      {Vector3::right, Vector3::up},
      {Vector3(1, 2, 3), Vector3(-3, 1, 0.5f)},
      {Vector3(0, 0, 2), Vector3(0, 0, 7)},
      // Opposite directions need a made-up axis.
      {Vector3::forward, Vector3::back},
      {Vector3::right, Vector3::left},
      {Vector3(1, 1, 0), Vector3(-2, -2, 0)},
      {Vector3(1, 0, 0), Vector3(-1, 1e-4f, 0)},
  };
  for (const FromTo& p : pairs) {
    SCOPED_TRACE(Str(p.from) + " -> " + Str(p.to));
    Quaternion q = Quaternion::FromToRotation(p.from, p.to);
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    EXPECT_TRUE(Near3(q * p.from.normalized(), p.to.normalized(), 1e-5f));
    // Many rotations carry one direction onto another. The turn must equal the angle between them,
    // which singles out the shortest, without extra twist.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, q), Vector3::Angle(p.from, p.to), 1e-3f);
  }
  EXPECT_TRUE(Quaternion::FromToRotation(Vector3::zero, Vector3::up) == Quaternion::identity);
}

TEST(MathQuaternion, InterpolationClampsAndTakesTheShortWay) {
  const Quaternion a = Quaternion::Euler(10, 20, 30);
  const Quaternion b = Quaternion::Euler(40, 100, -20);
  // The same rotation as b with the opposite sign. Blending towards it without flipping the sign
  // would go the long way round.
  const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
  const float total = Quaternion::Angle(a, b);
  // Guards the checks below: with a small total, a wrong blend could slip inside the tolerance.
  ASSERT_GT(total, 30.0f);

  struct Case {
    float t, clampedT;
  };
  // Values outside 0 to 1 must act like the nearest end, so t = 2.5 gives b.
  const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {2.5f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("t = " + std::to_string(c.t));
    Quaternion s = Quaternion::Slerp(a, b, c.t);
    // Constant angular speed: the angle travelled is t times the total.
    EXPECT_NEAR(Quaternion::Angle(a, s), total * c.clampedT, 1e-2f);
    // Together with the check above this puts s on the direct path: the two angles add up to the
    // total.
    EXPECT_NEAR(Quaternion::Angle(s, b), total * (1.0f - c.clampedT), 1e-2f);
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, negB, c.t), s));

    // Lerp blends the components and normalises, so its speed is not constant. For that reason
    // only unit length, the sign rule and the two ends are checked.
    Quaternion l = Quaternion::Lerp(a, b, c.t);
    EXPECT_NEAR(Quaternion::Dot(l, l), 1.0f, 1e-5f);
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, negB, c.t), l));
    if (c.clampedT == 0.0f) {
      EXPECT_TRUE(SameRotation(l, a));
    }
    if (c.clampedT == 1.0f) {
      EXPECT_TRUE(SameRotation(l, b));
    }
  }
  // Unclamped Slerp keeps going.
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::SlerpUnclamped(a, b, 1.5f)), total * 1.5f, 1e-2f);
  // Equal ends give that rotation back, not NaN.
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, a, 0.3f), a));

  // The limit is in degrees: the step uses 5 of the total and leaves the rest.
  Quaternion step = Quaternion::RotateTowards(a, b, 5.0f);
  EXPECT_NEAR(Quaternion::Angle(a, step), 5.0f, 1e-2f);
  EXPECT_NEAR(Quaternion::Angle(step, b), total - 5.0f, 1e-2f);
  // A limit above the remaining angle stops at b and does not swing past it.
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(a, b, 360.0f), b));
}

// ---------------------------------------------------------------- Matrix4x4

TEST(MathMatrix, InverseTimesMatrixIsIdentity) {
  Matrix4x4 general;
  // The values fill the columns one after another, so the bottom row is 0.1, -0.2, 0.3, 1.5. An
  // inverse that assumes a bottom row of 0, 0, 0, 1 would fail on it.
  const float values[16] = {2, 0.5f, -1, 0.1f, 1, 3, 0, -0.2f, 0, 1, 4, 0.3f, 5, -2, 1, 1.5f};
  for (int i = 0; i < 16; ++i) general[i] = values[i];
  struct Case {
    const char* what;
    Matrix4x4 m;
  };
  // The small scale has a determinant of 1e-9 but can be inverted, so a coarse "almost zero" test
  // for singular matrices would break that row.
  const Case cases[] = {
      {"identity", Matrix4x4::identity},
      {"translation", Matrix4x4::Translate(Vector3(3, -4, 5))},
      {"TRS", Matrix4x4::TRS(Vector3(1, 2, 3), Quaternion::Euler(30, 60, 90), Vector3(2, 0.5f, 4))},
      {"mirrored TRS", Matrix4x4::TRS(Vector3(-1, 0, 9), Quaternion::Euler(-45, 10, 200), Vector3(-1, 1, 1))},
      {"small scale", Matrix4x4::Scale(Vector3(1e-3f, 1e-3f, 1e-3f))},
      {"perspective", Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000)},
      {"ortho", Matrix4x4::Ortho(-8, 8, -4.5f, 4.5f, 0.1f, 50)},
      {"general", general},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix4x4 inv = c.m.inverse();
    // The inverse has to work from both sides, so both orders are multiplied out.
    EXPECT_TRUE(NearMatrix(inv * c.m, Matrix4x4::identity, 1e-4f));
    EXPECT_TRUE(NearMatrix(c.m * inv, Matrix4x4::identity, 1e-4f));
    EXPECT_NEAR(c.m.determinant() * inv.determinant(), 1.0f, 1e-3f);
  }
  // A singular matrix has no inverse.
  EXPECT_TRUE(NearMatrix(Matrix4x4::Scale(Vector3(1, 0, 1)).inverse(), Matrix4x4::zero, 0.0f));
  // A new matrix is the identity, so one NaN element is all that is wrong with it; the result must
  // be the zero matrix and not a spread of NaN.
  Matrix4x4 nan;
  nan.m01() = kNaN;
  EXPECT_TRUE(NearMatrix(nan.inverse(), Matrix4x4::zero, 0.0f));
}

TEST(MathMatrix, LayoutAndAccess) {
  Matrix4x4 m = Matrix4x4::TRS(Vector3(7, 8, 9), Quaternion::identity, Vector3(2, 3, 4));
  // Column-major: the translation is the last column, elements 12..14.
  EXPECT_EQ(m.m[12], 7.0f);
  EXPECT_EQ(m.m[13], 8.0f);
  EXPECT_EQ(m.m[14], 9.0f);
  EXPECT_EQ(m.m03(), 7.0f);
  // The two indices are row, then column, stored at row + 4 * column: (1, 3) is element 13.
  EXPECT_EQ(m(1, 3), 8.0f);
  EXPECT_EQ(m[14], 9.0f);
  EXPECT_TRUE(Near4(m.GetColumn(3), Vector4(7, 8, 9, 1), 0.0f));
  // Row 0 reads across the columns: the x scale first and the x translation last.
  EXPECT_TRUE(Near4(m.GetRow(0), Vector4(2, 0, 0, 7), 0.0f));
  EXPECT_TRUE(Near3(m.GetPosition(), Vector3(7, 8, 9), 0.0f));
  // With no rotation the determinant is the product of the scales, 2 * 3 * 4.
  EXPECT_FLOAT_EQ(m.determinant(), 24.0f);

  // This writes 4 into the bottom row, which SetRow clears again further down.
  m.SetColumn(1, Vector4(1, 2, 3, 4));
  EXPECT_EQ(m(2, 1), 3.0f);
  EXPECT_TRUE(Near4(m.transpose().GetRow(1), Vector4(1, 2, 3, 4), 0.0f));
  EXPECT_TRUE(m.transpose().transpose() == m);
  m.SetRow(3, Vector4(0, 0, 0, 1));
  EXPECT_EQ(m.m31(), 0.0f);

  EXPECT_TRUE(Matrix4x4().isIdentity());
  EXPECT_FALSE(m.isIdentity());
  EXPECT_THROW(m(4, 0), std::out_of_range);
  EXPECT_THROW(m(0, -1), std::out_of_range);
  EXPECT_THROW(m[16], std::out_of_range);
  EXPECT_THROW(m.GetColumn(4), std::out_of_range);
  EXPECT_THROW(m.GetRow(-1), std::out_of_range);

  // Rotation and scale come back out of a TRS matrix, mirrored or not.
  const Vector3 scales[] = {{2, 3, 4}, {-2, 3, 4}, {1, 1, 1}};
  // The mirrored sample has its negative sign on x, and the sign must come back on x as well, or
  // scale and rotation would no longer rebuild the matrix.
  for (Vector3 s : scales) {
    Quaternion q = Quaternion::Euler(20, -130, 75);
    Matrix4x4 trs = Matrix4x4::TRS(Vector3(1, 2, 3), q, s);
    EXPECT_TRUE(Near3(trs.lossyScale(), s, 1e-5f)) << Str(s);
    // Rebuilding the matrix from its parts shows that they fit together, which the separate checks
    // of scale and rotation do not.
    EXPECT_TRUE(NearMatrix(Matrix4x4::TRS(trs.GetPosition(), trs.rotation(), trs.lossyScale()), trs, 1e-5f))
        << Str(s);
    EXPECT_TRUE(SameRotation(trs.rotation(), q)) << Str(s);
  }
}

TEST(MathMatrix, ProjectionMapsTheVolumeToClipSpace) {
  const float fov = 60, aspect = 16.0f / 9.0f, zNear = 0.3f, zFar = 1000;
  const Matrix4x4 persp = Matrix4x4::Perspective(fov, aspect, zNear, zFar);
  // Half the height of the view at distance 1, tan(30) = 0.577. At distance 10 the top edge is
  // therefore at y = 10 * t, and the side edges are wider by the aspect.
  const float t = std::tan(fov * 0.5f * Mathf::Deg2Rad);
  const Matrix4x4 ortho = Matrix4x4::Ortho(-4, 4, -2, 2, 0.5f, 20);
  struct Case {
    const char* what;
    const Matrix4x4* m;
    Vector3 in, out;
  };
  // The camera looks down -z.
  const Case cases[] = {
      {"near centre", &persp, {0, 0, -zNear}, {0, 0, -1}},
      {"far centre", &persp, {0, 0, -zFar}, {0, 0, 1}},
      {"top edge", &persp, {0, 10 * t, -10}, {0, 1, 0.94058f}},
      {"right edge, far", &persp, {500 * t * aspect, 0, -500}, {1, 0, 0.99940f}},
      {"bottom left, near", &persp, {-zNear * t * aspect, -zNear * t, -zNear}, {-1, -1, -1}},
      {"ortho near corner", &ortho, {4, 2, -0.5f}, {1, 1, -1}},
      {"ortho far corner", &ortho, {-4, -2, -20}, {-1, -1, 1}},
      {"ortho centre", &ortho, {0, 0, -10.25f}, {0, 0, 0}},
  };
  // MultiplyPoint divides by w. Depth is not linear: at distance 10 it is 1000.3 / 999.7 - 600 /
  // (999.7 * 10) = 0.94058, so most of the range is spent near the camera.
  for (const Case& c : cases) EXPECT_TRUE(Near3(c.m->MultiplyPoint(c.in), c.out, 1e-4f)) << c.what;

  // Without the divide a perspective matrix does not project.
  EXPECT_FALSE(Near3(persp.MultiplyPoint3x4(Vector3(0, 10 * t, -10)), Vector3(0, 1, 0.94058f), 1e-2f));
  // Clip-space w is the distance in front of the camera.
  EXPECT_NEAR((persp * Vector4(1, 2, -7, 1)).w, 7.0f, 1e-5f);

  // Each of these calls must log one warning and return the identity: zero aspect, a view of 180
  // degrees whose tangent has no finite value, near equal to far, left equal to right, and a NaN
  // plane.
  EXPECT_EQ(WarningsDuring([] {
              EXPECT_TRUE(Matrix4x4::Perspective(60, 0, 0.3f, 100).isIdentity());
              EXPECT_TRUE(Matrix4x4::Perspective(180, 1, 0.3f, 100).isIdentity());
              EXPECT_TRUE(Matrix4x4::Perspective(60, 1, 5, 5).isIdentity());
              EXPECT_TRUE(Matrix4x4::Ortho(1, 1, 0, 1, 0, 1).isIdentity());
              EXPECT_TRUE(Matrix4x4::Ortho(0, 1, 0, 1, 0, kNaN).isIdentity());
            }),
            5u);
}

// ---------------------------------------------------------------- Rect and Bounds

TEST(MathRect, ContainsIsHalfOpen) {
  const Rect r(10, 20, 30, 40);  // x in [10, 40), y in [20, 60)
  struct Case {
    Vector2 p;
    bool inside;
  };
  // Min edges belong to the rectangle and max edges do not, so of two rectangles side by side just
  // one holds a point on their shared edge.
  const Case cases[] = {
      {{10, 20}, true},       // min corner
      {{25, 40}, true},       // centre
      {{39.99f, 59.99f}, true},
      {{40, 30}, false},      // xMax edge
      {{25, 60}, false},      // yMax edge
      {{9.99f, 30}, false},
      {{25, 19.99f}, false},
      {{40, 60}, false},      // max corner
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << ", " << c.p.y;
    EXPECT_EQ(r.Contains(Vector3(c.p.x, c.p.y, -100)), c.inside) << "z is ignored";
  }
  EXPECT_FALSE(Rect(5, 5, 0, 10).Contains(Vector2(5, 6)));  // zero width holds nothing

  // A flipped rectangle only contains points when asked to allow it.
  const Rect flipped(40, 60, -30, -40);
  // This covers the same area as r, 10 to 40 by 20 to 60, but from the opposite corner with
  // negative sizes.
  EXPECT_FALSE(flipped.Contains(Vector3(25, 40, 0)));
  EXPECT_TRUE(flipped.Contains(Vector3(25, 40, 0), true));

  // The corner areas share one unit, from (39, 59) to (40, 60).
  EXPECT_TRUE(r.Overlaps(Rect(39, 59, 10, 10)));
  EXPECT_FALSE(r.Overlaps(Rect(40, 20, 10, 10)));  // touching edges only
  EXPECT_TRUE(r.Overlaps(Rect(15, 25, 1, 1)));     // inside
  EXPECT_FALSE(r.Overlaps(Rect(50, 70, -5, -5)));
  // With inverse sizes allowed this spans 35 to 50 by 55 to 70, so it shares 35 to 40 by 55 to 60
  // with r.
  EXPECT_TRUE(r.Overlaps(Rect(50, 70, -15, -15), true));
}

TEST(MathRect, PropertiesAndSetters) {
  Rect r = Rect::MinMaxRect(1, 2, 5, 8);
  EXPECT_TRUE(r == Rect(1, 2, 4, 6));
  EXPECT_TRUE(r.center() == Vector2(3, 5));
  EXPECT_TRUE(r.size() == Vector2(4, 6));
  EXPECT_TRUE(r.min() == Vector2(1, 2));
  EXPECT_TRUE(r.max() == Vector2(5, 8));
  r.SetXMin(0);  // keeps xMax
  // The width grows from 4 to 5 because the left edge moved from 1 to 0 while the right one stayed
  // at 5.
  EXPECT_EQ(r.width, 5.0f);
  EXPECT_EQ(r.xMax(), 5.0f);
  r.SetYMax(10);
  EXPECT_EQ(r.height, 8.0f);
  r.SetCenter(Vector2(0, 0));  // keeps the size
  // Half the size on each side of the new centre: 0 - 2.5 and 0 - 4.
  EXPECT_TRUE(r == Rect(-2.5f, -4, 5, 8));
  // The fractions run from the min corner: x is -2.5 + 1 * 5 = 2.5, and y is -4 + 0.5 * 8 = 0.
  EXPECT_TRUE(r.NormalizedToPoint(Vector2(1, 0.5f)) == Vector2(2.5f, 0));
  // Points outside are clamped, so x = 100 gives 1 and not 20.5.
  EXPECT_TRUE(r.PointToNormalized(Vector2(100, -4)) == Vector2(1, 0));
  EXPECT_TRUE(r != Rect(-2.5f, -4, 5, 8.0001f));  // exact comparison
}

TEST(MathBounds, IntersectRay) {
  const Bounds box(Vector3::zero, Vector3(2, 2, 2));  // [-1, 1] on every axis
  struct Case {
    const char* what;
    Vector3 origin, direction;
    bool hit;
    float distance;
  };
  // Distance is in world units whatever the length of the direction: the diagonal runs from -5 to
  // -1 on three axes, 4 * 1.732 = 6.928, the root of 48. Touching a face counts as a hit. A ray
  // starting inside enters at 0, even with no direction at all.
  const Case cases[] = {
      {"head on", {0, 0, -5}, {0, 0, 1}, true, 4},
      {"unnormalised direction", {0, 0, -5}, {0, 0, 10}, true, 4},
      {"from the other side", {5, 0, 0}, {-1, 0, 0}, true, 4},
      {"diagonal to a corner", {-5, -5, -5}, {1, 1, 1}, true, std::sqrt(48.0f)},
      {"grazing a face", {0, 1, -5}, {0, 0, 1}, true, 4},
      {"origin inside", {0.5f, 0, 0}, {0, 1, 0}, true, 0},
      {"origin on a face pointing out", {0, 0, 1}, {0, 0, 1}, true, 0},
      {"box behind", {0, 0, -5}, {0, 0, -1}, false, 0},
      {"parallel outside a slab", {0, 3, -5}, {0, 0, 1}, false, 0},
      {"passing beside", {-5, 0, -5}, {1, 0, 0.1f}, false, 0},
      {"just missing an edge", {0, 1.001f, -5}, {0, 0, 1}, false, 0},
      {"zero direction outside", {0, 0, -5}, {0, 0, 0}, false, 0},
      {"zero direction inside", {0, 0, 0}, {0, 0, 0}, true, 0},
      {"NaN direction", {0, 0, -5}, {kNaN, 0, 1}, false, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1, which no row expects, so the check shows that a miss writes 0.
    float distance = -1;
    EXPECT_EQ(box.IntersectRay(c.origin, c.direction, distance), c.hit) << c.what;
    EXPECT_NEAR(distance, c.distance, 1e-4f) << c.what;
    EXPECT_EQ(box.IntersectRay(c.origin, c.direction), c.hit) << c.what;
  }
  // An off-centre, flat box.
  Bounds flat(Vector3(10, 0, 0), Vector3(4, 0, 4));
  // The box spans x from 8 to 12 and z from -2 to 2, with no thickness in y. A ray through its
  // face must still hit, while x = 13 passes beside it.
  float d = 0;
  EXPECT_TRUE(flat.IntersectRay(Vector3(11, 5, 1), Vector3::down, d));
  EXPECT_NEAR(d, 5.0f, 1e-5f);
  EXPECT_FALSE(flat.IntersectRay(Vector3(13, 5, 1), Vector3::down, d));
}

TEST(MathBounds, GrowingAndTesting) {
  // The size is halved into extents around the centre, so y runs from 1 - 2 to 1 + 2.
  Bounds b(Vector3(1, 1, 1), Vector3(2, 4, 6));  // size, not extents
  EXPECT_TRUE(b.extents == Vector3(1, 2, 3));
  EXPECT_TRUE(b.min() == Vector3(0, -1, -2));
  EXPECT_TRUE(b.max() == Vector3(2, 3, 4));
  // Containment is inclusive on every face.
  EXPECT_TRUE(b.Contains(Vector3(0, -1, -2)));
  EXPECT_TRUE(b.Contains(Vector3(2, 3, 4)));
  EXPECT_FALSE(b.Contains(Vector3(2.001f, 0, 0)));

  // Only the max of x moves, from 2 to 5. Centre and extents both have to change for the other
  // faces to stay in place.
  b.Encapsulate(Vector3(5, 0, 0));
  EXPECT_TRUE(b.min() == Vector3(0, -1, -2));
  EXPECT_TRUE(b.max() == Vector3(5, 3, 4));
  // The added box runs from -11 to -9 in z, so the result also covers the empty space between the
  // two.
  b.Encapsulate(Bounds(Vector3(0, 0, -10), Vector3(2, 2, 2)));
  EXPECT_TRUE(b.min() == Vector3(-1, -1, -11));
  EXPECT_TRUE(b.max() == Vector3(5, 3, 4));
  b.Encapsulate(Vector3(1, 1, 1));  // already inside: no change
  EXPECT_TRUE(b.max() == Vector3(5, 3, 4));

  Bounds e(Vector3::zero, Vector3(2, 2, 2));
  // The growth is shared between opposite faces, so each moves out by 1.
  e.Expand(2);  // grows the size by 2
  EXPECT_TRUE(e.size() == Vector3(4, 4, 4));
  e.Expand(Vector3(0, 2, 0));
  EXPECT_TRUE(e.size() == Vector3(4, 6, 4));

  Bounds unit(Vector3::zero, Vector3(2, 2, 2));
  EXPECT_TRUE(unit.Intersects(Bounds(Vector3(2, 0, 0), Vector3(2, 2, 2))));  // touching
  EXPECT_FALSE(unit.Intersects(Bounds(Vector3(2.01f, 0, 0), Vector3(2, 2, 2))));
  EXPECT_TRUE(unit.Intersects(Bounds(Vector3::zero, Vector3(0.1f, 0.1f, 0.1f))));
  // Each axis is clamped by itself: 5 to 1, 0.5 stays, -3 to -1.
  EXPECT_TRUE(unit.ClosestPoint(Vector3(5, 0.5f, -3)) == Vector3(1, 0.5f, -1));
  EXPECT_TRUE(unit.ClosestPoint(Vector3(0.2f, 0.3f, 0.4f)) == Vector3(0.2f, 0.3f, 0.4f));
  // The nearest face is at x = 1, so the gap is 2 and its square 4.
  EXPECT_FLOAT_EQ(unit.SqrDistance(Vector3(3, 0, 0)), 4.0f);

  Bounds s;
  s.SetMinMax(Vector3(-1, 0, 2), Vector3(3, 2, 4));
  // The midpoint of each pair, for example (-1 + 3) / 2 = 1; the extents below are half of each
  // span.
  EXPECT_TRUE(s.center == Vector3(1, 1, 3));
  EXPECT_TRUE(s.extents == Vector3(2, 1, 1));
}

// ---------------------------------------------------------------- Color

TEST(MathColor, Color32ConversionsRoundAndClamp) {
  struct Case {
    Color in;
    Color32 out;
  };
  // Channels are scaled by 255 and rounded to the nearest: 0.25 gives 63.75, so 64, and 0.75 gives
  // 191.25, so 191. NaN becomes 0, and the infinities go to the ends.
  const Case cases[] = {
      {Color(0, 1, 0.2f, 1), Color32(0, 255, 51, 255)},
      {Color(0.5f, 0.25f, 0.75f, 0.998f), Color32(128, 64, 191, 254)},  // 127.5 -> 128 (even)
      {Color(1.5f, -0.2f, 100, -100), Color32(255, 0, 255, 0)},        // clamped
      {Color(kNaN, Mathf::Infinity, Mathf::NegativeInfinity, 0.999f), Color32(0, 255, 0, 255)},
  };
  for (const Case& c : cases) {
    Color32 got = c.in;
    EXPECT_EQ(got, c.out) << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
  }
  // Every byte survives the trip through Color.
  for (int v = 0; v < 256; ++v) {
    const auto b = static_cast<std::uint8_t>(v);
    Color c = Color32(b, b, b, b);
    EXPECT_FLOAT_EQ(c.r, v / 255.0f);
    Color32 back = c;
    // Dividing by 255 and rounding back must not drift, or colours would change a little on each
    // conversion.
    ASSERT_EQ(back, Color32(b, b, b, b)) << v;
  }
  Color fromBytes = Color32(255, 0, 51, 128);
  EXPECT_TRUE(Near4(fromBytes, Vector4(1, 0, 0.2f, 128 / 255.0f), 1e-6f));
  // Blending bytes truncates, unlike the conversion from Color: halfway to 255 is 127.5 and gives
  // 127, not 128.
  EXPECT_EQ(Color32::Lerp(Color32(0, 0, 0, 0), Color32(255, 100, 10, 255), 0.5f), Color32(127, 50, 5, 127));
  EXPECT_EQ(Color32::Lerp(Color32(0, 0, 0, 0), Color32(255, 100, 10, 255), 4.0f), Color32(255, 100, 10, 255));
  EXPECT_THROW(Color32()[4], std::out_of_range);
}

TEST(MathColor, HsvKnownValuesAndRoundTrip) {
  struct Case {
    Color rgb;
    float h, s, v;
  };
  // The last row worked through: the largest channel is green, 0.4, and the spread is 0.2. Hue is
  // (2 + (0.3 - 0.2) / 0.2) / 6 = 5/12, saturation 0.2 / 0.4. Greys have no hue and black has no
  // saturation; both read 0.
  const Case cases[] = {
      {Color::red, 0, 1, 1},
      {Color::green, 1.0f / 3, 1, 1},
      {Color::blue, 2.0f / 3, 1, 1},
      {Color::magenta, 5.0f / 6, 1, 1},
      {Color::white, 0, 0, 1},
      {Color::black, 0, 0, 0},
      {Color::gray, 0, 0, 0.5f},
      {Color(0.5f, 0.25f, 0.25f), 0, 0.5f, 0.5f},
      {Color(0.2f, 0.4f, 0.3f), 5.0f / 12, 0.5f, 0.4f},
  };
  for (const Case& c : cases) {
    // Starts at -1, so an output left unwritten, as might happen for grey or black, would fail.
    float h = -1, s = -1, v = -1;
    Color::RGBToHSV(c.rgb, h, s, v);
    EXPECT_NEAR(h, c.h, 1e-5f) << Str(Vector4(c.rgb));
    EXPECT_NEAR(s, c.s, 1e-5f) << Str(Vector4(c.rgb));
    EXPECT_NEAR(v, c.v, 1e-5f) << Str(Vector4(c.rgb));
    EXPECT_TRUE(Near4(Color::HSVToRGB(c.h, c.s, c.v), c.rgb, 1e-5f));
  }
  // Hue wraps; HDR values are kept unless clamping is asked for.
  EXPECT_TRUE(Near4(Color::HSVToRGB(1.0f, 1, 1), Color::red, 1e-5f));
  // -2/3 wraps to 1/3, which is green.
  EXPECT_TRUE(Near4(Color::HSVToRGB(-2.0f / 3, 1, 1), Color::green, 1e-5f));
  // Just below a full turn, rounding must not push the hue into a colour sector that does not
  // exist.
  EXPECT_TRUE(Near4(Color::HSVToRGB(0.9999999f, 1, 1), Color::red, 1e-5f));
  EXPECT_TRUE(Near4(Color::HSVToRGB(0, 0, 2), Color(2, 2, 2), 1e-6f));
  // The last argument keeps values above 1 when true, the default; false limits them to 1.
  EXPECT_TRUE(Near4(Color::HSVToRGB(0, 0, 2, false), Color::white, 1e-6f));
  EXPECT_EQ(Color::HSVToRGB(kNaN, 1, 1).a, 1.0f);  // garbage in, no crash

  // Steps of a tenth give 1331 colours, including the greys and the ties where two channels share
  // the maximum.
  for (int r = 0; r <= 10; ++r) {
    for (int g = 0; g <= 10; ++g) {
      for (int b = 0; b <= 10; ++b) {
        Color c(r / 10.0f, g / 10.0f, b / 10.0f);
        float h, s, v;
        Color::RGBToHSV(c, h, s, v);
        // Hue 1 is the same red as hue 0, so only 0 may be reported.
        ASSERT_TRUE(h >= 0 && h < 1) << h;
        ASSERT_TRUE(Near4(Color::HSVToRGB(h, s, v), c, 1e-5f)) << r << " " << g << " " << b;
      }
    }
  }
}

TEST(MathColor, ConstructionBlendingAndConstants) {
  EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.0f);  // opaque by default
  // A default colour is fully transparent, unlike one built from three channels.
  EXPECT_EQ(Color().a, 0.0f);
  EXPECT_TRUE(Color::Lerp(Color::black, Color::white, 2.0f) == Color::white);
  EXPECT_TRUE(Color::Lerp(Color::clear, Color::white, 0.5f) == Color(0.5f, 0.5f, 0.5f, 0.5f));
  // Going twice the way from 0 to 0.5 reaches 1, while alpha is 1 at both ends and stays there.
  EXPECT_TRUE(Color::LerpUnclamped(Color::black, Color::gray, 2.0f) == Color::white);
  EXPECT_TRUE(Color::red * Color::gray == Color(0.5f, 0, 0, 1));
  // Arithmetic does not clamp and includes alpha, so adding two opaque colours gives an alpha of
  // 2.
  EXPECT_TRUE(Color::red + Color::green == Color(1, 1, 0, 2));
  EXPECT_FLOAT_EQ(Color::white.grayscale(), 1.0f);
  // Green's own weight in the brightness sum; the plain average of the channels would give a
  // third.
  EXPECT_FLOAT_EQ(Color::green.grayscale(), 0.587f);
  // The named yellow is a softened one, not pure red plus green, which would be (255, 255, 0).
  EXPECT_EQ(Color32(Color::yellow), Color32(255, 235, 4, 255));
  EXPECT_TRUE(Color::grey == Color::gray);
  EXPECT_TRUE(Color(0.3f, 0.6f, 0.9f, 0.4f).linear().gamma() == Color(0.3f, 0.6f, 0.9f, 0.4f));
  // Alpha is coverage, not light, so the colour space conversion leaves it alone.
  EXPECT_EQ(Color(0.3f, 0.6f, 0.9f, 0.4f).linear().a, 0.4f);
  Vector4 asVector = Color(1, 2, 3, 4);
  EXPECT_EQ(asVector.w, 4.0f);
  EXPECT_THROW(Color()[-1], std::out_of_range);
}

}  // namespace

TEST(AnimationCurve, HoldsItsEndsAndInterpolatesBetweenKeys) {
  AnimationCurve curve;
  // A curve without keys answers 0, so callers need not check for it.
  EXPECT_EQ(curve.Evaluate(0.3f), 0.f);
  // The fields of a key are time, value, incoming tangent and outgoing tangent. A single key holds
  // its value at all times.
  curve.keys = {{0.f, 1.f, 0.f, 0.f}};
  EXPECT_EQ(curve.Evaluate(5.f), 1.f);
  curve.keys = {{0.f, 0.f, 0.f, 0.f}, {2.f, 4.f, 0.f, 0.f}};
  struct Point {
    float time, value;
  };
  // Outside the keys the end values hold. With flat tangents the curve is symmetric, so halfway in
  // time is halfway in value: 2.
  for (const Point& p : {Point{-1.f, 0.f}, Point{0.f, 0.f}, Point{1.f, 2.f}, Point{2.f, 4.f}, Point{3.f, 4.f}})
    EXPECT_FLOAT_EQ(curve.Evaluate(p.time), p.value) << p.time;
  // Value 0 to 2 over one second is a slope of 2, and the tangents facing each other are 2 as
  // well, so the curve does not bend: 0.25 * 2 = 0.5.
  curve.keys = {{0.f, 0.f, 0.f, 2.f}, {1.f, 2.f, 2.f, 0.f}};  // a straight line through its tangents
  EXPECT_FLOAT_EQ(curve.Evaluate(0.25f), 0.5f);
  // An infinite tangent is a step: the earlier key holds until the next.
  curve.keys = {{0.f, 1.f, 0.f, std::numeric_limits<float>::infinity()}, {1.f, 3.f, 0.f, 0.f}};
  EXPECT_EQ(curve.Evaluate(0.99f), 1.f);
  // At its own time the later key already counts, so the step happens exactly at 1.
  EXPECT_EQ(curve.Evaluate(1.f), 3.f);
}

TEST(AnimationCurve, LinearIsAStraightLineAndFlatOutside) {
  const AnimationCurve line = AnimationCurve::Linear(0.f, 0.f, 1.f, 1.f);
  // Sampled between the ends as well, where wrong tangents would bend the curve although both ends
  // still fit.
  for (float t : {0.f, 0.1f, 0.5f, 0.75f, 1.f}) EXPECT_NEAR(line.Evaluate(t), t, 1e-6f) << t;
  EXPECT_EQ(line.Evaluate(2.f), 1.f);
  EXPECT_EQ(line.Evaluate(-1.f), 0.f);
  // A line of no length is a single value, never a division by zero.
  const AnimationCurve point = AnimationCurve::Linear(1.f, 5.f, 1.f, 5.f);
  EXPECT_EQ(point.Evaluate(1.f), 5.f);
  // Both ends share one time, so the slope would be 0 / 0. A time before the line must still give
  // a number.
  EXPECT_FALSE(std::isnan(point.Evaluate(0.5f)));
}
