#pragma once
// The engine's page-snapping scroll view under host.engine.UI.PagedScrollRect:
// what every paged view shows scripts (page turns, the current page, the
// glide settings and the page events). Views built on it bind themselves with
// .Base<engine::ui::PagedScrollRect>() after calling this; idempotent.
//
//   view:GotoPage(2, true)
//   view.onPageChange:Add(function() print(view.currentPage) end)
namespace engine::lua {

void RegisterPagedScrollBindings();

}  // namespace engine::lua
