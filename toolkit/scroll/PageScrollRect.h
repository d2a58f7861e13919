#pragma once
// A row of pages built from one template inside the scroll view on the same
// object. After a drag the content glides to a whole page: a drag of 100 or
// more to either side turns one page (not past the ends), anything shorter
// snaps back. Pages also turn on command, and the current page can be
// deleted with a short shrink-and-slide.
//
//   pages->InitData(5, 2);   // page 2 shows at once; InstantiateCallBack(1..5, page)
#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/ScrollRect.h"

class PageScrollRect : public engine::Component,
                       public engine::ui::IBeginDragHandler,
                       public engine::ui::IEndDragHandler {
 public:
  // Its UI rectangle size is the page size.
  std::shared_ptr<engine::ObjectTemplate> itemPrefab;
  engine::Ref<engine::ui::ScrollRect> rect;
  // The content's local x that shows each page.
  std::vector<float> page;
  float smooting = 10.f;
  float targetHorizontal = 0.f;
  bool isDrag = true;
  float startBeginDragX = 0.f;
  int currentPageIndex = 0;
  int pageCount = 0;
  engine::Vector2 pageSize;
  float spacing = 100.f;
  // Page number from 1 and the page object.
  std::function<void(int, engine::GameObject*)> InstantiateCallBack;
  std::function<void(int)> DeleteCallBack;
  std::function<void(int)> TurnPageCallBack;

  void Awake() override;
  void Update() override;

  void InitData(int count, int currentIndex);
  void NextPage();
  void FrontPage();
  // Shrinks the current page, slides to its neighbour and then removes it.
  void DeletePage();
  // A deletion is running; page turns wait for it.
  bool deleting() const { return deleting_; }

  void OnBeginDrag(engine::ui::PointerEventData& e) override;
  void OnEndDrag(engine::ui::PointerEventData& e) override;

  static void Describe(engine::Fields<PageScrollRect>& f) {
    f.Field("itemPrefab", &PageScrollRect::itemPrefab)
        .Field("smooting", &PageScrollRect::smooting)
        .Field("spacing", &PageScrollRect::spacing);
  }

 private:
  engine::ui::RectTransform* Content() const;
  // Places the content's children side by side and rebuilds `page`.
  void Layout();
  void ShowCurrent();
  void TurnTo(int index);
  void FinishDelete(engine::GameObject* removed);
  bool deleting_ = false;
};
