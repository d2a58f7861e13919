#pragma once
// Lua bindings of the scene toolkit's script-facing classes, under host.*:
//   SceneVariables (with the SceneVariable record), RandomInstance,
//   ScheduleManager, TAMSEL.LiteSM and TAMSEL.LiteState.
//
//   local vars = go:GetComponent("SceneVariables")
//   local speed = vars:GetValueFloatByKey("speed")
//   host.ScheduleManager.Schedule(tick, 0.5, true, 1)   -- the same function unschedules:
//   host.ScheduleManager.UnSchedule(tick)
//   local sm = host.TAMSEL.LiteSM.New()
//   sm:Add("Idle", function(s) end, function(s) print(s.LoopTimes) end, nil)
//   sm.NextState = "Idle"; sm:Update(dt)
//
// Idempotent; runs again after engine::lua::ResetBindings(). The start-up
// adds it to the Lua host's registrars so every new state sees the classes.
void RegisterToolkitBindings();

// Registers the toolkit's components with the factory (once), so scenes
// and templates can place them and scripts can add them by name.
void RegisterToolkitTypes();
