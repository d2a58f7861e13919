#pragma once
// Lua bindings of the ZNUtils screenshots and watermark (on host.ZNUtils).
void RegisterScreenshotBindings();
