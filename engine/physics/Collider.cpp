/*
 * Enters each collider in the physics world when it is constructed and takes it out of both worlds
 * on destruction.
 */
#include "engine/physics/Collider.h"

#include "engine/physics/DynamicsWorld.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

Collider::Collider() { detail::PhysicsWorld::Get().Register(this); }

Collider::~Collider() {
  detail::DynamicsWorld::Get().ColliderGone(this);
  detail::PhysicsWorld::Get().Unregister(this);
}

}  // namespace engine
