#pragma once
// Lua bindings of the rate-for-reward banner, the parents' settings panel and
// the photo viewer, under host.TAMSEL.MODULE.*:
//
//   local banner = go:GetComponent("FiveStarRateScript")
//   banner.url = storeUrl
//   banner.OnFinishRate = function() GiveCoins(50) end
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterPanelPagesBindings();
