#pragma once
// Lua bindings and component types of the toolkit's scroll views, under host.*:
//   PageScrollRect, ScrollIndexCallback, PageView, PageIndicator, and the engine's looped list
//   engine.UI.LoopScrollRect whose cells ScrollIndexCallback serves.
//
//   local pages = go:GetComponent("PageScrollRect")
//   pages.InstantiateCallBack = function(number, page) ... end
//   pages:InitData(5, 0)
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitScrollViewBindings();
void RegisterToolkitScrollViewTypes();
