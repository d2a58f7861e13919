/*
 * Maps the elapsed share of a tween to its progress, and converts curve identifiers to and from
 * names. Time is clamped to 0..1 before a curve is chosen, while the result may leave that range
 * for back and elastic curves. `overshoot` and `period` change meaning with the family: amplitude
 * and wavelength for elastic, pull-back strength for back, blink count and fading for flash. There
 * is no mutable state, so results depend only on the arguments.
 */
#include "engine/tween/Ease.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Four parabolas that meet at 1. As n is d squared, the first reaches 1 at t = 1/d; the following
// ones dip to 0.75, 0.9375 and 0.984375 before returning to 1, the last at t = 1.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.f / d) return n * t * t;
  if (t < 2.f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The ends are returned exactly, because the decaying sine has not fully died out there.
float Elastic(float t, float amplitude, float period, bool in) {
  if (t <= 0.f) return 0.f;
  if (t >= 1.f) return 1.f;
  // asin needs an argument of at most 1, so smaller amplitudes are raised to 1.
  const float a = std::max(1.f, amplitude);
  // This phase shift makes the outgoing curve start at 0: at t = 0 the sine equals -1/a, and a *
  // (-1/a) + 1 = 0. With amplitude 1 it is a quarter period.
  const float s = period / (2.f * kPi) * std::asin(1.f / a);
  if (in) {
    t -= 1.f;
    return -(a * std::pow(2.f, 10.f * t) * std::sin((t - s) * (2.f * kPi) / period));
  }
  return a * std::pow(2.f, -10.f * t) * std::sin((t - s) * (2.f * kPi) / period) + 1.f;
}

// Blinks: the value goes to 1 and back `steps` times; the last half-blink ends at 1.
float Flash(float t, float overshoot, float period, int form) {
  const int steps = std::max(1, static_cast<int>(std::lround(overshoot)));
  const float stepLength = 1.f / steps;
  // At t = 1 the division yields `steps`, one past the last index, hence the min.
  const int step = std::min(steps - 1, static_cast<int>(t / stepLength));
  float local = (t - step * stepLength) / stepLength;
  // Odd steps run backwards, so the value swings up and down without jumps.
  if (step % 2 == 1) local = 1.f - local;
  float base = local;
  if (form == 1) base = local * local;
  if (form == 2) base = 1.f - (1.f - local) * (1.f - local);
  if (form == 3) base = local < 0.5f ? 2.f * local * local : 1.f - 2.f * (1.f - local) * (1.f - local);
  // A period away from 0 fades the blinks towards the end value as time passes.
  const float fade = period == 0.f ? 1.f : std::pow(1.f - t, std::fabs(period));
  // An odd count finishes on the way up, at 1; an even count finishes on the way down, at 0.
  const float end = steps % 2 == 1 ? 1.f : 0.f;
  // Fading shrinks the distance to the end value, except in the last step, which must arrive in
  // full. With 3 steps, period 1 and t = 0.5 the plain value 0.5 becomes 1 - 0.5 * 0.5 = 0.75.
  return end + (base - end) * (step == steps - 1 ? 1.f : fade);
}

// The position in this table is the enum's numeric value, so both must keep the same order. The
// closing nullptr stops the search in EaseFromName.
constexpr std::array<const char*, 37> kNames = {
    "Unset",     "Linear",     "InSine",      "OutSine",    "InOutSine",   "InQuad",     "OutQuad",
    "InOutQuad", "InCubic",    "OutCubic",    "InOutCubic", "InQuart",     "OutQuart",   "InOutQuart",
    "InQuint",   "OutQuint",   "InOutQuint",  "InExpo",     "OutExpo",     "InOutExpo",  "InCirc",
    "OutCirc",   "InOutCirc",  "InElastic",   "OutElastic", "InOutElastic", "InBack",    "OutBack",
    "InOutBack", "InBounce",   "OutBounce",   "InOutBounce", "Flash",      "InFlash",    "OutFlash",
    "InOutFlash", nullptr};

}  // namespace

float EvaluateEase(Ease ease, float t, float overshoot, float period) {
  if (!(t > 0.f)) t = 0.f;  // NaN too
  if (t > 1.f) t = 1.f;
  const float s = overshoot;
  switch (ease) {
    case Ease::Unset:
    case Ease::OutQuad: return -t * (t - 2.f);
    case Ease::Linear: return t;
    case Ease::InSine: return 1.f - std::cos(t * kPi / 2.f);
    case Ease::OutSine: return std::sin(t * kPi / 2.f);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.f);
    case Ease::InQuad: return t * t;
    case Ease::InOutQuad: return t < 0.5f ? 2.f * t * t : 1.f - 2.f * (1.f - t) * (1.f - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { const float u = t - 1.f; return u * u * u + 1.f; }
    case Ease::InOutCubic: return t < 0.5f ? 4.f * t * t * t : 1.f - 4.f * (1.f - t) * (1.f - t) * (1.f - t);
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: { const float u = 1.f - t; return 1.f - u * u * u * u; }
    case Ease::InOutQuart: { const float u = 1.f - t; return t < 0.5f ? 8.f * t * t * t * t : 1.f - 8.f * u * u * u * u; }
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: { const float u = 1.f - t; return 1.f - u * u * u * u * u; }
    case Ease::InOutQuint: { const float u = 1.f - t; return t < 0.5f ? 16.f * t * t * t * t * t : 1.f - 16.f * u * u * u * u * u; }
    // Zero is special-cased because the power would give 2^-10, about 0.001, and the tween would
    // start with a small jump.
    case Ease::InExpo: return t == 0.f ? 0.f : std::pow(2.f, 10.f * (t - 1.f));
    case Ease::OutExpo: return t == 1.f ? 1.f : 1.f - std::pow(2.f, -10.f * t);
    case Ease::InOutExpo:
      if (t == 0.f || t == 1.f) return t;
      return t < 0.5f ? 0.5f * std::pow(2.f, 20.f * t - 10.f) : 1.f - 0.5f * std::pow(2.f, -20.f * t + 10.f);
    case Ease::InCirc: return 1.f - std::sqrt(1.f - t * t);
    case Ease::OutCirc: { const float u = t - 1.f; return std::sqrt(1.f - u * u); }
    case Ease::InOutCirc:
      return t < 0.5f ? 0.5f * (1.f - std::sqrt(1.f - 4.f * t * t))
                      : 0.5f * (std::sqrt(1.f - (2.f * t - 2.f) * (2.f * t - 2.f)) + 1.f);
    // A period of 0 stands for the default wavelength.
    case Ease::InElastic: return Elastic(t, overshoot, period == 0.f ? 0.3f : period, true);
    case Ease::OutElastic: return Elastic(t, overshoot, period == 0.f ? 0.3f : period, false);
    case Ease::InOutElastic: {
      const float p = period == 0.f ? 0.45f : period;
      return t < 0.5f ? 0.5f * Elastic(2.f * t, overshoot, p, true)
                      : 0.5f + 0.5f * Elastic(2.f * t - 1.f, overshoot, p, false);
    }
    // With s = 0 this is a plain cubic; a positive s dips below 0 until t = s / (s + 1). For s = 1
    // and t = 0.25 the value is -0.03125.
    case Ease::InBack: return t * t * ((s + 1.f) * t - s);
    case Ease::OutBack: { const float u = t - 1.f; return u * u * ((s + 1.f) * u + s) + 1.f; }
    case Ease::InOutBack: {
      const float k = s * 1.525f;
      if (t < 0.5f) { const float u = 2.f * t; return 0.5f * (u * u * ((k + 1.f) * u - k)); }
      const float u = 2.f * t - 2.f;
      return 0.5f * (u * u * ((k + 1.f) * u + k) + 2.f);
    }
    // An "in" curve is the "out" curve with time and value both mirrored.
    case Ease::InBounce: return 1.f - OutBounce(1.f - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? 0.5f * (1.f - OutBounce(1.f - 2.f * t)) : 0.5f * OutBounce(2.f * t - 1.f) + 0.5f;
    case Ease::Flash: return Flash(t, overshoot, period, 0);
    case Ease::InFlash: return Flash(t, overshoot, period, 1);
    case Ease::OutFlash: return Flash(t, overshoot, period, 2);
    case Ease::InOutFlash: return Flash(t, overshoot, period, 3);
  }
  // Reached only for a value outside the enumerators, which then behaves as linear.
  return t;
}

// The match is exact and case-sensitive, and "Unset" is accepted as a name.
std::optional<Ease> EaseFromName(std::string_view name) {
  for (std::size_t i = 0; kNames[i]; ++i)
    if (name == kNames[i]) return static_cast<Ease>(i);
  return std::nullopt;
}

const char* EaseName(Ease ease) {
  const auto i = static_cast<std::size_t>(ease);
  // The + 1 keeps the closing nullptr from being returned as a name.
  return i + 1 < kNames.size() ? kNames[i] : "Unset";
}

}  // namespace engine
