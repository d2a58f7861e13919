/*
 * Works out aspect ratios and usable screen rectangles in pixels. SafeRect passes the engine's
 * safe area through Inset only on long screens; Conform is a separate step, which drops the inset
 * again on an axis that is switched off.
 */
#include "core/NotchRule.h"

#include <algorithm>

#include "engine/core/Screen.h"

namespace TAMSEL {

float NotchRule::AspectRatio(int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float shortSide = std::min(w, h);
  // 2340 x 1080 gives about 2.17 in either orientation.
  return shortSide > 0.f ? std::max(w, h) / shortSide : 0.f;
}

engine::Rect NotchRule::Inset(engine::Rect r, int width, int height) {
  if (width > height) {
    r.x = kInset;
    // A full width of 2340 becomes x = 100, width = 2140.
    r.width -= 2.f * kInset;
  } else {
    r.y = kInset;
    r.height -= 2.f * kInset;
  }
  return r;
}

engine::Rect NotchRule::SafeRect(float threshold) {
  const int w = engine::Screen::width(), h = engine::Screen::height();
  const engine::Rect r = engine::Screen::safeArea();
  return IsLong(w, h, threshold) ? Inset(r, w, h) : r;
}

engine::Rect NotchRule::Conform(engine::Rect r, bool conformX, bool conformY, int width, int height) {
  if (!conformX) {
    r.x = 0.f;
    r.width = static_cast<float>(width);
  }
  if (!conformY) {
    r.y = 0.f;
    r.height = static_cast<float>(height);
  }
  return r;
}

}  // namespace TAMSEL
