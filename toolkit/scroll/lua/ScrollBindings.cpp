/*
 * Registers the scroll components with the component factory and describes them to Lua.
 * RegisterToolkitScrollViewBindings runs the steps in order: the engine's bindings, the component
 * types, then the toolkit's classes. The two registrations are guarded differently: a static lets
 * the types through once per process, while the bindings look in the Lua registry, so they are
 * made again once it has been emptied.
 */
#include "toolkit/scroll/lua/ScrollBindings.h"

#include <functional>
#include <memory>
#include <optional>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/LoopScrollBindings.h"
#include "engine/lua/Lua.h"
#include "engine/lua/PagedScrollBindings.h"
#include "toolkit/scroll/PageIndicator.h"
#include "toolkit/scroll/PageScrollRect.h"
#include "toolkit/scroll/PageView.h"
#include "toolkit/scroll/ScrollIndexCallback.h"

namespace {

namespace lua = engine::lua;
using engine::GameObject;
using engine::ui::PointerEventData;

void BindPageScrollRect() {
  using P = PageScrollRect;
  // State that the component works out itself, such as the current page and the page positions,
  // has a getter but no setter, so scripts can read it and change pages only through the methods.
  // The getter of page returns a copy of the vector, so editing the result moves nothing.
  lua::Bind<P>("PageScrollRect")
      .Base<engine::Component>()
      .Property("itemPrefab", [](const P& p) { return p.itemPrefab; },
                [](P& p, std::shared_ptr<engine::ObjectTemplate> t) { p.itemPrefab = std::move(t); })
      .Field("smooting", &P::smooting)
      .Field("spacing", &P::spacing)
      .Property("rect", [](const P& p) { return p.rect.get(); })
      .Property("page", [](const P& p) { return p.page; })
      .Property("targetHorizontal", [](const P& p) { return p.targetHorizontal; })
      .Property("isDrag", [](const P& p) { return p.isDrag; })
      .Property("startBeginDragX", [](const P& p) { return p.startBeginDragX; })
      .Property("currentPageIndex", [](const P& p) { return p.currentPageIndex; })
      .Property("pageCount", [](const P& p) { return p.pageCount; })
      .Property("pageSize", [](const P& p) { return p.pageSize; })
      // Functions to set; reading tells whether one is set.
      .Property("InstantiateCallBack", [](const P& p) { return static_cast<bool>(p.InstantiateCallBack); },
                [](P& p, std::function<void(int, GameObject*)> f) { p.InstantiateCallBack = std::move(f); })
      .Property("DeleteCallBack", [](const P& p) { return static_cast<bool>(p.DeleteCallBack); },
                [](P& p, std::function<void(int)> f) { p.DeleteCallBack = std::move(f); })
      .Property("TurnPageCallBack", [](const P& p) { return static_cast<bool>(p.TurnPageCallBack); },
                [](P& p, std::function<void(int)> f) { p.TurnPageCallBack = std::move(f); })
      .Method("InitData", &P::InitData)
      .Method("NextPage", &P::NextPage)
      .Method("FrontPage", &P::FrontPage)
      .Method("DeletePage", &P::DeletePage)
      // The drag notifications, for scripts that forward their own drags (the data may be left out).
      .Method("OnBeginDrag", [](P& p, std::optional<PointerEventData*> e) {
        // The handler takes a reference, so a call with no data or with a null pointer gets a
        // default event that lives until the handler returns. The test checks the optional first
        // and the pointer inside it second.
        PointerEventData none;
        p.OnBeginDrag(e && *e ? **e : none);
      })
      .Method("OnEndDrag", [](P& p, std::optional<PointerEventData*> e) {
        PointerEventData none;
        p.OnEndDrag(e && *e ? **e : none);
      });
}

void BindPageView() {
  // Comes before the binds below, which name the engine's PagedScrollRect and PageDots as their
  // bases.
  lua::RegisterPagedScrollBindings();
  lua::Bind<PageView>("PageView")
      .Base<engine::ui::PagedScrollRect>()
      .Method("ShowPage", &PageView::ShowPage)
      .Property("totalPage", &PageView::totalPage)
      .Property("pageIndicator", [](PageView& v) { return v.pageIndicator.get(); },
                [](PageView& v, PageIndicator* dots) { v.pageIndicator = dots; });
  // The iPage getter gives a typed null whatever was set, so a script cannot fetch the view back
  // from its dots.
  lua::Bind<PageIndicator>("PageIndicator")
      .Base<engine::ui::PageDots>()
      .Method("Build", &PageIndicator::Build)
      // Write-only: the paged view the dots turn.
      .Property("iPage", [](PageIndicator&) { return static_cast<PageView*>(nullptr); },
                [](PageIndicator& d, PageView* view) { d.set_iPage(view); });
}

// The looped list is the engine's; its cells' component is the toolkit's.
void BindLoopedList() {
  lua::RegisterLoopScrollBindings();
  // ScrollCellIndex is the same method the cell's message runs, so a script call also renames the
  // cell before the callback.
  lua::Bind<ScrollIndexCallback>("ScrollIndexCallback")
      .Base<engine::Component>()
      // A function to set; reading tells whether one is set.
      .Property("scrollCellIndex", [](const ScrollIndexCallback& c) { return static_cast<bool>(c.scrollCellIndex); },
                [](ScrollIndexCallback& c, std::function<void(int, GameObject*)> f) { c.scrollCellIndex = std::move(f); })
      .Method("ScrollCellIndex", &ScrollIndexCallback::ScrollCellIndex);
}

}  // namespace

void RegisterToolkitScrollViewTypes() {
  // A local static is initialised on the first call only, so rebuilding the bindings does not
  // register the component names again.
  static const bool done = [] {
    engine::ComponentFactory::Register<PageScrollRect>("PageScrollRect");
    engine::ComponentFactory::Register<PageView>("PageView");
    engine::ComponentFactory::Register<PageIndicator>("PageIndicator");
    engine::ComponentFactory::Register<ScrollIndexCallback>("ScrollIndexCallback");
    return true;
  }();
  (void)done;
}

void RegisterToolkitScrollViewBindings() {
  // PageScrollRect is the first class bound here and stands for the whole set: if the registry
  // knows it, nothing is bound twice.
  if (lua::detail::Registry::Get().FindClass(typeid(PageScrollRect))) return;
  lua::RegisterEngineBindings();
  RegisterToolkitScrollViewTypes();
  BindPageScrollRect();
  BindPageView();
  BindLoopedList();
}
