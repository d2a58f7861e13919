#pragma once
// Lua bindings and component types of the toolkit's screen adaptation, under host.*:
//   SafeArea, Commons.Utils (with Commons.Utils.ScreenType), GameViewAnchor,
//   KPLibraryOrvaneVui.GameViewLayerScalar, Native2DLayerScaler,
//   Native2dCamera2DSetting, GameConfigPath, VuiTools and AtlasImage.
//
//   if host.Commons.Utils.GetScreenType() == host.Commons.Utils.ScreenType.NotchPhone then ... end
//   local anchor = go:AddComponent("GameViewAnchor")
//   anchor.anchorPostion = host.GameViewAnchorPos.Bottom
//   host.VuiTools.SetUI(nil)                 -- the built-in UI root
//   local button = host.VuiTools.AddButton(parent, sprite, function() print("tap") end)
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitScreenBindings();
void RegisterToolkitScreenTypes();
