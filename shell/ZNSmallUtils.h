#pragma once
// ZNUtils' small helpers: date texts, random numbers, the click-rate limit,
// MD5 and density-independent pixels. All members are static; callers and
// scripts use them as ZNUtils::X.
#include <map>
#include <string>

#include "engine/math/Math.h"

class ZNSmallUtils {
 public:
  // Real time (seconds since start-up) of the last accepted click per key.
  static inline std::map<std::string, double> s_canClickLastTimeMap;

  // Local time as "yyyyMMddHHmmss" and "yyyyMMdd".
  static std::string GetSystemYMDHMS();
  static std::string GetSystemYMD();
  // 0 .. count - 1 (0 for count <= 0).
  static int RandomInt(int count);
  // True (and the time recorded) when the key has no record or more than t
  // seconds of real time have passed since its last accepted click.
  static bool CanClick(const std::string& key, float t);
  static bool CanClick(float t) { return CanClick("_default_", t); }
  // MD5 of the text's ASCII bytes (other characters count as "?"), 32 upper-case hex digits.
  static std::string Md5(const std::string& input);
  // dp x dpi / 160 and back; unchanged while the screen reports a dpi of 0.
  static float Dp2Pixel(float dp);
  static engine::Vector2 Dp2Pixel(const engine::Vector2& dp);
  static engine::Vector3 Dp2Pixel(const engine::Vector3& dp);
  static float Pixel2Dp(float pixel);
  static engine::Vector2 Pixel2Dp(const engine::Vector2& pixel);
  static engine::Vector3 Pixel2Dp(const engine::Vector3& pixel);

  // Forgets the click records (also run by World::Reset).
  static void ResetLocalUtils();
};
