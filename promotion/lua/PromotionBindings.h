#pragma once
// The cross-promotion worker and its records for Lua (host.MoreGame.*).
void RegisterPromotionBindings();
