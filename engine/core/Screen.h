#pragma once
// Screen size, density and safe area. The player sets them; tests change them.
#include "engine/math/Rect.h"

namespace engine {

enum class ScreenOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5 };

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  // The safe area in pixels (bottom-left origin); the whole screen unless set.
  static Rect safeArea();
  static ScreenOrientation orientation();
  static bool sleepNever();

  static void SetResolution(int width, int height);
  static void SetDpi(float dpi);
  static void SetSafeArea(const Rect& area);
  static void ClearSafeArea();
  static void set_orientation(ScreenOrientation o);
  static void set_sleepNever(bool v);
  static void Reset();
};

}  // namespace engine
