/*
 * Turns a ScrollCellIndex message into a direct call that renames the cell before the callback
 * runs; an argument that is not an int is ignored.
 */
#include "toolkit/scroll/ScrollIndexCallback.h"

#include <any>
#include <string>

#include "engine/core/GameObject.h"

void ScrollIndexCallback::Awake() {
  OnMessage("ScrollCellIndex", [this](const std::any& arg) {
    if (const int* idx = std::any_cast<int>(&arg)) ScrollCellIndex(*idx);
  });
}

void ScrollIndexCallback::ScrollCellIndex(int idx) {
  gameObject()->set_name("Cell " + std::to_string(idx));
  if (scrollCellIndex) scrollCellIndex(idx, gameObject());
}
