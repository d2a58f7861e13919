#pragma once
// The player's frame loop on the real clock at 60 frames a second, for
// benchmarks that count what a user waits for in frames.
#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/World.h"

namespace bench {

// Frames from `start` until done() holds, each after sleeping to its turn.
inline long FramesAt60Fps(std::chrono::steady_clock::time_point start, const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  long frames = 0;
  auto last = start;
  while (!done()) {
    std::this_thread::sleep_until(last + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60)));
    const auto now = Clock::now();
    engine::World::Step(std::chrono::duration<float>(now - last).count());
    last = now;
    ++frames;
  }
  return frames;
}

}  // namespace bench
