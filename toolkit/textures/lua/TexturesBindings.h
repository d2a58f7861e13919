#pragma once
// Lua bindings and the component and record types of the toolkit's texture
// cache, under host.*: DynamicAssetManager, DynamicAsset, DynamicAssetData
// with its records SpriteInfo and TrimInfo, SetTextureScript.
//
//   local cache = host.DynamicAssetManager.Instance
//   local hat = cache:GetTexture("Assets/MainApp/Textures/Hat.bytes", false, "Root/Hat")
//   cache:RemoveTexture("Assets/MainApp/Textures/Hat.bytes", false)
//   local shown = go:AddComponent("DynamicAsset")
//   shown.targetPath = "Assets/MainApp/Textures/Hat.bytes"
//   shown:LoadTexture(true)
//   local data = shown.dynamicAssetData
//   for _, record in ipairs(data:GetListOfSprites("hat red")) do print(record.name, record.rect.width) end
//   shown.spriteName = "hat_red"
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitTexturesBindings();
void RegisterToolkitTexturesTypes();
