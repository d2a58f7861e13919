#include "engine/physics/PhysicsTypes.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

void RegisterPhysicsTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  // Creates the world and its reset hooks now rather than at the first query.
  detail::PhysicsWorld::Get();
  LayerMask::NameToLayer("Default");
  ComponentFactory::Register<BoxCollider>("BoxCollider");
  ComponentFactory::Register<SphereCollider>("SphereCollider");
  ComponentFactory::Register<MeshCollider>("MeshCollider");
  ComponentFactory::Register<Rigidbody>("Rigidbody");
  ComponentFactory::Register<SpringJoint>("SpringJoint");
}

}  // namespace engine
