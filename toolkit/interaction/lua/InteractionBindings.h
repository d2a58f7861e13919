#pragma once
// Lua bindings and the component types of the toolkit's touch and collider
// events, under host.*: InputTool, ColliderEventTriggerListener,
// ColliderEventChecker, GameViewInputManager (with TouchEvent),
// KestoUIEventListener, VuiEventDelegate, KPGestureProcessor, UIEventListener,
// EventTriggerListener (the toolkit's), PointerClickListener, UIExtFun.
//
//   local l = host.ColliderEventTriggerListener.Get(box)
//   l.OnDown:Add(function(go) print("down on " .. go.name) end)
//   local k = host.KestoUIEventListener.Get(card)
//   k.OnSingleClick:Add(function(go, data) print("tap") end)
//   host.UIExtFun.AddOnPointerClick(trigger, function() print("clicked") end)
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitInteractionBindings();
void RegisterToolkitInteractionTypes();
