#pragma once
// Lua bindings and component types of the toolkit's drag and drop, under
// host.KPLibraryOrvaneVui.*: SpriteDrag and VuiDrag with TriggerType and DragBackEffect.
//
//   local drag = piece:GetComponent("KPLibraryOrvaneVui.SpriteDrag")
//   drag.sendHoverEvent = true
//   drag.DragValidCheckEvent = function() return not Locked end
//   drag.OnEndDragAction:Add(function(d) print(d.dragTarget.position.x) end)
//
// Called from the interaction room's registration.
void RegisterToolkitDragBindings();
void RegisterToolkitDragTypes();
