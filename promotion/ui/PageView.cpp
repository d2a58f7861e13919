/*
 * Feeds the scroll view's page state to its dots: Init sets the pivot and builds them, and
 * PageShown passes on each new index.
 */
#include "promotion/ui/PageView.h"

#include <algorithm>

#include "engine/ui/RectTransform.h"
#include "promotion/ui/PageIndicator.h"

namespace MoreGame::UI {

using engine::Vector2;
using engine::ui::RectTransform;

int PageView::totalPage() const {
  // This is an index, not a count: four children give 3.
  RectTransform* c = content.get();
  return c ? std::max(0, c->childCount() - 1) : 0;
}

void PageView::PageShown(int index) {
  if (PageIndicator* dots = pageIndicator.get()) dots->ShowPage(index);
}

void PageView::Init(int) {
  RectTransform* c = content.get();
  // Needed because totalPage() is 0 for both empty content and one page, and would otherwise
  // produce a dot for nothing.
  if (!c || c->childCount() == 0) return;
  c->set_pivot(horizontal ? Vector2(0.f, 0.5f) : Vector2(0.5f, 1.f));
  if (PageIndicator* dots = pageIndicator.get()) {
    dots->set_iPage(this);
    dots->Build(totalPage() + 1);
  }
}

}  // namespace MoreGame::UI
