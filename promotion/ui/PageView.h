#pragma once
// The banner row's paged scroll view: the engine's page-snapping view whose
// last page is the content's last child, with its dots (PageIndicator) kept
// in step.
//
//   view->GotoPage(2, true);   // glides; onPageChange, then onScrollOver
#include "engine/ui/PagedScrollRect.h"
#include "promotion/ui/IPage.h"
#include "promotion/ui/PageIndicator.h"

namespace MoreGame::UI {

class PageView : public engine::ui::PagedScrollRect, public IPage {
 public:
  engine::Ref<PageIndicator> pageIndicator;

  // The index of the last page (0 without content).
  int totalPage() const;

  void ShowPage(int index) override { GotoPage(index, true); }
  // Pivots the content to its leading edge and builds the dots; nothing without pages.
  void Init(int page = 0) override;

  static void Describe(engine::Fields<PageView>& f) {
    DescribeScrollRect(f);
    f.Field("pageIndicator", &PageView::pageIndicator)
        .Field("pageDamp", &PageView::pageDamp)
        .Field("dragEnableOutSide", &PageView::dragEnableOutSide)
        .Field("autoInit", &PageView::autoInit);
  }

 protected:
  int LastPage() const override { return totalPage(); }
  void PageShown(int index) override;
};

}  // namespace MoreGame::UI
