#pragma once
// Scripted window input for repeatable windowed runs and their tests: a text
// file of steps, one a line, each at a frame, done as SDL events through the
// window (so they take the same way as a real mouse) before that frame runs.
//
//   30 shot menu.png       after frame 30 is shown, the window read back as a PNG file
//   40 tap 660 420         the left button pressed at window pixel (660, 420), released next frame
//   50 down 300 400        the left button pressed ...
//   51 move 320 400        ... moved (held) ...
//   60 up 320 400          ... and released
//   70 key escape          a key pressed and released next frame (escape, back, f3, a letter or digit)
//   80 resize 1 1          the window resized
//   90 minimise            minimised (100 restore: shown again)
//   99 close               the window closed
//
// Lines starting with # and empty lines are skipped. Coordinates are the
// window's own: pixels from its top-left corner.
#include <optional>
#include <string>
#include <vector>

union SDL_Event;

namespace player {

class PlayerWindow;

class WindowScript {
 public:
  // Null with the reason (file and line) when the file is missing or a line is malformed.
  static std::optional<WindowScript> Load(const std::string& path, std::string* error);

  // Sends the steps of this frame (and the releases of the one before) to the window.
  void BeforeFrame(long frame, PlayerWindow& window);
  // Takes the pictures of this frame; false (with the reason) when one cannot be written.
  bool AfterPresent(long frame, PlayerWindow& window, std::string* error);
  // The frame of the last step (a run to it and one frame more sees everything done).
  long lastFrame() const;

 private:
  struct Step {
    long frame = 0;
    std::string verb;
    int x = 0, y = 0;
    std::string text;  // a key's name, a picture's path
  };
  std::vector<Step> steps_;
  std::vector<Step> releases_;  // taps and keys let go of on the next frame
};

}  // namespace player
