#pragma once
// Registers the collider components with the factory (idempotent).
namespace engine {
void RegisterPhysicsTypes();
}
