#pragma once
// Lua bindings of the toolkit's game-side utilities, under host.*:
//   KestoCSUtils and ABConfVersionType.
//
//   if host.KestoCSUtils.IsOldUser() then ... end
//   local path = host.KestoCSUtils.GetBeizerList(8, from, control, to)
//   host.KestoCSUtils.SavePartScreenByGo(frame, host.engine.Application.persistentDataPath .. "/shot.png")
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterToolkitUtilsBindings();
