#pragma once
// Lua bindings of the UI support components (SafeAreaVui, FloatingImage, SortLayerHelperScript, FocusInputFields).
void RegisterUiSupportBindings();
