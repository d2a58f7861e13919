/*
 * Offers helpers for date text, random numbers, MD5 and dp conversion that keep no state, and a
 * click limiter whose map of last accepted times is emptied on every world reset.
 */
#include "shell/ZNSmallUtils.h"

#include <chrono>

#include "core/CryptUtils.h"
#include "core/Extensions.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

using engine::Vector2;
using engine::Vector3;

namespace {

// Initialising this constant is what registers the hook; its value is not read.
const bool g_resetHooked = [] {
  engine::World::hooks().reset.Add([] { ZNSmallUtils::ResetLocalUtils(); });
  return true;
}();

}  // namespace

// ---------------------------------------------------------- small utilities

std::string ZNSmallUtils::GetSystemYMDHMS() {
  return TollbrookMain::Extensions::GetTamselDateString(std::chrono::system_clock::now());
}

std::string ZNSmallUtils::GetSystemYMD() {
  const std::string full = GetSystemYMDHMS();
  // Cuts the six digits of hour, minute and second, leaving the eight of the date.
  return full.substr(0, full.size() - 6);
}

int ZNSmallUtils::RandomInt(int count) { return engine::Random::Range(0, count); }

bool ZNSmallUtils::CanClick(const std::string& key, float t) {
  const double now = engine::Time::realtimeSinceStartup();
  auto it = s_canClickLastTimeMap.find(key);
  // A refused click is not recorded, so tapping on does not prolong the wait. With t = 0.5 and a
  // click accepted at 10.0, 10.4 is refused and 10.6 accepted.
  if (it != s_canClickLastTimeMap.end() && !(now - it->second > t)) return false;
  s_canClickLastTimeMap[key] = now;
  return true;
}

std::string ZNSmallUtils::Md5(const std::string& input) {
  return TAMSEL::CryptUtils::Md5(input, TAMSEL::Encoding::ASCII);
}

namespace {
// dpi / 160, or 1 while the screen reports no density.
float DpScale() {
  const float dpi = engine::Screen::dpi();
  // At 320 dpi the factor is 2, so 10 dp become 20 pixels. The fallback of 1 also keeps Pixel2Dp
  // from dividing by zero.
  return dpi == 0.f ? 1.f : dpi / 160.f;
}
}  // namespace

float ZNSmallUtils::Dp2Pixel(float dp) { return dp * DpScale(); }
Vector2 ZNSmallUtils::Dp2Pixel(const Vector2& dp) { return dp * DpScale(); }
Vector3 ZNSmallUtils::Dp2Pixel(const Vector3& dp) { return dp * DpScale(); }
float ZNSmallUtils::Pixel2Dp(float pixel) { return pixel / DpScale(); }
Vector2 ZNSmallUtils::Pixel2Dp(const Vector2& pixel) { return pixel / DpScale(); }
Vector3 ZNSmallUtils::Pixel2Dp(const Vector3& pixel) { return pixel / DpScale(); }
void ZNSmallUtils::ResetLocalUtils() { s_canClickLastTimeMap.clear(); }
