#pragma once
// Lua bindings of the dynamics world, meshes and particles, under host.engine:
//   Rigidbody, SpringJoint, PhysicMaterial (with PhysicMaterialCombine),
//   ForceMode, RigidbodyConstraints, the dynamics members of Physics and
//   Collider, Mesh, MeshFilter, Material, GL (immediate mode), Gradient,
//   ParticleSystem (with its EmissionModule), ParticleSystemRenderer,
//   TrailRenderer.
//
//   local body = go:AddComponent("engine.Rigidbody")
//   body:AddForce({x = 0, y = 5, z = 0}, host.engine.ForceMode.Impulse)
//   host.engine.Physics.IgnoreCollision(a, b, true)
//
// Idempotent; runs again after engine::lua::ResetBindings(). The subsystems
// whose classes use these call it from their own registration.
namespace engine::lua {
void RegisterDynamicsBindings();
}
