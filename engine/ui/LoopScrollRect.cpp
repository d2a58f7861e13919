/*
 * Shows a long list through a small ring of cells. RefillCells measures one copy of the template,
 * sizes the content for the whole list and makes just enough copies; after that LateUpdate works
 * out the first index in view each frame and moves the cells whose index changed. cells_ and
 * shown_ run in parallel, slot by slot, so they are cleared and grown together. A changed
 * totalCount needs another RefillCells, which is where the content is sized.
 */
#include "engine/ui/LoopScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

std::vector<GameObject*> LoopScrollRect::cells() const {
  std::vector<GameObject*> out;
  for (const auto& c : cells_)
    if (GameObject* go = c.get()) out.push_back(go);
  return out;
}

int LoopScrollRect::FirstInView() const {
  RectTransform* c = content.get();
  const int a = Axis();
  const float size = cellSize_[a];
  if (!c || size <= 0.f || cells_.empty()) return 0;
  // Content moves left (or up) to show later cells.
  const float scrolled = a == 0 ? -c->anchoredPosition().x : c->anchoredPosition().y;
  // The last start that still gives each cell a valid index: with 50 items and 6 cells it is 44,
  // so the cells stay on 44 to 49 when the content is pulled past its end.
  const int last = std::max(0, totalCount - static_cast<int>(cells_.size()));
  return std::clamp(static_cast<int>(std::floor(scrolled / size)), 0, last);
}

void LoopScrollRect::Place(int index) {
  // The remainder keeps an item in one slot while it stays in view: with 6 cells, going from first
  // index 3 to 4 changes only slot 3, from item 3 to item 9.
  const auto slot = static_cast<std::size_t>(index) % cells_.size();
  GameObject* cell = cells_[slot].get();
  if (!cell || shown_[slot] == index) return;
  shown_[slot] = index;
  if (RectTransform* rt = RectOf(cell)) {
    const float at = static_cast<float>(index) * cellSize_[Axis()];
    rt->set_anchoredPosition(Axis() == 0 ? Vector2(at, 0.f) : Vector2(0.f, -at));
  }
  cell->SendMessage("ScrollCellIndex", index);
}

void LoopScrollRect::RefillCells(int startIndex) {
  for (auto& c : cells_)
    if (GameObject* go = c.get()) DestroyImmediate(go);
  cells_.clear();
  shown_.clear();
  first_ = 0;
  RectTransform* c = content.get();
  RectTransform* view = viewRect();
  if (!c || !view || !prefabSource || totalCount <= 0) {
    if (!prefabSource || !c) Log::Error("LoopScrollRect: a cell template and a content are needed to fill the list");
    return;
  }
  const int a = Axis();
  c->set_anchorMin({0.f, 1.f});
  c->set_anchorMax({0.f, 1.f});
  c->set_pivot({0.f, 1.f});
  GameObject* first = Instantiate(*prefabSource, c);
  RectTransform* firstRect = first ? RectOf(first) : nullptr;
  if (!firstRect || firstRect->rect().size()[a] <= 0.f) {
    Log::Error("LoopScrollRect: the cell template has no size along the list");
    if (first) DestroyImmediate(first);
    return;
  }
  cellSize_ = firstRect->rect().size();
  const float total = cellSize_[a] * static_cast<float>(totalCount);
  c->set_sizeDelta(a == 0 ? Vector2(total, cellSize_.y) : Vector2(cellSize_.x, total));
  // The extra cell covers the partly scrolled state: a 500 unit view with 100 unit cells gets 6.
  const int fit = static_cast<int>(std::ceil(view->rect().size()[a] / cellSize_[a])) + 1;
  const int count = std::min(totalCount, fit);
  for (int i = 0; i < count; ++i) {
    GameObject* cell = i == 0 ? first : Instantiate(*prefabSource, c);
    if (!cell) break;
    if (RectTransform* rt = RectOf(cell)) {
      rt->set_anchorMin({0.f, 1.f});
      rt->set_anchorMax({0.f, 1.f});
      rt->set_pivot({0.f, 1.f});
    }
    cells_.emplace_back(cell);
    // -1 matches no index, so the first Place positions the cell and sends its message.
    shown_.push_back(-1);
  }
  const int start = std::clamp(startIndex, 0, std::max(0, totalCount - static_cast<int>(cells_.size())));
  const float offset = static_cast<float>(start) * cellSize_[a];
  // UpdateCells derives the first index from this position, so it has to be set before that call.
  c->set_anchoredPosition(a == 0 ? Vector2(-offset, 0.f) : Vector2(0.f, offset));
  StopMovement();
  UpdateCells();
}

void LoopScrollRect::UpdateCells() {
  if (cells_.empty()) return;
  first_ = FirstInView();
  for (int i = 0; i < static_cast<int>(cells_.size()); ++i) Place(first_ + i);
}

void LoopScrollRect::LateUpdate() {
  ScrollRect::LateUpdate();
  UpdateCells();
}

}  // namespace engine::ui
