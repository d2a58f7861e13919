#pragma once
// Scalar float helpers with the behaviour game scripts rely on: angles in
// degrees, Lerp clamping t, Sign(0) == 1, Round halves to even.
#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace engine {

struct Mathf {
  static constexpr float PI = 3.14159265358979323846f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  // The smallest positive float. Not a tolerance: compare with Approximately.
  static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
  static constexpr float Infinity = std::numeric_limits<float>::infinity();
  static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

  static constexpr float Clamp(float value, float min, float max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
  }
  static constexpr int Clamp(int value, int min, int max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
  }
  static constexpr float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

  static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  // Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
  static constexpr float InverseLerp(float a, float b, float value) {
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
  }

  static constexpr float Abs(float f) { return f < 0.0f ? -f : f; }
  // INT_MIN has no positive counterpart; it saturates to INT_MAX.
  static constexpr int Abs(int v) { return v >= 0 ? v : (v == INT_MIN ? INT_MAX : -v); }
  static constexpr float Min(float a, float b) { return a < b ? a : b; }
  static constexpr float Max(float a, float b) { return a > b ? a : b; }
  static constexpr int Min(int a, int b) { return a < b ? a : b; }
  static constexpr int Max(int a, int b) { return a > b ? a : b; }
  // An empty list gives 0.
  static constexpr float Min(std::initializer_list<float> values) {
    if (values.size() == 0) return 0.0f;
    float m = *values.begin();
    for (float v : values) m = Min(m, v);
    return m;
  }
  static constexpr float Max(std::initializer_list<float> values) {
    if (values.size() == 0) return 0.0f;
    float m = *values.begin();
    for (float v : values) m = Max(m, v);
    return m;
  }
  static constexpr float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

  static float Sqrt(float f) { return std::sqrt(f); }
  static float Pow(float f, float p) { return std::pow(f, p); }
  static float Exp(float f) { return std::exp(f); }
  static float Log(float f) { return std::log(f); }
  static float Log(float f, float base) { return std::log(f) / std::log(base); }
  static float Log10(float f) { return std::log10(f); }
  static float Sin(float f) { return std::sin(f); }
  static float Cos(float f) { return std::cos(f); }
  static float Tan(float f) { return std::tan(f); }
  static float Asin(float f) { return std::asin(f); }
  static float Acos(float f) { return std::acos(f); }
  static float Atan(float f) { return std::atan(f); }
  static float Atan2(float y, float x) { return std::atan2(y, x); }
  static float Floor(float f) { return std::floor(f); }
  static float Ceil(float f) { return std::ceil(f); }
  // Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
  static float Round(float f) { return std::nearbyint(f); }
  // Integer results saturate at the int range; NaN gives 0.
  static int RoundToInt(float f) { return ToInt(std::nearbyint(f)); }
  static int FloorToInt(float f) { return ToInt(std::floor(f)); }
  static int CeilToInt(float f) { return ToInt(std::ceil(f)); }

  static bool Approximately(float a, float b) {
    return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
  }

  static constexpr float MoveTowards(float current, float target, float maxDelta) {
    if (Abs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
  }

  // Wraps t into [0, length]. A length that is not positive gives 0.
  static float Repeat(float t, float length) {
    if (!(length > 0.0f)) return 0.0f;
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
  }
  // Bounces t between 0 and length.
  static float PingPong(float t, float length) {
    if (!(length > 0.0f)) return 0.0f;
    t = Repeat(t, length * 2.0f);
    return length - Abs(t - length);
  }

  // Shortest signed difference between two angles, in (-180, 180].
  static float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
  }
  static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
  static float MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
  }

  // Hermite ease between from and to; t is clamped.
  static constexpr float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
  }

  // Critically damped spring towards target (Game Programming Gems 4, 1.10).
  // There is no global clock here, so the step is passed in; a step that is
  // not positive leaves current and velocity unchanged.
  static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                          float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // Never overshoot the original target.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
      output = originalTarget;
      currentVelocity = 0.0f;
    }
    return output;
  }
  static float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                               float maxSpeed, float deltaTime) {
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
  }

  // Smooth 2D gradient noise in [0, 1], 0.5 on every whole-number point, the
  // same for the same input. It repeats every 256 units; a non-finite input gives 0.5.
  static float PerlinNoise(float x, float y);

  static constexpr bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }
  // Smallest power of two >= value; 0 for values below 1, saturating at 2^30.
  static constexpr int NextPowerOfTwo(int value) {
    if (value <= 0) return 0;
    int p = 1;
    while (p < value && p < (1 << 30)) p <<= 1;
    return p;
  }
  // Nearest power of two (the larger on a tie); 0 for values below 1.
  static constexpr int ClosestPowerOfTwo(int value) {
    if (value <= 0) return 0;
    int next = NextPowerOfTwo(value);
    int prev = next >> 1;
    if (next == (1 << 30) && value > next) return next;
    return (prev > 0 && value - prev < next - value) ? prev : next;
  }

  // sRGB transfer curve, applied beyond 1 as well so HDR values keep their order.
  static float GammaToLinearSpace(float value) {
    if (value <= 0.04045f) return value / 12.92f;
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
  }
  static float LinearToGammaSpace(float value) {
    if (value <= 0.0031308f) return value * 12.92f;
    return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
  }

 private:
  // Float to int without the undefined behaviour of an out-of-range cast.
  static constexpr int ToInt(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return INT_MAX;
    if (f < -2147483648.0f) return INT_MIN;
    return static_cast<int>(f);
  }
};

}  // namespace engine
