#pragma once
// The toolkit's paged scroll view: the engine's page-snapping view that
// counts its pages when it initialises (after each layout pass with
// `autoInit`) and keeps its dots (PageIndicator) in step.
//
//   view->GotoPage(2, true);   // glides; onPageChange, then onScrollOver
#include "engine/ui/PagedScrollRect.h"
#include "toolkit/scroll/IPage.h"
#include "toolkit/scroll/PageIndicator.h"

class PageView : public engine::ui::PagedScrollRect, public IPage {
 public:
  int m_totalPage = 0;
  engine::Ref<PageIndicator> pageIndicator;

  // The number of pages when the view last initialised (0 before).
  int totalPage() const { return m_totalPage; }

  void ShowPage(int index) override { GotoPage(index, true); }
  // Counts the pages, pivots the content to its leading edge and builds the
  // dots; nothing without pages.
  void Init(int page = 0) override;

  static void Describe(engine::Fields<PageView>& f) {
    DescribeScrollRect(f);
    f.Field("pageIndicator", &PageView::pageIndicator)
        .Field("pageDamp", &PageView::pageDamp)
        .Field("dragEnableOutSide", &PageView::dragEnableOutSide)
        .Field("autoInit", &PageView::autoInit);
  }

 protected:
  int LastPage() const override { return m_totalPage - 1; }
  void PageShown(int index) override;
};
