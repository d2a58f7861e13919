/*
 * Makes the spring bone types known to the component factory and to Lua.
 * RegisterToolkitBonesBindings is the full entry point: it checks the Lua registry, then sets up
 * the engine's bindings, the component type and the toolkit's own classes in that order. The
 * component type can also be registered alone, without touching Lua.
 */
#include "toolkit/bones/lua/BonesBindings.h"

#include <utility>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/bones/SpringSkeleton.h"

namespace {

namespace lua = engine::lua;
using TAMSEL::SpringBone;
using TAMSEL::SpringCollider;
using TAMSEL::SpringSkeleton;

void BindSpringSkeleton() {
  lua::Record<SpringCollider>("TAMSEL.SpringCollider")
      .Field("Radius", &SpringCollider::Radius)
      .Field("transform", &SpringCollider::transform);
  // Scripts can reach the simulation state too. Rest values set here are overwritten when the bone
  // is assigned through SpringBones, unless its transform or tip is missing.
  lua::Record<SpringBone>("TAMSEL.SpringBone")
      .Field("FixTransform", &SpringBone::FixTransform)
      .Field("transform", &SpringBone::transform)
      .Field("Stiffness", &SpringBone::Stiffness)
      .Field("Radius", &SpringBone::Radius)
      .Field("Drag", &SpringBone::Drag)
      .Field("DynamicRatio", &SpringBone::DynamicRatio)
      .Field("IsEnable", &SpringBone::IsEnable)
      .Field("mInitialLocalRotation", &SpringBone::mInitialLocalRotation)
      .Field("mInitialLocalRecover", &SpringBone::mInitialLocalRecover)
      .Field("mCurrReferencePos", &SpringBone::mCurrReferencePos)
      .Field("mPrevReferencePos", &SpringBone::mPrevReferencePos)
      .Field("mInitialSpringLength", &SpringBone::mInitialSpringLength)
      .Method("ResetPosture", &SpringBone::ResetPosture)
      .Method("UpdateSpring", &SpringBone::UpdateSpring);
  using S = SpringSkeleton;
  // The two lists are properties so that assigning goes through the setters; for SpringBones that
  // takes the rest pose. The getters return copies, so changing a fetched list does not alter the
  // component until it is assigned back.
  lua::Bind<S>("TAMSEL.SpringSkeleton")
      .Base<engine::Component>()
      .Field("Gravity", &S::Gravity)
      .Field("RandomGravity", &S::RandomGravity)
      .Field("RandomGravitySpeed", &S::RandomGravitySpeed)
      .Field("StiffnessScale", &S::StiffnessScale)
      .Field("DynamicRatio", &S::DynamicRatio)
      .Field("DragScale", &S::DragScale)
      .Property(
          "SpringColliders", [](const S& s) { return s.SpringColliders(); },
          [](S& s, std::vector<SpringCollider> colliders) { s.SetSpringColliders(std::move(colliders)); })
      .Property(
          "SpringBones", [](const S& s) { return s.SpringBones(); },
          [](S& s, std::vector<SpringBone> bones) { s.SetSpringBones(std::move(bones)); })
      .Method("SetEnable", &S::SetEnable)
      .Method("SetScale", &S::SetScale)
      .Method("Simulate", &S::Simulate);
}

}  // namespace

void RegisterToolkitBonesTypes() {
  // The static's initialiser runs once per process, so repeated calls register the component a
  // single time, even when the Lua side is bound again.
  static const bool done = [] {
    engine::ComponentFactory::Register<SpringSkeleton>("SpringSkeleton");
    return true;
  }();
  (void)done;
}

void RegisterToolkitBonesBindings() {
  // The class itself serves as the mark: once it is in the registry, there is nothing left to do.
  if (lua::detail::Registry::Get().FindClass(typeid(SpringSkeleton))) return;
  lua::RegisterEngineBindings();
  RegisterToolkitBonesTypes();
  BindSpringSkeleton();
}
