#pragma once
// Registers the render components with the factory (idempotent).
namespace engine {
void RegisterRenderTypes();
}
