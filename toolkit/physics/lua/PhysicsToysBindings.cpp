/*
 * Makes the two physics toys available to Lua and to the component factory. The binding entry
 * point first registers the engine and dynamics bindings, then the component types, then the toys'
 * own members. Factory registration happens once per process, while the Lua part is repeated
 * whenever the registry no longer knows the classes.
 */
#include "toolkit/physics/lua/PhysicsToysBindings.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/DynamicsBindings.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/physics/KPDragRigidBody.h"
#include "toolkit/physics/KPJellyObject.h"

namespace {

namespace lua = engine::lua;

void BindJelly() {
  using J = KPJellyObject;
  // Describes the elements of mReferencePoints, which the class binding below exposes.
  lua::Record<J::ReferencePoint>("KPJellyObject.ReferencePoint")
      .Field("Target", &J::ReferencePoint::Target)
      .Field("InitialPos", &J::ReferencePoint::InitialPos)
      .Field("OffsetPerFrame", &J::ReferencePoint::OffsetPerFrame);
  // The strings are the names scripts use, so renaming one breaks scripts even though the C++
  // still builds. Besides the serialized settings, some state filled in by Start is exposed, and
  // it is empty before then.
  lua::Bind<J>("KPJellyObject")
      .Base<engine::Component>()
      .Field("SubGameObjectName", &J::SubGameObjectName)
      .Field("ViscosityFactor", &J::ViscosityFactor)
      .Field("ReferencePointRadius", &J::ReferencePointRadius)
      .Field("IsInterconnect", &J::IsInterconnect)
      .Field("ReferencePointRoot", &J::ReferencePointRoot)
      .Field("IsKinematic", &J::IsKinematic)
      .Field("Mass", &J::Mass)
      .Field("Drag", &J::Drag)
      .Field("JDamper", &J::JDamper)
      .Field("JSpring", &J::JSpring)
      .Field("mReferencePoints", &J::mReferencePoints)
      .Field("mMainRigidbody", &J::mMainRigidbody)
      .Field("mVertexViscosityMap", &J::mVertexViscosityMap)
      .Method("Jump", &J::Jump)
      .Method("RefreshPhysicsParam", &J::RefreshPhysicsParam)
      .Method("RefreshReferencePoints", &J::RefreshReferencePoints)
      .Method("O2W", &J::O2W)
      .Method("W2O", &J::W2O)
      .Method("SpringCount", &J::SpringCount);
}

void BindDrag() {
  using D = KPDragRigidBody;
  // OnPress and OnDrag are bound so that a script can act as the input source. mCurrentTouchID
  // reads INT_MIN while nothing holds the body.
  lua::Bind<D>("KPDragRigidBody")
      .Base<engine::Component>()
      .Event("OnTouchBegin", &D::OnTouchBegin)
      .Event("OnTouchEnd", &D::OnTouchEnd)
      .Event("OnMoving", &D::OnMoving)
      .Event("OnDragging", &D::OnDragging)
      .Field("Drag", &D::Drag)
      .Field("AngularDrag", &D::AngularDrag)
      .Field("UseGravity", &D::UseGravity)
      .Field("IsCenter", &D::IsCenter)
      .Field("IsMassCenter", &D::IsMassCenter)
      .Field("Spring", &D::Spring)
      .Field("AngularLimitRadius", &D::AngularLimitRadius)
      .Field("AngularDamping", &D::AngularDamping)
      .Field("OpenAngularLimit", &D::OpenAngularLimit)
      .Field("Tag", &D::Tag)
      .Field("MoveScale", &D::MoveScale)
      .Field("ApproachDistance", &D::ApproachDistance)
      .Field("DragForceMode", &D::DragForceMode)
      .Field("IsOpenAntiShake", &D::IsOpenAntiShake)
      .Field("eventCamera", &D::eventCamera)
      .Field("mCurrentTouchID", &D::mCurrentTouchID)
      .Field("mIsDragging", &D::mIsDragging)
      .Method("OnPress", &D::OnPress)
      .Method("OnDrag", &D::OnDrag)
      .Method("RemoveFoucs", &D::RemoveFoucs);
}

}  // namespace

void RegisterToolkitPhysicsToysTypes() {
  // The initialiser of a function-local static runs once, even with concurrent callers, so
  // repeated calls don't register the types twice.
  static const bool done = [] {
    engine::ComponentFactory::Register<KPJellyObject>("KPJellyObject");
    engine::ComponentFactory::Register<KPDragRigidBody>("KPDragRigidBody");
    return true;
  }();
  (void)done;
}

void RegisterToolkitPhysicsToysBindings() {
  // Asking the registry instead of keeping a static flag lets the bindings be made again after a
  // reset. KPJellyObject stands for both toys here, so the two have to be bound together.
  if (lua::detail::Registry::Get().FindClass(typeid(KPJellyObject))) return;
  lua::RegisterEngineBindings();
  lua::RegisterDynamicsBindings();
  RegisterToolkitPhysicsToysTypes();
  BindJelly();
  BindDrag();
}
