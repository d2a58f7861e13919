/*
 * Builds zeroed SDL events and fills in the fields that tell one kind of input from another.
 * Nothing is queued here: the caller passes the result to PlayerWindow::Handle itself.
 */
#pragma once
// SDL events as a window would send them, for scripted window input.
#include <SDL.h>

namespace player::events {

inline SDL_Event MouseButton(bool down, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.which = which;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // One click each time, so quick repeats do not read as a double click.
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}

inline SDL_Event MouseMotion(int x, int y, bool held) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.state = held ? SDL_BUTTON_LMASK : 0;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

inline SDL_Event Key(bool down, SDL_Keycode key) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  // Only the key code is set; scancode, modifiers and repeat stay zero.
  e.key.keysym.sym = key;
  return e;
}

inline SDL_Event Window(Uint8 what, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

}  // namespace player::events
