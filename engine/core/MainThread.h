#pragma once
// The one queue through which other threads hand work to the main thread.
// The frame drains it at a fixed point (after time advances, before input).
#include <functional>
#include <memory>

namespace engine {

class MainThread {
 public:
  static void Post(std::function<void()> work);
  // Runs everything posted so far (work posted while draining waits for the next drain).
  static void Drain();
  static void SetCurrent();  // the calling thread becomes the main thread
  static bool IsCurrent();
  static void Reset();

  // Work another thread is doing for the main thread (a transfer that will
  // post its result): held from its start until its result has been posted.
  // A scripted run waits for it at each frame's end, so that what a frame
  // sees does not depend on the machine's speed.
  using WorkToken = std::shared_ptr<void>;
  static WorkToken BeginBackgroundWork();
  // Blocks until no background work is pending or the time has passed;
  // true when none is pending.
  static bool WaitForBackgroundWork(double timeoutSeconds);
};

}  // namespace engine
