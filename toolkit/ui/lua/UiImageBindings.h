#pragma once
// Lua bindings and the component types of the toolkit's UI images and
// display helpers, under host.*: AdvancedImage, ExtendImage, ExtendRawImage,
// AnimateTiledTexture, CameraFacing (with CameraFacing.Axis).
//
//   local image = go:AddComponent("AdvancedImage")
//   image.horizontalMirror = true
//   image:SetNativeSize()
//   image.visible = false                       -- culled, still enabled
//   local sheet = go:GetComponent("AnimateTiledTexture")
//   local id = sheet:RegisterCallback(function() print("done") end)
//   sheet:Play()
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitUiImageBindings();
void RegisterToolkitUiTypes();
