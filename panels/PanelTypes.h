#pragma once
// Start-up of the common panels: the component types scenes and templates
// may place. Idempotent.
void RegisterPanelTypes();
