#pragma once
// Lua bindings of the daily bonus, under host.TAMSEL.MODULE.DailyBonus.*:
// C (the calendar), ItemState, ClaimFrom, BonusItemScript, FingerHintScript,
// DailyBonusMainScript, DailyBonusManager; and host.engine.UI.SkeletonGraphic.
//
//   local panel = host.TAMSEL.MODULE.DailyBonus.DailyBonusManager.Show(icons, boxIcons, {10, 20}, "UI",
//       function(root) end, function(index, from) GiveReward(index, from) end, true, function() end)
//
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterDailyBonusBindings();
