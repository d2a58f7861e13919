#pragma once
// The painting subsystem's script bindings, registered in parts (one file
// each, to keep each compile small) by RegisterPaintingBindings.
namespace painting_parts {
void BindTexture2DIO();
void BindPainters();
void BindFront();
void BindDrawingBoard();
}  // namespace painting_parts
