#pragma once
// Lua bindings and the component type of the toolkit's camera pan and zoom, under host.*:
//   KPCameraMoveZoom.
//
//   local mover = camera.gameObject:AddComponent("KPCameraMoveZoom")
//   mover.GroundRegionPolys = {{x = -20, y = -20}, {x = 20, y = -20}, {x = 20, y = 20}, {x = -20, y = 20}}
//   mover.OnZoom:Add(function(sender, distance) print(distance) end)
//   mover:MoveToTarget(house.transform.position)
//   local hit, point = mover:CalcHitGroundPointByScreenPos({x = 400, y = 300})
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitCameraBindings();
void RegisterToolkitCameraTypes();
