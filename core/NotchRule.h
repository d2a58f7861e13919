#pragma once
// The one rule that tells a long, notched phone screen and how far content
// is pulled in from its two short edges. Ratios are long side over short
// side in single precision, as the thresholds are single-precision values.
#include "engine/math/Rect.h"

namespace TAMSEL {

struct NotchRule {
  // 329 / 180 in single precision: the anchors' and SafeAreaVui's threshold.
  static constexpr float kAnchorRatio = 1.8277777f;
  // The safe-area component's threshold, and so the screen type's.
  static constexpr float kNotchRatio = 1.9f;
  // 43 / 30 in single precision: below it a screen is a tablet's.
  static constexpr float kPadRatio = 1.4333334f;
  // Pixels kept free at each short edge of a long screen.
  static constexpr float kInset = 100.f;

  // Long side over short side; 0 when either side is not positive.
  static float AspectRatio(int width, int height);
  static bool IsLong(int width, int height, float threshold) { return AspectRatio(width, height) > threshold; }
  // The inset of a long screen applied to a safe area: x and width in
  // landscape (width > height), y and height otherwise. The 100 is set,
  // not added to what the area had.
  static engine::Rect Inset(engine::Rect safeArea, int width, int height);
  // The screen's safe area, inset when the screen is long for threshold.
  static engine::Rect SafeRect(float threshold);
  // Without conform on an axis the rectangle spans the whole screen there.
  static engine::Rect Conform(engine::Rect r, bool conformX, bool conformY, int width, int height);
};

}  // namespace TAMSEL
