/*
 * Holds the screen settings in one struct that the setters write and the getters read back;
 * nothing here touches a real display.
 */
#include "engine/core/Screen.h"

#include <algorithm>
#include <optional>

namespace engine {
namespace {
struct State {
  int width = 1334;
  int height = 750;
  float dpi = 326.f;
  std::optional<Rect> safeArea;
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
  bool sleepNever = false;
};
State g;
}  // namespace

int Screen::width() { return g.width; }
int Screen::height() { return g.height; }
float Screen::dpi() { return g.dpi; }
Rect Screen::safeArea() {
  // Worked out on each call, so an unset area follows SetResolution; the defaults give 0, 0, 1334,
  // 750.
  return g.safeArea ? *g.safeArea : Rect(0.f, 0.f, static_cast<float>(g.width), static_cast<float>(g.height));
}
ScreenOrientation Screen::orientation() { return g.orientation; }
bool Screen::sleepNever() { return g.sleepNever; }
void Screen::SetResolution(int w, int h) {
  // At least one pixel each way: 0 by -5 becomes 1 by 1.
  g.width = std::max(1, w);
  g.height = std::max(1, h);
}
void Screen::SetDpi(float dpi) { g.dpi = dpi; }
void Screen::SetSafeArea(const Rect& area) { g.safeArea = area; }
void Screen::ClearSafeArea() { g.safeArea.reset(); }
void Screen::set_orientation(ScreenOrientation o) { g.orientation = o; }
void Screen::set_sleepNever(bool v) { g.sleepNever = v; }
void Screen::Reset() { g = State{}; }

}  // namespace engine
