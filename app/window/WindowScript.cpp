/*
 * Parses a text file into steps sorted by frame, then replays them against the window. BeforeFrame
 * turns input steps into SDL events passed straight to PlayerWindow::Handle, and AfterPresent
 * saves the pictures once the frame is shown. A tap or key press is only half done on its own
 * frame: releases_ carries the other half to the next BeforeFrame call, so that must be called for
 * each frame in turn.
 */
#include "app/window/WindowScript.h"

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/window/PlayerWindow.h"
#include "app/window/WindowEvents.h"
#include "engine/render/Texture2D.h"
#include "engine/core/Files.h"

namespace player {
namespace {

// SDL's codes for lower-case letters and digits are their ASCII values, so "a" gives 97; "A" and
// unlisted longer names give SDLK_UNKNOWN, which Load refuses.
SDL_Keycode KeyNamed(const std::string& name) {
  if (name == "escape") return SDLK_ESCAPE;
  if (name == "back") return SDLK_AC_BACK;
  if (name == "f3") return SDLK_F3;
  if (name == "space") return SDLK_SPACE;
  if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
    return static_cast<SDL_Keycode>(name[0]);
  return SDLK_UNKNOWN;
}

}  // namespace

std::optional<WindowScript> WindowScript::Load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read the window script " + path;
    return std::nullopt;
  }
  WindowScript script;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    auto bad = [&](const std::string& why) {
      if (error) *error = path + ":" + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    std::istringstream words(line);
    Step step;
    if (!(words >> step.frame)) {
      // The failed read leaves words unusable, so the line is read afresh to tell a blank or #
      // line from a bad one.
      std::string first;
      std::istringstream(line) >> first;
      if (first.empty() || first[0] == '#') continue;
      return bad("a step starts with its frame number");
    }
    if (step.frame < 0) return bad("a negative frame");
    words >> step.verb;
    const std::string& v = step.verb;
    if (v == "tap" || v == "down" || v == "move" || v == "up" || v == "resize") {
      if (!(words >> step.x >> step.y)) return bad(v + " needs two numbers");
      if (v == "resize" && (step.x < 0 || step.y < 0)) return bad("a window size is not negative");
    } else if (v == "key") {
      if (!(words >> step.text) || KeyNamed(step.text) == SDLK_UNKNOWN) return bad("key needs a known key name");
    } else if (v == "shot") {
      if (!(words >> step.text)) return bad("shot needs a file name");
    } else if (v != "minimise" && v != "restore" && v != "close") {
      return bad("unknown step \"" + v + "\"");
    }
    std::string rest;
    // Catches fractions too: in "40 tap 660 4.5" y reads as 4 and ".5" is left over.
    if (words >> rest) return bad("more than the step takes: \"" + rest + "\"");
    script.steps_.push_back(step);
  }
  // Stable, so steps of one frame keep their order in the file; lastFrame relies on the sort to
  // find the highest frame at the back.
  std::stable_sort(script.steps_.begin(), script.steps_.end(),
                   [](const Step& a, const Step& b) { return a.frame < b.frame; });
  return script;
}

long WindowScript::lastFrame() const { return steps_.empty() ? 0 : steps_.back().frame; }

void WindowScript::BeforeFrame(long frame, PlayerWindow& window) {
  using namespace events;
  // The list is emptied before this frame's steps add to it, and the releases go first: taps on
  // frames 40 and 41 reach the window as down, then up and down.
  for (const Step& r : std::exchange(releases_, {})) {
    if (r.verb == "tap") window.Handle(MouseButton(false, r.x, r.y));
    else window.Handle(Key(false, KeyNamed(r.text)));
  }
  for (const Step& s : steps_) {
    if (s.frame != frame) continue;
    const std::string& v = s.verb;
    if (v == "tap") {
      window.Handle(MouseMotion(s.x, s.y, false));
      window.Handle(MouseButton(true, s.x, s.y));
      releases_.push_back(s);
    } else if (v == "down") {
      window.Handle(MouseMotion(s.x, s.y, false));
      window.Handle(MouseButton(true, s.x, s.y));
    } else if (v == "move") {
      window.Handle(MouseMotion(s.x, s.y, true));
    } else if (v == "up") {
      window.Handle(MouseButton(false, s.x, s.y));
    } else if (v == "key") {
      window.Handle(Key(true, KeyNamed(s.text)));
      releases_.push_back(s);
    } else if (v == "resize") {
      window.Resize(s.x, s.y);
    } else if (v == "minimise") {
      window.Handle(Window(SDL_WINDOWEVENT_MINIMIZED));
    } else if (v == "restore") {
      window.Handle(Window(SDL_WINDOWEVENT_RESTORED));
    } else if (v == "close") {
      window.Handle(Window(SDL_WINDOWEVENT_CLOSE));
    }
  }
}

bool WindowScript::AfterPresent(long frame, PlayerWindow& window, std::string* error) {
  for (const Step& s : steps_) {
    if (s.frame != frame || s.verb != "shot") continue;
    auto shot = window.ReadBack();
    // A minimised window gives no picture, so a shot taken then ends in an error.
    if (!shot) {
      if (error) *error = "frame " + std::to_string(frame) + ": the window shows nothing to read back for " + s.text;
      return false;
    }
    auto png = shot->EncodeToPNG();
    if (png.empty() || !engine::WriteFileAtomic(s.text, std::span<const std::uint8_t>(png))) {
      if (error) *error = "frame " + std::to_string(frame) + ": cannot write " + s.text;
      return false;
    }
  }
  return true;
}

}  // namespace player
