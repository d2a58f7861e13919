#pragma once
// The toolkit's scroll view that snaps to whole pages: each child of its
// content is one page. A quick swipe (over 50 pixels within 0.2 s) or a drag
// of the content past half the view turns one page; otherwise the content
// glides back, covering `pageDamp` of the rest per frame. The page count is
// taken when the view initialises (after each layout pass with `autoInit`);
// its dots (PageIndicator) are kept in step. Scroll-wheel input is ignored.
//
//   view->GotoPage(2, true);   // glides; onPageChange, then onScrollOver
#include <memory>

#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "toolkit/scroll/IPage.h"
#include "toolkit/scroll/PageIndicator.h"

class PageView : public engine::ui::ScrollRect,
                 public IPage,
                 public engine::ui::LayoutController,
                 public engine::ui::IPointerUpHandler,
                 public engine::ui::IPointerExitHandler {
 public:
  float m_dragTime = 0.f;
  bool m_drag = false;
  engine::Vector2 m_end;
  int m_totalPage = 0;
  int m_currentPage = 0;
  bool _enableUpdate = false;
  engine::Vector2 m_contentPos;
  // A copy of the last drag event (null before the first).
  std::unique_ptr<engine::ui::PointerEventData> m_dragEventData;
  engine::Ref<PageIndicator> pageIndicator;
  float pageDamp = 0.2f;
  bool dragEnableOutSide = true;
  bool autoInit = true;
  engine::Event<> onScrollOver;
  engine::Event<> onPageChange;
  bool m_isIn = false;

  int currentPage() const { return m_currentPage; }
  // The number of pages when the view last initialised (0 before).
  int totalPage() const { return m_totalPage; }

  void ShowPage(int index) override { GotoPage(index, true); }
  void GotoPage(int index, bool animate);
  void NextPage();
  void PrevPage();
  bool HasNextPage() const { return m_currentPage < m_totalPage - 1; }
  bool HasPrevPage() const { return m_currentPage > 0; }
  // Counts the pages, pivots the content to its leading edge and builds the
  // dots; nothing without pages.
  void Init(int page = 0);

  void OnEnable() override;
  void LateUpdate() override;
  void OnBeginDrag(engine::ui::PointerEventData& e) override;
  void OnDrag(engine::ui::PointerEventData& e) override;
  void OnEndDrag(engine::ui::PointerEventData& e) override;
  void OnScroll(engine::ui::PointerEventData&) override {}
  void OnPointerUp(engine::ui::PointerEventData& e) override { OnEndDrag(e); }
  void OnPointerExit(engine::ui::PointerEventData&) override { m_isIn = false; }
  void OnApplicationFocus(bool focused) override;

  // The layout pass: the view initialises itself after it.
  void SetLayoutHorizontal() override {}
  void SetLayoutVertical() override;

  static void Describe(engine::Fields<PageView>& f) {
    DescribeScrollRect(f);
    f.Field("pageIndicator", &PageView::pageIndicator)
        .Field("pageDamp", &PageView::pageDamp)
        .Field("dragEnableOutSide", &PageView::dragEnableOutSide)
        .Field("autoInit", &PageView::autoInit);
  }

 private:
  int Axis() const { return horizontal ? 0 : 1; }
  bool HasRaycastGraphic() const;
  int laidOutChildren_ = -1;
};
