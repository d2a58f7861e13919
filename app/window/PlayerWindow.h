#pragma once
// The desktop stand-in for the phone's screen and touch: a resizable SDL
// window that shows the rendered frame and turns what happens to it into the
// engine's input and application events.
//
//   the mouse's left button    finger 0 (and mouse button 0; right is 1, middle 2)
//   touch-screen fingers       the lowest free finger ids
//   Escape, the Android back   KeyCode::Escape (the back key)
//   focus gained / lost        Application::SetFocused (fingers down are cancelled)
//   minimised / restored       Application::SetPaused; the screen keeps its size
//   resized                    Screen size and safe area follow the window (never 0)
//   closed                     Application::Quit
//
// Screen coordinates are the engine's: pixels from the bottom-left corner.
// F3 shows or hides the frame-time overlay. Main thread only; one window at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/window/FrameOverlay.h"

struct SDL_Window;
union SDL_Event;

namespace engine {
class RenderTexture;
class Texture2D;
}  // namespace engine

namespace player {

class PlayerWindow {
 public:
  PlayerWindow() = default;
  ~PlayerWindow();
  PlayerWindow(const PlayerWindow&) = delete;
  PlayerWindow& operator=(const PlayerWindow&) = delete;

  // Opens the window and sets the screen to its size; false with the reason
  // in error when there is no display to open it on.
  bool Open(const std::string& title, int width, int height, std::string* error);
  void Close();
  bool isOpen() const { return window_ != nullptr; }

  // Takes every waiting window event into the engine (the frame's input).
  void PumpEvents();
  // One event, as PumpEvents does it (scripted runs push theirs through here).
  void Handle(const SDL_Event& event);

  // Shows the frame (and the overlay when on). Nothing while minimised; a
  // frame of another size than the window is shown from its top-left corner.
  void Present(const engine::RenderTexture& frame);
  // What the window shows now, read back from its surface (null when minimised or closed).
  std::shared_ptr<engine::Texture2D> ReadBack();

  // Asks for a new window size (the screen follows once the window has it).
  void Resize(int width, int height);

  bool minimised() const { return minimised_; }
  // The window's drawable size in pixels.
  int width() const { return width_; }
  int height() const { return height_; }
  FrameOverlay& overlay() { return overlay_; }

 private:
  void Resized();
  void Finger(int id, int phase, float x, float y);  // engine coordinates
  int FreeFinger() const;
  void CancelFingers();
  float EngineX(float windowX) const;
  float EngineY(float windowY) const;

  SDL_Window* window_ = nullptr;
  int width_ = 0, height_ = 0;
  bool minimised_ = false;
  bool mouseFinger_ = false;  // finger 0 is down for the left button
  std::map<std::int64_t, int> fingers_;  // SDL finger id -> engine finger id
  std::map<int, std::pair<float, float>> fingerAt_;  // engine finger id -> last position
  FrameOverlay overlay_;
};

}  // namespace player
