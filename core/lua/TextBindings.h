#pragma once
// Lua bindings of the text table and the language helper (I18N, LocalizeUtil).
void RegisterTextBindings();
