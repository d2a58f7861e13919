#pragma once
// The player's windowed run: the window, the sound and the scripted window
// input, around the frames the player steps. The player calls BeforeFrame
// before each World::Step and AfterFrame after it.
#include <memory>
#include <optional>
#include <string>

#include "app/window/PlayerWindow.h"
#include "app/window/SdlAudioOutput.h"
#include "app/window/WindowScript.h"

namespace player {

class WindowRun {
 public:
  struct Options {
    std::string title;
    int width = 0, height = 0;
    std::optional<WindowScript> script;  // scripted window input, if any
    bool overlay = false;  // the frame-time overlay from the start
    bool sound = true;
  };

  // Null with the reason when there is no display to open the window on.
  static std::unique_ptr<WindowRun> Open(const Options& options, std::string* error);
  ~WindowRun();

  // Window events (and this frame's scripted ones) into the engine.
  void BeforeFrame(long frame);
  // Shows the frame the world drew; workSeconds is the frame's update and
  // render. False (with the reason) when a scripted picture cannot be written.
  bool AfterFrame(long frame, double workSeconds, std::string* error);

  // Minimised: the player waits instead of stepping frames on the real clock.
  bool paused() const { return window_.minimised(); }
  // Waits up to that long for a window event (while paused).
  void WaitForEvent(int milliseconds);

  PlayerWindow& window() { return window_; }
  SdlAudioOutput& sound() { return sound_; }
  const std::optional<WindowScript>& script() const { return script_; }

 private:
  WindowRun() = default;
  void HandleAll();

  PlayerWindow window_;
  SdlAudioOutput sound_;
  std::optional<WindowScript> script_;
  bool soundPaused_ = false;
};

}  // namespace player
