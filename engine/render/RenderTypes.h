#pragma once
// Registers the render components with the factory and the texture file
// decoders with the resources (idempotent).
namespace engine {
void RegisterRenderTypes();
}
