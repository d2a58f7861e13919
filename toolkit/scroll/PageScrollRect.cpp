/*
 * Shows a row of equally wide pages and slides it so that one page is centred, with turning by
 * call or drag and animated deletion. InitData must run first: it copies the item template and
 * fills page with one content offset per page. Turning only changes currentPageIndex and
 * targetHorizontal; Update then moves the content there. Update stands still while isDrag is set,
 * which building and deleting use as well, so that nothing else pulls the row.
 */
#include "toolkit/scroll/PageScrollRect.h"

#include <algorithm>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/ui/RectTransform.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using engine::ui::RectTransform;

void PageScrollRect::Awake() { rect = GetComponent<engine::ui::ScrollRect>(); }

RectTransform* PageScrollRect::Content() const {
  engine::ui::ScrollRect* view = rect.get();
  return view ? view->content.get() : nullptr;
}

void PageScrollRect::Update() {
  if (isDrag) return;
  RectTransform* content = Content();
  if (!content) return;
  const Vector3 to(targetHorizontal, 0.f, 0.f);
  // Covers a share of the remaining distance each frame, so the slide slows as it nears the
  // target: with smooting 4 and a frame of 0.02 s the share is 8 percent.
  content->set_localPosition(Vector3::Lerp(content->localPosition(), to, engine::Time::deltaTime() * smooting));
}

// Places the remaining pages afresh and rebuilds page from the children. With width 200 and
// spacing 20, child 1 lies at x 220 and its offset is -(220 + 100) = -320.
void PageScrollRect::Layout() {
  RectTransform* content = Content();
  page.clear();
  if (!content) return;
  const float n = static_cast<float>(pageCount);
  // With no pages the sum is minus one spacing, so it is held at 0.
  content->set_sizeDelta({std::max(0.f, pageSize.x * n + spacing * (n - 1.f)), pageSize.y});
  for (int i = 0; i < content->childCount(); ++i) {
    engine::Transform* child = content->GetChild(i);
    child->set_localPosition({(pageSize.x + spacing) * static_cast<float>(i), 0.f, 0.f});
    page.push_back(-(child->localPosition().x + pageSize.x * 0.5f));
  }
}

// Jumps without a slide, and sets the target to the same offset so that Update has nothing left to
// move.
void PageScrollRect::ShowCurrent() {
  RectTransform* content = Content();
  if (content && currentPageIndex >= 0 && currentPageIndex < static_cast<int>(page.size())) {
    content->set_localPosition({page[static_cast<std::size_t>(currentPageIndex)], 0.f, 0.f});
    targetHorizontal = page[static_cast<std::size_t>(currentPageIndex)];
  }
}

void PageScrollRect::InitData(int count, int currentIndex) {
  RectTransform* content = Content();
  if (!itemPrefab || !content) {
    engine::Log::Error("PageScrollRect: InitData needs an item template and a scroll view with content");
    return;
  }
  if (count < 1 || currentIndex < 0 || currentIndex >= count) {
    engine::Log::Error("PageScrollRect: page " + std::to_string(currentIndex) + " of " + std::to_string(count) +
                       " pages cannot be shown");
    return;
  }
  currentPageIndex = currentIndex;
  pageCount = count;
  isDrag = true;
  page.clear();
  for (int i = 0; i < count; ++i) {
    // The first copy is measured on its own, before the content sizes the row by it.
    GameObject* go = engine::Instantiate(*itemPrefab, i == 0 ? nullptr : content);
    if (!go) {
      engine::Log::Error("PageScrollRect: the item template could not be copied");
      // Only the copies made so far count as pages. If the wanted page is not among them, the
      // method ends below without showing a page or calling TurnPageCallBack.
      pageCount = i;
      break;
    }
    if (i == 0) {
      auto* size = engine::ui::RectOf(go);
      pageSize = size ? size->rect().size() : Vector2::zero;
      const float n = static_cast<float>(count);
      // There is one gap fewer than pages: three pages of 200 with spacing 20 need 640.
      content->set_sizeDelta({pageSize.x * n + spacing * (n - 1.f), pageSize.y});
      go->transform()->SetParent(content, false);
    }
    go->transform()->set_localPosition({(pageSize.x + spacing) * static_cast<float>(i), 0.f, 0.f});
    page.push_back(-(go->transform()->localPosition().x + pageSize.x * 0.5f));
    // This callback counts pages from 1, whereas TurnPageCallBack and DeleteCallBack receive an
    // index from 0.
    if (InstantiateCallBack) InstantiateCallBack(i + 1, go);
  }
  if (currentPageIndex >= pageCount) return;
  ShowCurrent();
  if (TurnPageCallBack) TurnPageCallBack(currentPageIndex);
}

void PageScrollRect::TurnTo(int index) {
  currentPageIndex = index;
  if (currentPageIndex >= 0 && currentPageIndex < static_cast<int>(page.size()))
    targetHorizontal = page[static_cast<std::size_t>(currentPageIndex)];
  if (TurnPageCallBack) TurnPageCallBack(currentPageIndex);
}

// Clears isDrag even on the last page, so that Update resumes and settles the row. During a
// deletion it does nothing, because the tween owns the content's position and page is about to be
// rebuilt.
void PageScrollRect::NextPage() {
  if (deleting_) return;
  isDrag = false;
  if (currentPageIndex >= pageCount - 1) return;
  TurnTo(currentPageIndex + 1);
}

void PageScrollRect::FrontPage() {
  if (deleting_) return;
  isDrag = false;
  if (currentPageIndex <= 0) return;
  TurnTo(currentPageIndex - 1);
}

void PageScrollRect::OnBeginDrag(engine::ui::PointerEventData&) {
  isDrag = true;
  RectTransform* content = Content();
  startBeginDragX = content ? content->localPosition().x : 0.f;
  engine::Log::Infof("start:{}", startBeginDragX);
}

void PageScrollRect::OnEndDrag(engine::ui::PointerEventData&) {
  // A drag during a deletion leaves the row still until the pages are laid out again.
  if (deleting_) return;
  isDrag = false;
  RectTransform* content = Content();
  if (!content) return;
  // A drag from -100 to -230 gives -130 and turns to the next page. Less than 100 either way turns
  // to the same page, which slides the row back and still calls TurnPageCallBack. A long drag past
  // either end returns early, and Update brings the row back to the old target.
  const float d = content->localPosition().x - startBeginDragX;
  int index = currentPageIndex;
  if (d <= -100.f) {
    if (currentPageIndex >= pageCount - 1) return;
    index = currentPageIndex + 1;
  } else if (d >= 100.f) {
    if (currentPageIndex <= 0) return;
    index = currentPageIndex - 1;
  }
  TurnTo(index);
}

// The current index is used for both page and the content's children, so the two must match one to
// one before anything starts. The removal itself waits in FinishDelete until the slide to the
// neighbour has ended.
void PageScrollRect::DeletePage() {
  RectTransform* content = Content();
  if (deleting_ || !content || currentPageIndex < 0 || currentPageIndex >= content->childCount() ||
      static_cast<int>(page.size()) != content->childCount())
    return;
  // The only page has no neighbour to slide to; the row keeps it.
  if (pageCount < 2) {
    engine::Log::Warning("PageScrollRect: the only page is not deleted");
    return;
  }
  isDrag = true;
  deleting_ = true;
  GameObject* current = content->GetChild(currentPageIndex)->gameObject();
  if (current->transform()->childCount() > 0) engine::DOScale(current->transform()->GetChild(0), 0.f, 0.5f);
  const bool last = currentPageIndex == pageCount - 1;
  // The last page slides to the one before it, any other page to the one after it.
  const float to = page[static_cast<std::size_t>(last ? currentPageIndex - 1 : currentPageIndex + 1)];
  // Either object may be destroyed during the half second, so the completion callback holds weak
  // references.
  engine::Ref<PageScrollRect> self(this);
  engine::Ref<GameObject> removed(current);
  engine::DOLocalMoveX(content, to, 0.5f).OnComplete([self, removed] {
    if (PageScrollRect* pages = self.get()) pages->FinishDelete(removed.get());
  });
}

void PageScrollRect::FinishDelete(GameObject* removed) {
  deleting_ = false;
  RectTransform* content = Content();
  if (!content) return;
  // Must be immediate: Layout counts the children next and would give the removed page a place.
  if (removed) engine::DestroyImmediate(removed);
  // Compared with the old count, so this must come before the decrement. For a page that was not
  // last the index stays, since the next page moves into its place. With width 200 and no spacing,
  // deleting page 1 of three slides to -500; after Layout the same neighbour is at -300, and
  // ShowCurrent jumps there with no visible change.
  if (currentPageIndex == pageCount - 1) currentPageIndex -= 1;
  pageCount -= 1;
  Layout();
  currentPageIndex = std::clamp(currentPageIndex, 0, std::max(0, static_cast<int>(page.size()) - 1));
  ShowCurrent();
  if (TurnPageCallBack) TurnPageCallBack(currentPageIndex);
  if (DeleteCallBack) DeleteCallBack(currentPageIndex);
}
