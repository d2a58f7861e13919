/*
 * Exposes rigid bodies, joints, colliders, meshes, materials, immediate-mode drawing, gradients
 * and particle systems to Lua by filling the shared binding registry. The single public entry
 * point looks in that registry first, makes sure the engine's own bindings exist, and then runs
 * three local helpers in turn. Each helper chains names to member pointers, or to small lambdas
 * where a script may leave out arguments or a value needs wrapping. The registry is the sole state
 * used here, so it alone decides whether the work is done again.
 */
#include "engine/lua/DynamicsBindings.h"

#include <memory>
#include <optional>
#include <vector>

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicMaterial.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Gradient.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Particles.h"

namespace engine::lua {
namespace {

// Registers the simulation side: force modes, constraints, bodies, springs, friction materials,
// and the collider and world members that go with them. The string given to each Enum or Bind is
// the name scripts see, so changing one breaks scripts even though the C++ still compiles.
void BindBodies() {
  Enum<ForceMode>("engine.ForceMode")
      .Value("Force", ForceMode::Force)
      .Value("Impulse", ForceMode::Impulse)
      .Value("VelocityChange", ForceMode::VelocityChange)
      .Value("Acceleration", ForceMode::Acceleration);
  using C = RigidbodyConstraints;
  // Constraints are exposed as static members of a bound class, not through Enum as ForceMode is,
  // so each one reaches Lua as a RigidbodyConstraints value of the kind the body's constraints
  // field holds.
  Bind<C>("engine.RigidbodyConstraints")
      .StaticField("None", &C::None)
      .StaticField("FreezePositionX", &C::FreezePositionX)
      .StaticField("FreezePositionY", &C::FreezePositionY)
      .StaticField("FreezePositionZ", &C::FreezePositionZ)
      .StaticField("FreezeRotationX", &C::FreezeRotationX)
      .StaticField("FreezeRotationY", &C::FreezeRotationY)
      .StaticField("FreezeRotationZ", &C::FreezeRotationZ)
      .StaticField("FreezePosition", &C::FreezePosition)
      .StaticField("FreezeRotation", &C::FreezeRotation)
      .StaticField("FreezeAll", &C::FreezeAll);
  // Turns a missing mode into Force, so body:AddForce(v) acts like body:AddForce(v,
  // ForceMode.Force). The lambdas below capture it by copy because they are called long after
  // BindBodies has returned; a reference capture would dangle.
  auto mode = [](std::optional<ForceMode> m) { return m.value_or(ForceMode::Force); };
  // Field gives scripts the data member itself, while Property goes through accessor functions, so
  // mass, velocity, isKinematic and the like must stay properties to keep their setters running.
  // worldCenterOfMass, position and rotation are given a getter and no setter; scripts move a body
  // with MovePosition and MoveRotation instead.
  Bind<Rigidbody>("engine.Rigidbody")
      .Base<Component>()
      .Property("mass", &Rigidbody::mass, &Rigidbody::set_mass)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Field("useGravity", &Rigidbody::useGravity)
      .Property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::set_isKinematic)
      .Field("constraints", &Rigidbody::constraints)
      .Property("centerOfMass", &Rigidbody::centerOfMass, &Rigidbody::set_centerOfMass)
      .Property("worldCenterOfMass", &Rigidbody::worldCenterOfMass)
      .Property("velocity", &Rigidbody::velocity, &Rigidbody::set_velocity)
      .Property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::set_angularVelocity)
      .Property("position", &Rigidbody::position)
      .Property("rotation", &Rigidbody::rotation)
      .Method("ResetCenterOfMass", &Rigidbody::ResetCenterOfMass)
      .Method("MovePosition", &Rigidbody::MovePosition)
      .Method("MoveRotation", &Rigidbody::MoveRotation)
      .Method("AddForce", [mode](Rigidbody& b, Vector3 f, std::optional<ForceMode> m) { b.AddForce(f, mode(m)); })
      .Method("AddRelativeForce",
              [mode](Rigidbody& b, Vector3 f, std::optional<ForceMode> m) { b.AddRelativeForce(f, mode(m)); })
      .Method("AddForceAtPosition", [mode](Rigidbody& b, Vector3 f, Vector3 at, std::optional<ForceMode> m) {
        // The optional mode is the last parameter, after both the force and the point, so a script
        // can drop it without shifting the two vectors.
        b.AddForceAtPosition(f, at, mode(m));
      })
      .Method("AddTorque", [mode](Rigidbody& b, Vector3 t, std::optional<ForceMode> m) { b.AddTorque(t, mode(m)); })
      .Method("AddRelativeTorque",
              [mode](Rigidbody& b, Vector3 t, std::optional<ForceMode> m) { b.AddRelativeTorque(t, mode(m)); })
      .Method("IsSleeping", &Rigidbody::IsSleeping)
      .Method("WakeUp", &Rigidbody::WakeUp)
      .Method("Sleep", &Rigidbody::Sleep);
  // All joint settings are plain fields, so assigning one from Lua runs no setter. Anything that
  // must react to a change, such as a new connectedBody, has to read the field again.
  Bind<SpringJoint>("engine.SpringJoint")
      .Base<Component>()
      .Field("connectedBody", &SpringJoint::connectedBody)
      .Field("anchor", &SpringJoint::anchor)
      .Field("connectedAnchor", &SpringJoint::connectedAnchor)
      .Field("autoConfigureConnectedAnchor", &SpringJoint::autoConfigureConnectedAnchor)
      .Field("spring", &SpringJoint::spring)
      .Field("damper", &SpringJoint::damper)
      .Field("minDistance", &SpringJoint::minDistance)
      .Field("maxDistance", &SpringJoint::maxDistance)
      .Field("enableCollision", &SpringJoint::enableCollision)
      .Field("currentForce", &SpringJoint::currentForce);
  Enum<PhysicMaterialCombine>("engine.PhysicMaterialCombine")
      .Value("Average", PhysicMaterialCombine::Average)
      .Value("Minimum", PhysicMaterialCombine::Minimum)
      .Value("Multiply", PhysicMaterialCombine::Multiply)
      .Value("Maximum", PhysicMaterialCombine::Maximum);
  // The two combine fields take PhysicMaterialCombine values, the enum registered just above.
  Bind<PhysicMaterial>("engine.PhysicMaterial")
      .Base<Asset>()
      .Field("dynamicFriction", &PhysicMaterial::dynamicFriction)
      .Field("staticFriction", &PhysicMaterial::staticFriction)
      .Field("bounciness", &PhysicMaterial::bounciness)
      .Field("frictionCombine", &PhysicMaterial::frictionCombine)
      .Field("bounceCombine", &PhysicMaterial::bounceCombine)
      .StaticMethod("New", [](std::optional<std::string> name) {
        // The name is optional: New() yields a material called "New PhysicMaterial" and New("Ice")
        // one called "Ice". Returning a shared_ptr lets the script and any collider given the
        // material share ownership of it.
        return std::make_shared<PhysicMaterial>(name.value_or("New PhysicMaterial"));
      });
  // Lists just the members tied to dynamics. material has a getter alone, called on a non-const
  // Collider, so scripts assign a material through sharedMaterial.
  Bind<Collider>("engine.Collider")
      .Field("sharedMaterial", &Collider::sharedMaterial)
      .Property("material", [](Collider& c) { return c.material(); })
      .Property("attachedRigidbody", &Collider::attachedRigidbody)
      .Property("bounds", &Collider::bounds);
  // Leaving out the last argument of the two Ignore functions means true: IgnoreCollision(a, b)
  // turns ignoring on, and IgnoreCollision(a, b, false) passes false. The layer version does the
  // same with two integer layers. The matching Get functions have no optional arguments and are
  // bound directly.
  Bind<Physics>("engine.Physics")
      .StaticProperty("gravity", &Physics::gravity, &Physics::set_gravity)
      .StaticMethod("IgnoreCollision",
                    [](Collider* a, Collider* b, std::optional<bool> on) { Physics::IgnoreCollision(a, b, on.value_or(true)); })
      .StaticMethod("GetIgnoreCollision", &Physics::GetIgnoreCollision)
      .StaticMethod("IgnoreLayerCollision",
                    [](int a, int b, std::optional<bool> on) { Physics::IgnoreLayerCollision(a, b, on.value_or(true)); })
      .StaticMethod("GetIgnoreLayerCollision", &Physics::GetIgnoreLayerCollision)
      .StaticMethod("Simulate", &Physics::Simulate);
}

// Registers geometry and drawing. It has to run before BindParticles, which names Renderer, bound
// here, as a base class.
void BindMeshes() {
  // Vertex data is read and replaced as whole lists through accessors. The triangles setter takes
  // its list by value and moves it on, which can spare a copy of a large index list. New makes an
  // empty mesh held by shared_ptr, ready to be filled and assigned to a MeshFilter.
  Bind<Mesh>("engine.Mesh")
      .Base<Asset>()
      .Property("vertices", &Mesh::vertices, &Mesh::set_vertices)
      .Property("triangles", &Mesh::triangles, [](Mesh& m, std::vector<int> t) { m.set_triangles(std::move(t)); })
      .Property("uv", &Mesh::uv, &Mesh::set_uv)
      .Property("normals", &Mesh::normals, &Mesh::set_normals)
      .Property("colors", &Mesh::colors, &Mesh::set_colors)
      .Property("bounds", &Mesh::bounds, &Mesh::set_bounds)
      .Property("vertexCount", &Mesh::vertexCount)
      .Method("RecalculateNormals", &Mesh::RecalculateNormals)
      .Method("RecalculateBounds", &Mesh::RecalculateBounds)
      .Method("MarkDynamic", &Mesh::MarkDynamic)
      .Method("Clear", &Mesh::Clear)
      .StaticMethod("New", [] { return std::make_shared<Mesh>(); });
  // sharedMesh and mesh go to separate accessor pairs, so they are not aliases and must not be
  // merged. The getter for mesh is called on a non-const filter.
  Bind<MeshFilter>("engine.MeshFilter")
      .Base<Component>()
      .Property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh)
      .Property("mesh", [](MeshFilter& f) { return f.mesh(); }, &MeshFilter::set_mesh);
  // The Lua name shaderName maps to the C++ accessors shader and set_shader. Unlike
  // PhysicMaterial.New, New here takes a required string, the shader, and not an optional name.
  // passCount has no setter.
  Bind<Material>("engine.Material")
      .Base<Asset>()
      .Property("shaderName", &Material::shader, [](Material& m, std::string s) { m.set_shader(std::move(s)); })
      .Property("color", &Material::color, &Material::set_color)
      .Property("mainTextureOffset", &Material::mainTextureOffset, &Material::set_mainTextureOffset)
      .Property("passCount", &Material::passCount)
      .Method("HasProperty", &Material::HasProperty)
      .Method("GetFloat", &Material::GetFloat)
      .Method("SetFloat", &Material::SetFloat)
      .Method("GetColor", &Material::GetColor)
      .Method("SetColor", &Material::SetColor)
      .Method("GetVector", &Material::GetVector)
      .Method("SetVector", &Material::SetVector)
      .Method("GetTextureOffset", &Material::GetTextureOffset)
      .Method("SetTextureOffset", &Material::SetTextureOffset)
      .Method("SetPass", &Material::SetPass)
      .StaticMethod("New", [](std::string shader) { return std::make_shared<Material>(std::move(shader)); });
  // The material getter needs a non-const Renderer, hence the lambda. ParticleSystemRenderer picks
  // this property up through its base.
  Bind<Renderer>("engine.Renderer").Property("material", [](Renderer& r) { return r.material(); }, &Renderer::set_material);
  Bind<Camera>("engine.Camera").Field("depthTextureMode", &Camera::depthTextureMode);
  // These are static calls passed straight through, with no guard object around them. A script has
  // to pair PushMatrix with PopMatrix and Begin with End itself, also when it leaves early.
  Bind<GL>("engine.GL")
      .StaticField("TRIANGLES", &GL::TRIANGLES)
      .StaticField("QUADS", &GL::QUADS)
      .StaticField("LINES", &GL::LINES)
      .StaticMethod("PushMatrix", &GL::PushMatrix)
      .StaticMethod("PopMatrix", &GL::PopMatrix)
      .StaticMethod("LoadOrtho", &GL::LoadOrtho)
      .StaticMethod("Begin", &GL::Begin)
      .StaticMethod("End", &GL::End)
      .StaticMethod("Vertex3", &GL::Vertex3)
      .StaticMethod("Color", &GL::Color)
      .StaticMethod("TexCoord2", &GL::TexCoord2);
}

// Registers gradients, particle systems and trails. Key and module records come before the classes
// that use them.
void BindParticles() {
  Record<GradientColorKey>("engine.GradientColorKey").Field("color", &GradientColorKey::color).Field("time", &GradientColorKey::time);
  Record<GradientAlphaKey>("engine.GradientAlphaKey").Field("alpha", &GradientAlphaKey::alpha).Field("time", &GradientAlphaKey::time);
  // New returns a Gradient by value, not through a shared_ptr as the assets above do. colorKeys
  // and alphaKeys have no setters, so keys are changed by calling SetKeys.
  Bind<Gradient>("engine.Gradient")
      .Method("SetKeys", &Gradient::SetKeys)
      .Method("Evaluate", &Gradient::Evaluate)
      .Property("colorKeys", &Gradient::colorKeys)
      .Property("alphaKeys", &Gradient::alphaKeys)
      .StaticMethod("New", [] { return Gradient(); });
  using PS = ParticleSystem;
  // This record is the type of the emission field below, so scripts reach the emission rate
  // through the particle system.
  Record<PS::EmissionModule>("engine.ParticleSystem.EmissionModule")
      .Field("enabled", &PS::EmissionModule::enabled)
      .Field("rateOverTime", &PS::EmissionModule::rateOverTime);
  // Omitted flags get their defaults in the lambdas: Play() becomes Play(true), Stop() becomes
  // Stop(true, false), and Stop(false) becomes Stop(false, false). Lua names are case-sensitive,
  // so the property isStopped and the method IsStopped are two separate entries, and both must
  // keep their spelling.
  Bind<PS>("engine.ParticleSystem")
      .Base<Component>()
      .Field("duration", &PS::duration)
      .Field("loop", &PS::loop)
      .Field("playOnAwake", &PS::playOnAwake)
      .Field("startLifetime", &PS::startLifetime)
      .Field("startSpeed", &PS::startSpeed)
      .Field("startSize", &PS::startSize)
      .Field("startColor", &PS::startColor)
      .Field("gravityModifier", &PS::gravityModifier)
      .Field("maxParticles", &PS::maxParticles)
      .Field("emission", &PS::emission)
      .Property("isPlaying", &PS::isPlaying)
      .Property("isEmitting", &PS::isEmitting)
      .Property("isStopped", &PS::isStopped)
      .Property("particleCount", &PS::particleCount)
      .Property("time", &PS::time)
      .Method("Play", [](PS& p, std::optional<bool> c) { p.Play(c.value_or(true)); })
      .Method("Stop", [](PS& p, std::optional<bool> c, std::optional<bool> clear) { p.Stop(c.value_or(true), clear.value_or(false)); })
      .Method("Clear", [](PS& p, std::optional<bool> c) { p.Clear(c.value_or(true)); })
      .Method("Emit", &PS::Emit)
      .Method("Simulate", &PS::Simulate)
      .Method("IsStopped", &PS::IsStopped)
      .Method("IsAlive", [](const PS& p, std::optional<bool> c) { return p.IsAlive(c.value_or(true)); });
  // Adds no members of its own; the entry exists so that the type is known to Lua and inherits
  // what is bound on Renderer.
  Bind<ParticleSystemRenderer>("engine.ParticleSystemRenderer").Base<Renderer>();
  // Names Component as its Lua base, not Renderer, so members bound on Renderer do not arrive
  // through this declaration.
  Bind<TrailRenderer>("engine.TrailRenderer")
      .Base<Component>()
      .Field("time", &TrailRenderer::time)
      .Field("startWidth", &TrailRenderer::startWidth)
      .Field("endWidth", &TrailRenderer::endWidth);
}

}  // namespace

void RegisterDynamicsBindings() {
  // Rigidbody stands for the whole group: it is bound by the first helper, so finding it means
  // this function has run since the registry was last emptied.
  if (detail::Registry::Get().FindClass(typeid(Rigidbody))) return;
  // Comes first because the helpers name Component and Asset as bases. It has its own registry
  // check, so calling it when the engine is already bound costs one lookup.
  RegisterEngineBindings();
  BindBodies();
  BindMeshes();
  BindParticles();
}

}  // namespace engine::lua
