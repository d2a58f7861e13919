#pragma once
// Lua bindings and component types of the toolkit's runtime meshes, under host.*:
//   KPCuttingTool, KPMeshCutter, KPSpriteSheet, TAMSEL.Water, KPFluidWave (with the KPWaveInfo record).
//
//   local ok, left, right = melon:GetComponent("KPCuttingTool"):Cut({x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0})
//   puddle:AddWaveInLocalPosition({x = 1, y = 0, z = 0})
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitMeshesBindings();
void RegisterToolkitMeshesTypes();
