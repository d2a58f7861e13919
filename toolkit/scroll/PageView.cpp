#include "toolkit/scroll/PageView.h"

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PageSnap.h"
#include "engine/ui/RectTransform.h"

using engine::Vector2;
using engine::ui::InputButton;
using engine::ui::PointerEventData;
using engine::ui::RectTransform;

void PageView::GotoPage(int index, bool animate) {
  m_drag = false;
  if (index == m_currentPage) return;
  RectTransform* c = content.get();
  // A page that is not there has no position to go to.
  if (!c || index < 0 || index >= c->childCount()) return;
  auto* page = engine::ui::RectOf(c->GetChild(index)->gameObject());
  if (!page) return;
  m_currentPage = index;
  m_end = page->anchoredPosition() * -1.f;
  _enableUpdate = true;
  onPageChange.Raise();
  if (PageIndicator* dots = pageIndicator.get()) dots->ShowPage(m_currentPage);
  if (!animate) {
    _enableUpdate = false;
    SetContentAnchoredPosition(m_end);
  }
}

void PageView::NextPage() {
  if (HasNextPage()) GotoPage(m_currentPage + 1, true);
}

void PageView::PrevPage() {
  if (HasPrevPage()) GotoPage(m_currentPage - 1, true);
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

void PageView::OnEnable() {
  ScrollRect::OnEnable();
  if (RectTransform* rt = engine::ui::RectOf(this)) engine::ui::LayoutRebuilder::MarkLayoutForRebuild(rt);
}

void PageView::SetLayoutVertical() {
  if (!autoInit) return;
  laidOutChildren_ = content ? content->childCount() : -1;
  Init(m_currentPage);
}

void PageView::LateUpdate() {
  // Pages added or removed since the last layout pass count as one.
  const int children = content ? content->childCount() : -1;
  if (autoInit && children != laidOutChildren_) SetLayoutVertical();
  if (m_drag) {
    ScrollRect::LateUpdate();
    return;
  }
  RectTransform* c = content.get();
  if (!_enableUpdate || !c) return;
  Vector2 position = c->anchoredPosition();
  const bool landed = engine::ui::PageGlideStep(position, m_end, Axis(), pageDamp);
  SetContentAnchoredPosition(position);
  if (landed) {
    _enableUpdate = false;
    onScrollOver.Raise();
  }
}

bool PageView::HasRaycastGraphic() const {
  auto* graphic = GetComponent<engine::ui::Graphic>();
  return graphic && graphic->raycastTarget;
}

void PageView::OnBeginDrag(PointerEventData& e) {
  if (engine::Input::touchCount() > 1 || !HasRaycastGraphic() || e.button != InputButton::Left) return;
  m_drag = true;
  _enableUpdate = true;
  m_isIn = true;
  if (content) m_contentPos = content->anchoredPosition();
  m_dragTime = static_cast<float>(engine::Time::realtimeSinceStartup());
  ScrollRect::OnBeginDrag(e);
}

void PageView::OnDrag(PointerEventData& e) {
  if (engine::Input::touchCount() > 1 || (!m_isIn && !dragEnableOutSide)) return;
  if (!m_dragEventData) m_dragEventData = std::make_unique<PointerEventData>();
  engine::ui::CopyDragEvent(e, *m_dragEventData);
  if (HasRaycastGraphic()) ScrollRect::OnDrag(e);
}

void PageView::OnEndDrag(PointerEventData& e) {
  if (!HasRaycastGraphic() || e.button != InputButton::Left || !m_drag) return;
  m_drag = false;
  ScrollRect::OnEndDrag(e);
  const float held = static_cast<float>(engine::Time::realtimeSinceStartup()) - m_dragTime;
  switch (engine::ui::ReleasedPageTurn(horizontal, e, held, content.get(), m_contentPos, viewRect())) {
    case engine::ui::PageTurn::Next: NextPage(); break;
    case engine::ui::PageTurn::Previous: PrevPage(); break;
    case engine::ui::PageTurn::None: break;
  }
}

void PageView::OnApplicationFocus(bool focused) {
  if (focused) return;
  if (m_dragEventData) OnEndDrag(*m_dragEventData);
  m_isIn = false;
}
