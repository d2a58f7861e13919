#include "engine/ui/PagedScrollRect.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

enum class PageTurn { None, Next, Previous };

// A quick swipe (over 50 pixels of pointer travel from the press within
// 0.2 s) turns by its direction; otherwise a move of the content since
// `contentStart` past half the view does. Horizontal views turn forwards to
// the left, vertical ones upwards. Without content or view only a swipe turns.
PageTurn ReleasedPageTurn(bool horizontal, const PointerEventData& release, float heldSeconds,
                          const RectTransform* content, Vector2 contentStart, const RectTransform* view) {
  const int a = horizontal ? 0 : 1;
  const float d = release.position[a] - release.pressPosition[a];
  if (std::fabs(d) > 50.f && heldSeconds < 0.2f) {
    if (horizontal ? d <= -0.5f : d >= 0.5f) return PageTurn::Next;
    if (horizontal ? d >= 0.5f : d <= -0.5f) return PageTurn::Previous;
    return PageTurn::None;
  }
  if (!content || !view) return PageTurn::None;
  const float m = content->anchoredPosition()[a] - contentStart[a];
  const float h = view->rect().size()[a] / 2.f;
  if (m > h) return horizontal ? PageTurn::Previous : PageTurn::Next;
  if (m < -h) return horizontal ? PageTurn::Next : PageTurn::Previous;
  return PageTurn::None;
}

// Moves `position` along `axis` by `damp` of the way to `end`; within one unit
// it lands exactly. True when it landed.
bool PageGlideStep(Vector2& position, Vector2 end, int axis, float damp) {
  if (std::fabs(position[axis] - end[axis]) > 1.f) {
    position[axis] = position[axis] + (end[axis] - position[axis]) * damp;
    return false;
  }
  position[axis] = end[axis];
  return true;
}

// Keeps what a later release needs of a drag event.
void CopyDragEvent(const PointerEventData& from, PointerEventData& to) {
  to.pointerId = from.pointerId;
  to.position = from.position;
  to.delta = from.delta;
  to.pressPosition = from.pressPosition;
  to.button = from.button;
  to.pointerPressRaycast = from.pointerPressRaycast;
  to.pointerCurrentRaycast = from.pointerCurrentRaycast;
}

}  // namespace

void PagedScrollRect::GotoPage(int index, bool animate) {
  m_drag = false;
  if (index == m_currentPage) return;
  RectTransform* c = content.get();
  // A page that is not there has no position to go to.
  if (!c || index < 0 || index >= c->childCount()) return;
  auto* page = RectOf(c->GetChild(index)->gameObject());
  if (!page) return;
  m_currentPage = index;
  m_end = page->anchoredPosition() * -1.f;
  _enableUpdate = true;
  onPageChange.Raise();
  PageShown(m_currentPage);
  if (!animate) {
    _enableUpdate = false;
    SetContentAnchoredPosition(m_end);
  }
}

void PagedScrollRect::NextPage() {
  if (HasNextPage()) GotoPage(m_currentPage + 1, true);
}

void PagedScrollRect::PrevPage() {
  if (HasPrevPage()) GotoPage(m_currentPage - 1, true);
}

void PagedScrollRect::OnEnable() {
  ScrollRect::OnEnable();
  if (RectTransform* rt = RectOf(this)) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

void PagedScrollRect::SetLayoutVertical() {
  if (!autoInit) return;
  laidOutChildren_ = content ? content->childCount() : -1;
  Init(m_currentPage);
}

void PagedScrollRect::LateUpdate() {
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
  const bool landed = PageGlideStep(position, m_end, Axis(), pageDamp);
  SetContentAnchoredPosition(position);
  if (landed) {
    _enableUpdate = false;
    onScrollOver.Raise();
  }
}

bool PagedScrollRect::HasRaycastGraphic() const {
  auto* graphic = GetComponent<Graphic>();
  return graphic && graphic->raycastTarget;
}

void PagedScrollRect::OnBeginDrag(PointerEventData& e) {
  if (Input::touchCount() > 1 || !HasRaycastGraphic() || e.button != InputButton::Left) return;
  m_drag = true;
  _enableUpdate = true;
  m_isIn = true;
  if (content) m_contentPos = content->anchoredPosition();
  m_dragTime = static_cast<float>(Time::realtimeSinceStartup());
  ScrollRect::OnBeginDrag(e);
}

void PagedScrollRect::OnDrag(PointerEventData& e) {
  if (Input::touchCount() > 1 || (!m_isIn && !dragEnableOutSide)) return;
  if (!m_dragEventData) m_dragEventData = std::make_unique<PointerEventData>();
  CopyDragEvent(e, *m_dragEventData);
  if (HasRaycastGraphic()) ScrollRect::OnDrag(e);
}

void PagedScrollRect::OnEndDrag(PointerEventData& e) {
  if (!HasRaycastGraphic() || e.button != InputButton::Left || !m_drag) return;
  m_drag = false;
  ScrollRect::OnEndDrag(e);
  const float held = static_cast<float>(Time::realtimeSinceStartup()) - m_dragTime;
  switch (ReleasedPageTurn(horizontal, e, held, content.get(), m_contentPos, viewRect())) {
    case PageTurn::Next: NextPage(); break;
    case PageTurn::Previous: PrevPage(); break;
    case PageTurn::None: break;
  }
}

void PagedScrollRect::OnApplicationFocus(bool focused) {
  if (focused) return;
  if (m_dragEventData) OnEndDrag(*m_dragEventData);
  m_isIn = false;
}

}  // namespace engine::ui
