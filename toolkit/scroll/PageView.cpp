/*
 * Takes the page count from the content's children and hands it to the dots, which then follow
 * each shown page through PageShown; without children the earlier count stays.
 */
#include "toolkit/scroll/PageView.h"

#include "engine/ui/RectTransform.h"

using engine::Vector2;
using engine::ui::RectTransform;

void PageView::PageShown(int index) {
  if (PageIndicator* dots = pageIndicator.get()) dots->ShowPage(index);
}

void PageView::Init(int) {
  RectTransform* c = content.get();
  if (!c || c->childCount() == 0) return;
  m_totalPage = c->childCount();
  c->set_pivot(horizontal ? Vector2(0.f, 0.5f) : Vector2(0.5f, 1.f));
  if (PageIndicator* dots = pageIndicator.get()) {
    dots->set_iPage(this);
    dots->Build(m_totalPage);
  }
}
