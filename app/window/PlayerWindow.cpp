#include "app/window/PlayerWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace player {
namespace {

using engine::KeyCode;
using engine::TouchPhase;

std::optional<KeyCode> MapKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
  switch (key) {
    // The phone's back key arrives as Escape, as on the devices content is written for.
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_MENU: return KeyCode::Menu;
  }
  return std::nullopt;
}

// SDL's buttons 1, 2, 3 are left, middle, right; the engine's 0, 1, 2 are left, right, middle.
int MapButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
  }
  return -1;
}

// The frame into the window's surface. X11 surfaces are 32-bit xRGB: that
// case is a plain byte swizzle (SDL's general converter takes several times
// as long at 1024 x 768); any other format goes through SDL.
void CopyFrame(const engine::RenderTexture& frame, int w, int h, SDL_Surface* surface) {
  const Uint32 format = surface->format->format;
  if (SDL_BYTEORDER != SDL_LIL_ENDIAN || (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888)) {
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGBA32, frame.pixelData().data(), frame.width() * 4, format,
                      surface->pixels, surface->pitch);
    return;
  }
  static_assert(sizeof(engine::Color32) == 4);
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const Uint8*>(frame.row(y));
    auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch);
    for (int x = 0; x < w; ++x) {
      // R, G, B, A bytes read as one little-endian word; red and blue trade places.
      Uint32 v;
      std::memcpy(&v, in + 4 * x, 4);
      out[x] = (v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
    }
  }
}

}  // namespace

// The X11 client libraries and SDL keep some allocations for the life of the
// process (display connections, input method and cursor tables); the leak
// checker of sanitizer builds is told not to count them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11.so\nleak:libXcursor.so\nleak:libXi.so\nleak:libXext.so\nleak:libxcb.so\n"
         "leak:libSDL2-2.0.so\nleak:libdbus-1.so\nleak:libasound.so\n";
}

PlayerWindow::~PlayerWindow() { Close(); }

bool PlayerWindow::Open(const std::string& title, int width, int height, std::string* error) {
  Close();
  // Without a display server SDL would fall back to drawing off screen, where
  // nobody sees the window: that is no display. SDL_VIDEODRIVER still picks
  // any driver by name (offscreen for benchmarks).
  auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  if (!set("SDL_VIDEODRIVER")) {
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
      if (error) *error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, set("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
  }
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return false;
  }
  // Touch screens give touches, and the mouse the mouse: neither is made up from the other.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  // The frame is drawn on the CPU already: the window's own framebuffer (XShm on
  // X11) shows it with one copy, where SDL's default goes through a GL texture,
  // several times slower on a software GL. SDL_FRAMEBUFFER_ACCELERATION still decides.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(1, width),
                             std::max(1, height), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    if (error) *error = std::string("the window could not be opened (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  minimised_ = false;
  Resized();
  return true;
}

void PlayerWindow::Close() {
  if (!window_) return;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  fingers_.clear();
  fingerAt_.clear();
  mouseFinger_ = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void PlayerWindow::Resized() {
  int w = 0, h = 0;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface) {
    w = surface->w;
    h = surface->h;
  } else {
    SDL_GetWindowSizeInPixels(window_, &w, &h);
  }
  // A window shrunk to nothing (minimised on some desktops) keeps the last screen size.
  if (w <= 0 || h <= 0) return;
  width_ = w;
  height_ = h;
  engine::Screen::SetResolution(w, h);
  engine::Screen::ClearSafeArea();
}

void PlayerWindow::Resize(int width, int height) {
  if (!window_) return;
  SDL_SetWindowSize(window_, std::max(1, width), std::max(1, height));
  Resized();
}

float PlayerWindow::EngineX(float windowX) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w > 0 ? windowX * static_cast<float>(width_) / static_cast<float>(w) : windowX;
}

float PlayerWindow::EngineY(float windowY) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  float y = h > 0 ? windowY * static_cast<float>(height_) / static_cast<float>(h) : windowY;
  return static_cast<float>(height_) - y;
}

int PlayerWindow::FreeFinger() const {
  std::set<int> used;
  if (mouseFinger_) used.insert(0);
  for (const auto& [sdl, id] : fingers_) used.insert(id);
  int id = 0;
  while (used.count(id)) ++id;
  return id;
}

void PlayerWindow::Finger(int id, int phase, float x, float y) {
  engine::Input::QueueTouch(id, static_cast<TouchPhase>(phase), {x, y});
  if (phase == static_cast<int>(TouchPhase::Ended) || phase == static_cast<int>(TouchPhase::Canceled))
    fingerAt_.erase(id);
  else
    fingerAt_[id] = {x, y};
}

void PlayerWindow::CancelFingers() {
  if (mouseFinger_ && fingerAt_.count(0))
    engine::Input::QueueMouseButton(0, false, {fingerAt_[0].first, fingerAt_[0].second});
  for (const auto& [id, at] : std::map<int, std::pair<float, float>>(fingerAt_))
    Finger(id, static_cast<int>(TouchPhase::Canceled), at.first, at.second);
  fingers_.clear();
  mouseFinger_ = false;
}

void PlayerWindow::PumpEvents() {
  if (!window_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
}

void PlayerWindow::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: engine::Application::Quit(); break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: engine::Application::Quit(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          if (e.window.data1 > 0 && e.window.data2 > 0) Resized();
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: engine::Application::SetFocused(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // A finger held when the app loses the screen is cancelled, as on a phone.
          CancelFingers();
          engine::Application::SetFocused(false);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          if (!minimised_) {
            minimised_ = true;
            CancelFingers();
            engine::Application::SetPaused(true);
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (minimised_) {
            minimised_ = false;
            Resized();
            engine::Application::SetPaused(false);
          }
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      int button = MapButton(e.button.button);
      if (button < 0) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      float x = EngineX(static_cast<float>(e.button.x)), y = EngineY(static_cast<float>(e.button.y));
      engine::Input::QueueMouseButton(button, down, {x, y});
      if (button != 0) break;
      if (down && !mouseFinger_) {
        // The mouse is the first finger; a touch holding 0 leaves it the next free one.
        mouseFinger_ = true;
        Finger(0, static_cast<int>(TouchPhase::Began), x, y);
      } else if (!down && mouseFinger_) {
        mouseFinger_ = false;
        Finger(0, static_cast<int>(TouchPhase::Ended), x, y);
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      float x = EngineX(static_cast<float>(e.motion.x)), y = EngineY(static_cast<float>(e.motion.y));
      engine::Input::QueueMouseMove({x, y});
      if (mouseFinger_) Finger(0, static_cast<int>(TouchPhase::Moved), x, y);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
      // Touch positions are fractions of the window.
      float x = e.tfinger.x * static_cast<float>(width_);
      float y = static_cast<float>(height_) - e.tfinger.y * static_cast<float>(height_);
      auto it = fingers_.find(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        if (it != fingers_.end()) break;
        int id = FreeFinger();
        fingers_[e.tfinger.fingerId] = id;
        Finger(id, static_cast<int>(TouchPhase::Began), x, y);
      } else if (it != fingers_.end()) {
        int id = it->second;
        if (e.type == SDL_FINGERUP) fingers_.erase(it);
        Finger(id, static_cast<int>(e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved), x, y);
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      if (down && e.key.keysym.sym == SDLK_F3 && !e.key.repeat) overlay_.Toggle();
      if (e.key.repeat) break;
      if (auto key = MapKey(e.key.keysym.sym)) engine::Input::QueueKey(*key, down);
      break;
    }
  }
}

void PlayerWindow::Present(const engine::RenderTexture& frame) {
  if (!window_ || minimised_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  int w = std::min(surface->w, frame.width()), h = std::min(surface->h, frame.height());
  // A frame drawn before a resize covers part of the window: the rest is black until the next frame.
  if (w < surface->w || h < surface->h) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (w > 0 && h > 0) CopyFrame(frame, w, h, surface);
  overlay_.Draw(surface);
  SDL_UpdateWindowSurface(window_);
}

std::shared_ptr<engine::Texture2D> PlayerWindow::ReadBack() {
  if (!window_ || minimised_) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->w <= 0 || surface->h <= 0) return nullptr;
  auto shot = std::make_shared<engine::Texture2D>(surface->w, surface->h, engine::TextureFormat::RGBA32, false);
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                    SDL_PIXELFORMAT_RGBA32, shot->pixelData().data(), surface->w * 4);
  // The window has no alpha of its own: what it shows is opaque.
  for (auto& p : shot->pixelData()) p.a = 255;
  shot->Apply();
  return shot;
}

}  // namespace player
