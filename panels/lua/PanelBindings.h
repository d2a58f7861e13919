#pragma once
// Lua bindings of the common panels, under host.TAMSEL.MODULE.*: BasePanel,
// and the daily bonus (panels/lua/DailyBonusBindings.h).
//
//   local panel = go:GetComponent("BasePanel")
//   panel.OnClosed = function() print("closed") end
//   panel:Open(button.transform)      -- starts the open animation on the panel
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterPanelBindings();
