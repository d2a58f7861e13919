#pragma once
// A scroll view that snaps to whole pages: each child of its content is one
// page. A quick swipe (over 50 pixels within 0.2 s) or a drag of the content
// past half the view turns one page; otherwise the content glides back,
// covering `pageDamp` of the rest per frame. Scroll-wheel input is ignored.
// Views built on it say how many pages there are, initialise after each
// layout pass (with `autoInit`) and hear each page change to keep their dots
// in step.
//
//   view->GotoPage(2, true);   // glides; onPageChange, then onScrollOver
#include <memory>

#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"

namespace engine::ui {

class PagedScrollRect : public ScrollRect,
                        public LayoutController,
                        public IPointerUpHandler,
                        public IPointerExitHandler {
 public:
  float m_dragTime = 0.f;
  bool m_drag = false;
  Vector2 m_end;
  int m_currentPage = 0;
  bool _enableUpdate = false;
  Vector2 m_contentPos;
  // A copy of the last drag event (null before the first).
  std::unique_ptr<PointerEventData> m_dragEventData;
  float pageDamp = 0.2f;
  bool dragEnableOutSide = true;
  bool autoInit = true;
  Event<> onScrollOver;
  Event<> onPageChange;
  bool m_isIn = false;

  int currentPage() const { return m_currentPage; }
  void GotoPage(int index, bool animate);
  void NextPage();
  void PrevPage();
  bool HasNextPage() const { return m_currentPage < LastPage(); }
  bool HasPrevPage() const { return m_currentPage > 0; }
  virtual void Init(int page) = 0;

  void OnEnable() override;
  void LateUpdate() override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData&) override {}
  void OnPointerUp(PointerEventData& e) override { OnEndDrag(e); }
  void OnPointerExit(PointerEventData&) override { m_isIn = false; }
  void OnApplicationFocus(bool focused) override;

  // The layout pass: the view initialises itself after it.
  void SetLayoutHorizontal() override {}
  void SetLayoutVertical() override;

 protected:
  // The index up to which NextPage turns.
  virtual int LastPage() const = 0;
  // The current page changed to `index`.
  virtual void PageShown(int index) = 0;
  int Axis() const { return horizontal ? 0 : 1; }

 private:
  bool HasRaycastGraphic() const;
  int laidOutChildren_ = -1;
};

}  // namespace engine::ui
