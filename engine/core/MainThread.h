#pragma once
// The one queue through which other threads hand work to the main thread.
// The frame drains it at a fixed point (after time advances, before input).
#include <functional>

namespace engine {

class MainThread {
 public:
  static void Post(std::function<void()> work);
  // Runs everything posted so far (work posted while draining waits for the next drain).
  static void Drain();
  static void SetCurrent();  // the calling thread becomes the main thread
  static bool IsCurrent();
  static void Reset();
};

}  // namespace engine
