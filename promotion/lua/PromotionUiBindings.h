#pragma once
// Lua bindings of the promotion widgets (paged views and their dots, web images, the more-games page).
void RegisterPromotionUiBindings();
