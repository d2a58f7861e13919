#pragma once
// Frame time. The frame driver advances it; the real-time clock can be
// replaced (tests use a manual one) so runs are repeatable.
#include <functional>

namespace engine {

class Time {
 public:
  static float deltaTime();
  static float unscaledDeltaTime();
  static float time();          // scaled time since start-up
  static float unscaledTime();  // unscaled time since start-up
  static float fixedDeltaTime();
  static void set_fixedDeltaTime(float seconds);
  static float fixedTime();
  static float timeScale();
  static void set_timeScale(float scale);
  static float maximumDeltaTime();
  static void set_maximumDeltaTime(float seconds);
  static int frameCount();
  // Seconds from the real-time clock since start-up.
  static double realtimeSinceStartup();

  // Replaces the real-time clock (seconds, monotonic). Null restores the system clock.
  static void SetClock(std::function<double()> clock);

  // For the frame driver.
  static void BeginFrame(float unscaledDelta);
  static void BeginFixedStep();
  static void EndFixedStep();
  static bool InFixedStep();
  static void Reset();
};

// A clock that moves only when told to: tests and scripted runs.
class ManualClock {
 public:
  double now = 0.0;
  void Advance(double seconds) { now += seconds; }
  std::function<double()> Source() {
    return [this] { return now; };
  }
};

}  // namespace engine
