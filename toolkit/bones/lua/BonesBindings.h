#pragma once
// Lua bindings and component types of the toolkit's bone rigs, under host.*:
//   TAMSEL.SpringSkeleton (with the TAMSEL.SpringBone and TAMSEL.SpringCollider records).
//
//   local rig = go:AddComponent("TAMSEL.SpringSkeleton")
//   rig.SpringColliders = {{transform = head.transform, Radius = 0.3}}
//   rig.SpringBones = {{transform = tail.transform, FixTransform = tip.transform, Stiffness = 2}}
//   rig:SetScale(0.5)
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitBonesBindings();
void RegisterToolkitBonesTypes();
