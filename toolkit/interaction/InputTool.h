#pragma once
// Whether the pointer is busy with the UI, shared by the drag components,
// the collider checker and the 2D touch manager; and mouse button 0 as the
// scene listeners read it, with a single finger standing in for the button.
#include "engine/math/Math.h"

class InputTool {
 public:
  // Set by scripts to declare the pointer busy with UI.
  static inline bool isOnUI = false;
  // isOnUI, else whether the pointer is over a UI element.
  static bool CheckMouseOnUI();
  // False without an event system; with a touch down, whether the first
  // finger is over a UI element, else whether the mouse is.
  static bool CheckMouseOnVui();
};

// Mouse button 0, or the first touch when fingers are down (a finger acts as
// the button on a touch screen).
namespace PointerButton {
bool Down();
bool Held();
bool Up();
// The first touch's position while fingers are down, else the mouse's.
engine::Vector2 Position();
}  // namespace PointerButton
