#pragma once
// Lua bindings and component types of the toolkit's scroll views, under host.*:
//   PageScrollRect, ScrollIndexCallback, PageView, PageIndicator.
//
//   local pages = go:GetComponent("PageScrollRect")
//   pages.InstantiateCallBack = function(number, page) ... end
//   pages:InitData(5, 0)
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitScrollViewBindings();
void RegisterToolkitScrollViewTypes();
