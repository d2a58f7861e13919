/*
 * Makes the paged scroll view and its page dots usable from Lua by describing their C++ members to
 * the binding layer. One function does the work: it returns early if the scroll view is already
 * known, registers the general engine bindings, and only then binds the two classes, whose bases
 * are engine types.
 */
#include "engine/lua/PagedScrollBindings.h"

#include <optional>

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/ui/PageDots.h"
#include "engine/ui/PagedScrollRect.h"

namespace engine::lua {

void RegisterPagedScrollBindings() {
  using engine::ui::PagedScrollRect;
  // PagedScrollRect stands for both classes here, as PageDots is bound in the same call.
  if (detail::Registry::Get().FindClass(typeid(PagedScrollRect))) return;
  RegisterEngineBindings();
  // Init may be called without a page, which then becomes 0.
  Bind<PagedScrollRect>("engine.UI.PagedScrollRect")
      .Base<engine::ui::ScrollRect>()
      .Method("GotoPage", &PagedScrollRect::GotoPage)
      .Method("NextPage", &PagedScrollRect::NextPage)
      .Method("PrevPage", &PagedScrollRect::PrevPage)
      .Method("HasNextPage", &PagedScrollRect::HasNextPage)
      .Method("HasPrevPage", &PagedScrollRect::HasPrevPage)
      .Method("Init", [](PagedScrollRect& v, std::optional<int> page) { v.Init(page.value_or(0)); })
      .Property("currentPage", &PagedScrollRect::currentPage)
      .Field("pageDamp", &PagedScrollRect::pageDamp)
      .Field("dragEnableOutSide", &PagedScrollRect::dragEnableOutSide)
      .Field("autoInit", &PagedScrollRect::autoInit)
      .Event("onScrollOver", &PagedScrollRect::onScrollOver)
      .Event("onPageChange", &PagedScrollRect::onPageChange);
  using engine::ui::PageDots;
  // pageCount has a getter alone and counts the children afresh at each read, so it follows dots
  // being added or removed.
  Bind<PageDots>("engine.UI.PageDots")
      .Base<engine::Component>()
      .Method("ShowPage", &PageDots::ShowPage)
      .Property("defaultState", [](PageDots& d) { return d.defaultState; },
                [](PageDots& d, std::shared_ptr<engine::Sprite> s) { d.defaultState = std::move(s); })
      .Property("selectedState", [](PageDots& d) { return d.selectedState; },
                [](PageDots& d, std::shared_ptr<engine::Sprite> s) { d.selectedState = std::move(s); })
      .Field("interactive", &PageDots::interactive)
      .Field("space", &PageDots::space)
      .Property("pageCount", [](const PageDots& d) { return static_cast<int>(d.children.size()); })
      .Field("m_prevPage", &PageDots::m_prevPage);
}

}  // namespace engine::lua
