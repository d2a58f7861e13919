#pragma once
// Colors: Color holds float channels (usually [0, 1], HDR may exceed 1),
// Color32 holds bytes. Converting to Color32 clamps to [0, 1] and rounds.
#include <cstdint>
#include <stdexcept>

#include "engine/math/Mathf.h"
#include "engine/math/Vector4.h"

namespace engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  // Opaque when no alpha is given.
  constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_), a(1.0f) {}
  // Shaders see colours as vectors; both directions convert implicitly.
  constexpr Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  constexpr operator Vector4() const { return {r, g, b, a}; }

  static const Color white, black, red, green, blue, clear, yellow, cyan, magenta, gray, grey;

  // Index 0..3 is r, g, b, a; anything else throws std::out_of_range.
  constexpr float& operator[](int i) {
    switch (i) {
      case 0: return r;
      case 1: return g;
      case 2: return b;
      case 3: return a;
      default: throw std::out_of_range("Color index out of range");
    }
  }
  constexpr float operator[](int i) const {
    switch (i) {
      case 0: return r;
      case 1: return g;
      case 2: return b;
      case 3: return a;
      default: throw std::out_of_range("Color index out of range");
    }
  }

  friend constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
  friend constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
  friend constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
  friend constexpr Color operator*(Color x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
  friend constexpr Color operator*(float d, Color x) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
  friend constexpr Color operator/(Color x, float d) { return {x.r / d, x.g / d, x.b / d, x.a / d}; }
  constexpr Color& operator+=(Color o) { return *this = *this + o; }
  constexpr Color& operator-=(Color o) { return *this = *this - o; }
  constexpr Color& operator*=(Color o) { return *this = *this * o; }
  constexpr Color& operator*=(float d) { return *this = *this * d; }
  constexpr Color& operator/=(float d) { return *this = *this / d; }
  // Approximate, as for Vector4.
  friend constexpr bool operator==(Color x, Color y) { return Vector4(x) == Vector4(y); }
  friend constexpr bool operator!=(Color x, Color y) { return !(x == y); }

  // Blends every channel, alpha included; t is clamped.
  static constexpr Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
  static constexpr Color LerpUnclamped(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }

  // Perceived brightness (Rec. 601 weights).
  constexpr float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  constexpr float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }
  // sRGB <-> linear on r, g, b; alpha is left as is.
  Color linear() const {
    return {Mathf::GammaToLinearSpace(r), Mathf::GammaToLinearSpace(g), Mathf::GammaToLinearSpace(b), a};
  }
  Color gamma() const {
    return {Mathf::LinearToGammaSpace(r), Mathf::LinearToGammaSpace(g), Mathf::LinearToGammaSpace(b), a};
  }

  // H, S, V in [0, 1] (H wraps); alpha is 1. Without hdr the result is
  // clamped to [0, 1], which only matters for V above 1.
  static Color HSVToRGB(float H, float S, float V, bool hdr = true) {
    Color c(V, V, V, 1.0f);
    if (S != 0.0f) {
      float h6 = (H - std::floor(H)) * 6.0f;
      int sector = Mathf::Clamp(Mathf::FloorToInt(h6), 0, 5);  // h6 can round up to 6
      float f = h6 - static_cast<float>(sector);
      float p = V * (1.0f - S);
      float q = V * (1.0f - S * f);
      float t = V * (1.0f - S * (1.0f - f));
      switch (sector) {
        case 0: c = {V, t, p, 1.0f}; break;
        case 1: c = {q, V, p, 1.0f}; break;
        case 2: c = {p, V, t, 1.0f}; break;
        case 3: c = {p, q, V, 1.0f}; break;
        case 4: c = {t, p, V, 1.0f}; break;
        default: c = {V, p, q, 1.0f}; break;
      }
    }
    if (!hdr) {
      c.r = Mathf::Clamp01(c.r);
      c.g = Mathf::Clamp01(c.g);
      c.b = Mathf::Clamp01(c.b);
    }
    return c;
  }
  // H in [0, 1), S in [0, 1], V is the largest channel; alpha is ignored.
  // Greys have H = 0 and S = 0.
  static void RGBToHSV(Color rgb, float& H, float& S, float& V) {
    float mx = rgb.maxColorComponent();
    float mn = Mathf::Min(Mathf::Min(rgb.r, rgb.g), rgb.b);
    float delta = mx - mn;
    V = mx;
    S = mx > 0.0f ? delta / mx : 0.0f;
    if (!(delta > 0.0f)) {
      H = 0.0f;
      return;
    }
    float h;
    if (mx == rgb.r) {
      h = (rgb.g - rgb.b) / delta;
      if (h < 0.0f) h += 6.0f;
    } else if (mx == rgb.g) {
      h = 2.0f + (rgb.b - rgb.r) / delta;
    } else {
      h = 4.0f + (rgb.r - rgb.g) / delta;
    }
    H = h / 6.0f;
    if (H >= 1.0f) H = 0.0f;
  }
};

inline constexpr Color Color::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::clear{0.0f, 0.0f, 0.0f, 0.0f};
// Not pure yellow: the warmer (255, 235, 4) scripts are used to.
inline constexpr Color Color::yellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};
inline constexpr Color Color::cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1.0f};

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
      : r(r_), g(g_), b(b_), a(a_) {}
  // Each channel is clamped to [0, 1], scaled to 255 and rounded (halves to
  // even); NaN becomes 0.
  Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}
  constexpr operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

  // Index 0..3 is r, g, b, a; anything else throws std::out_of_range.
  constexpr std::uint8_t& operator[](int i) {
    switch (i) {
      case 0: return r;
      case 1: return g;
      case 2: return b;
      case 3: return a;
      default: throw std::out_of_range("Color32 index out of range");
    }
  }
  constexpr std::uint8_t operator[](int i) const {
    switch (i) {
      case 0: return r;
      case 1: return g;
      case 2: return b;
      case 3: return a;
      default: throw std::out_of_range("Color32 index out of range");
    }
  }

  // Per channel, truncated; t is clamped.
  static constexpr Color32 Lerp(Color32 x, Color32 y, float t) {
    t = Mathf::Clamp01(t);
    return {Mix(x.r, y.r, t), Mix(x.g, y.g, t), Mix(x.b, y.b, t), Mix(x.a, y.a, t)};
  }

  friend constexpr bool operator==(Color32 x, Color32 y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  }
  friend constexpr bool operator!=(Color32 x, Color32 y) { return !(x == y); }

 private:
  static std::uint8_t ToByte(float f) {
    return static_cast<std::uint8_t>(Mathf::Clamp(Mathf::RoundToInt(Mathf::Clamp01(f) * 255.0f), 0, 255));
  }
  static constexpr std::uint8_t Mix(std::uint8_t from, std::uint8_t to, float t) {
    return static_cast<std::uint8_t>(static_cast<float>(from) + (static_cast<float>(to) - from) * t);
  }
};

}  // namespace engine
