#pragma once
// A scroll list along one axis (horizontal unless only `vertical` is set)
// that keeps only as many cells as fit in the view plus one, copied from
// `prefabSource`: as the content scrolls, a cell that leaves the view is
// moved to the other end and sent "ScrollCellIndex" with the data index it
// now shows. Cells stack from the content's top left corner; the content is
// sized to hold `totalCount` cells.
//
//   list->totalCount = 50;
//   list->RefillCells(0);   // cells 0.. in view, each sent its index
#include <memory>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Serialization.h"
#include "engine/ui/ScrollRect.h"

namespace engine::ui {

class LoopScrollRect : public ScrollRect {
 public:
  // Its UI rectangle size is the cell size.
  std::shared_ptr<ObjectTemplate> prefabSource;
  int totalCount = 0;

  // Builds the cells again with data index `startIndex` at the leading edge.
  void RefillCells(int startIndex = 0);
  // The data index at the leading edge of the view (0 before a refill).
  int firstIndex() const { return first_; }
  // The cells there are, in no particular order.
  std::vector<GameObject*> cells() const;

  void LateUpdate() override;

  static void Describe(Fields<LoopScrollRect>& f) {
    DescribeScrollRect(f);
    f.Field("prefabSource", &LoopScrollRect::prefabSource).Field("totalCount", &LoopScrollRect::totalCount);
  }

 private:
  int Axis() const { return horizontal || !vertical ? 0 : 1; }
  int FirstInView() const;
  void Place(int index);
  void UpdateCells();
  std::vector<Ref<GameObject>> cells_;
  // The data index each cell shows, by the cell's place in cells_.
  std::vector<int> shown_;
  Vector2 cellSize_;
  int first_ = 0;
};

}  // namespace engine::ui
