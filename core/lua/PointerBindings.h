#pragma once
// Lua bindings of the per-object pointer-event hub (EventTriggerListener).
void RegisterPointerBindings();
