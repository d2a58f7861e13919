#pragma once
// The frame-time overlay of the windowed player: frames per second, the
// frame's work (update, render and present) and the draw time (render and
// present) as averages in milliseconds over the last half second, in a small
// bitmap font at the top-left corner. Off by default.
#include <chrono>
#include <string>

struct SDL_Surface;

namespace player {

class FrameOverlay {
 public:
  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }
  void Toggle() { enabled_ = !enabled_; }

  // One frame's measures, in seconds.
  void AddFrame(double workSeconds, double drawSeconds);
  // "60.0 fps  frame 4.1 ms  draw 2.3 ms".
  std::string Text() const;
  // Draws the text on a dark band at the top-left of the surface.
  void Draw(SDL_Surface* surface) const;

 private:
  static constexpr double kInterval = 0.5;  // seconds

  bool enabled_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point windowStart_ = std::chrono::steady_clock::now();
  int frames_ = 0;
  double work_ = 0, draw_ = 0;
  // What is shown.
  double fps_ = 0, workMs_ = 0, drawMs_ = 0;
};

}  // namespace player
