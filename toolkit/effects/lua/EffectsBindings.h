#pragma once
// Lua bindings and component types of the toolkit's effects, under host.*:
//   KPScratch, KPScratchRender, BaseEffectMono, BaseRecycleAbleEffect,
//   FgtMaterialGradient, DissolveEffect, Delay, DelayOperate (with its
//   DelayOperate.Operate record), EffectLevel, ParticleAutoDestruction,
//   ParticleScaler.
//
//   local scratch = camera:AddComponent("KPScratch")
//   scratch.OnScratchDragMoving:Add(function(s, delta) print(delta.x) end)
//   scratch:AddScratch({x = 0.1, y = 0.5}, {x = 0.9, y = 0.5})
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitEffectsBindings();
void RegisterToolkitEffectsTypes();
