#pragma once
// Touches, mouse buttons and keys. Input is scripted: tests and the player
// queue events, and each frame's input step turns them into this frame's
// state (pressed this frame, held, released this frame).
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  float deltaTime = 0.f;
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Menu = 319,
  Mouse0 = 323, Mouse1 = 324, Mouse2 = 325,
};

class Input {
 public:
  static int touchCount();
  static Touch GetTouch(int index);
  static std::vector<Touch> touches();
  static bool multiTouchEnabled();
  static void set_multiTouchEnabled(bool enabled);
  static bool touchSupported() { return true; }

  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 mousePosition();

  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool anyKey();
  static bool anyKeyDown();

  // Scripted input: takes effect at the next frame's input step.
  static void QueueTouch(int fingerId, TouchPhase phase, Vector2 position);
  static void QueueMouseButton(int button, bool down, Vector2 position);
  static void QueueMouseMove(Vector2 position);
  static void QueueKey(KeyCode key, bool down);

  // For the frame driver and tests.
  static void BeginFrame();
  static void Reset();
};

}  // namespace engine
