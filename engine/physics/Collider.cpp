#include "engine/physics/Collider.h"

#include "engine/physics/PhysicsWorld.h"

namespace engine {

Collider::Collider() { detail::PhysicsWorld::Get().Register(this); }

Collider::~Collider() { detail::PhysicsWorld::Get().Unregister(this); }

}  // namespace engine
