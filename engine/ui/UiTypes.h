#pragma once
// Registers the UI components with the factory (idempotent).
namespace engine::ui {
void RegisterUiTypes();
}
