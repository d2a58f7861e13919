#pragma once
// The cell component of a looped scroll list: when the list gives the cell
// a data index ("ScrollCellIndex"), the cell is renamed "Cell <index>" and
// the script hears which index it now shows.
#include <functional>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"

class ScrollIndexCallback : public engine::Component {
 public:
  // The data index and the cell's object.
  std::function<void(int, engine::GameObject*)> scrollCellIndex;

  void Awake() override;
  void ScrollCellIndex(int idx);

  static void Describe(engine::Fields<ScrollIndexCallback>&) {}
};
