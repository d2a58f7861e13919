#pragma once
// Registers the content subsystem's components with the factory (once).
void RegisterContentTypes();
