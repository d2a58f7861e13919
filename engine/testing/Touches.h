#pragma once
// Test support: a scripted finger for tests that drive the event system.
#include <functional>

#include "engine/core/Input.h"
#include "engine/math/Math.h"

namespace engine::testing {

// Finger 0 pressed at `from`, moved in `moves` even steps to `to`, held
// `holdFrames` frames, then lifted; `step` runs one frame after each touch.
inline void SwipeFinger(Vector2 from, Vector2 to, int moves, int holdFrames, const std::function<void()>& step) {
  Input::QueueTouch(0, TouchPhase::Began, from);
  step();
  for (int i = 1; i <= moves; ++i) {
    Input::QueueTouch(0, TouchPhase::Moved, Vector2::Lerp(from, to, static_cast<float>(i) / moves));
    step();
  }
  for (int i = 0; i < holdFrames; ++i) {
    Input::QueueTouch(0, TouchPhase::Stationary, to);
    step();
  }
  Input::QueueTouch(0, TouchPhase::Ended, to);
  step();
}

}  // namespace engine::testing
