#pragma once
// Lua bindings of the first scene's input components (ModifiedInputModule, KeyBoardEventsHandler).
void RegisterInputBindings();
