#pragma once
// Lua bindings and the component types of the toolkit's UI images, under
// host.*: AdvancedImage.
//
//   local image = go:AddComponent("AdvancedImage")
//   image.horizontalMirror = true
//   image:SetNativeSize()
//   image.visible = false                       -- culled, still enabled
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitUiImageBindings();
void RegisterToolkitUiTypes();
