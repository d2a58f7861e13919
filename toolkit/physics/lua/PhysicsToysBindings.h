#pragma once
// Lua bindings and component types of the toolkit's physics toys, under host.*:
//   KPJellyObject (with the KPJellyObject.ReferencePoint record), KPDragRigidBody.
//
//   local jelly = go:AddComponent("KPJellyObject")
//   jelly:Jump(50)
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitPhysicsToysBindings();
void RegisterToolkitPhysicsToysTypes();
