#pragma once
// Lua bindings and the component type of the toolkit's scene scroll, under
// host.SceneScroll.
//
//   local scroll = street:GetComponent("SceneScroll")
//   scroll:ShowMapLeftPos(1, function() print("at the left end") end)
//   scroll:ShowGameObjectToScreenCenter(house, 0.5, false, nil)
//
// Called from the interaction room's registration.
void RegisterToolkitScrollBindings();
void RegisterToolkitScrollTypes();
