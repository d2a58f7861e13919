/*
 * Makes the IK components, their bone record and the engine's rotation limits usable from Lua, and
 * enters the IK components in the component factory. RegisterToolkitIKBindings asks for the engine
 * bindings, registers the types, then binds the limits before the IK classes. Type registration
 * happens once per process, whereas the bindings are rebuilt whenever the registry has lost
 * IKProcessor.
 */
#include "toolkit/ik/lua/IKBindings.h"

#include <optional>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/ik/RotationLimit.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/ik/IK.h"

namespace {

namespace lua = engine::lua;
using namespace KPIK;

void BindRotationLimits() {
  using L = engine::RotationLimit;
  // The shared members sit on this base, so the four limit kinds below list only their own.
  // defaultLocalRotation is registered without a setter; scripts change it through
  // SetDefaultLocalRotation.
  lua::Bind<L>("engine.RotationLimit")
      .Base<engine::Component>()
      .Field("axis", &L::axis)
      .Method("Apply", &L::Apply)
      .Method("SetDefaultLocalRotation", &L::SetDefaultLocalRotation)
      .Property("defaultLocalRotation", &L::defaultLocalRotation);
  using A = engine::RotationLimitAngle;
  lua::Bind<A>("engine.RotationLimitAngle").Base<L>().Field("limit", &A::limit).Field("twistLimit", &A::twistLimit);
  using H = engine::RotationLimitHinge;
  lua::Bind<H>("engine.RotationLimitHinge")
      .Base<L>()
      .Field("useLimits", &H::useLimits)
      .Field("min", &H::min)
      .Field("max", &H::max);
  using P = engine::RotationLimitPolygonal;
  lua::Bind<P>("engine.RotationLimitPolygonal").Base<L>().Field("points", &P::points).Field("twistLimit", &P::twistLimit);
  using S = engine::RotationLimitSpline;
  // The getter returns a copy of the keys, so editing that list does not alter the spline until it
  // is assigned back. Assigning replaces the whole key list.
  lua::Bind<S>("engine.RotationLimitSpline")
      .Base<L>()
      .Field("twistLimit", &S::twistLimit)
      .Property(
          "keys", [](const S& s) { return s.spline.keys; },
          [](S& s, std::vector<engine::Keyframe> keys) { s.spline.keys = std::move(keys); })
      .Method("LimitTowards", &S::LimitTowards);
}

void BindIK() {
  // A record, so Bones can be filled from plain Lua tables such as {Trans = arm.transform}.
  lua::Record<Bone>("KPIK.Bone")
      .Field("Trans", &Bone::Trans)
      .Field("Weight", &Bone::Weight)
      .Field("LastRotation", &Bone::LastRotation)
      .Field("MotionRotation", &Bone::MotionRotation);
  lua::Enum<IKTailType>("KPIK.IKTailType")
      .Value("Transform", IKTailType::Transform)
      .Value("Position", IKTailType::Position);
  // Play and Stop are virtual, so the calls made here reach the override of the actual object.
  // IKLookAt needs no binding of its own for them.
  lua::Bind<IKProcessor>("KPIK.IKProcessor")
      .Base<engine::Component>()
      .Field("Weight", &IKProcessor::Weight)
      .Field("IterationNum", &IKProcessor::IterationNum)
      .Field("IKTailPos", &IKProcessor::IKTailPos)
      .Field("IKTailTarget", &IKProcessor::IKTailTarget)
      .Field("TargetType", &IKProcessor::TargetType)
      .Field("Bones", &IKProcessor::Bones)
      .Method("Play", [](IKProcessor& p) { p.Play(); })
      .Method("Stop", [](IKProcessor& p) { p.Stop(); })
      .Method("IsPlaying", &IKProcessor::IsPlaying)
      .Method("GetTailPos", &IKProcessor::GetTailPos)
      .Method("ResetBonesDefaultLocalRotation", &IKProcessor::ResetBonesDefaultLocalRotation);
  lua::Bind<IKCCD>("KPIK.IKCCD").Base<IKProcessor>();
  // The fallbacks 0.3 and 0.5 repeat those in IKAnim::Play() and Stop() and must be kept equal to
  // them. Play(0.1) from a script means a 0.1 s blend with the 0.5 s delay. Play and Stop
  // overwrite mPlayIKTime and mStopIKTime, so a value set beforehand is lost.
  lua::Bind<IKAnim>("KPIK.IKAnim")
      .Base<IKCCD>()
      .Method("Play", [](IKAnim& a, std::optional<float> bufferTime, std::optional<float> delay) {
        a.Play(bufferTime.value_or(0.3f), delay.value_or(0.5f));
      })
      .Method("Stop", [](IKAnim& a, std::optional<float> bufferTime) { a.Stop(bufferTime.value_or(0.3f)); })
      .Method("OnStartPlay", &IKAnim::OnStartPlay)
      .Field("mPlayIKTime", &IKAnim::mPlayIKTime)
      .Field("mStopIKTime", &IKAnim::mStopIKTime);
  // The two target setters leave TargetType alone: a position is used only with the Position type
  // or while no target object is set.
  lua::Bind<IKLookAt>("KPIK.IKLookAt")
      .Base<IKProcessor>()
      .Field("AngleLimit", &IKLookAt::AngleLimit)
      .Field("EyesAngleLimit", &IKLookAt::EyesAngleLimit)
      .Field("Tolerance", &IKLookAt::Tolerance)
      .Field("EyesTolerance", &IKLookAt::EyesTolerance)
      .Field("IKTransitionSpeed", &IKLookAt::IKTransitionSpeed)
      .Field("HeadIKUpdate", &IKLookAt::HeadIKUpdate)
      .Field("EyesIKUpdate", &IKLookAt::EyesIKUpdate)
      .Field("mLookAtIKWeight", &IKLookAt::mLookAtIKWeight)
      .Method("SetTransformTarget", &IKLookAt::SetTransformTarget)
      .Method("SetPositionTarget", &IKLookAt::SetPositionTarget)
      .Method("LookAtImmediate", &IKLookAt::LookAtImmediate);
}

}  // namespace

void RegisterToolkitIKTypes() {
  // Runs on the first call only, so rebuilding the bindings does not register the types again.
  static const bool done = [] {
    engine::RegisterRotationLimitTypes();
    // Factory names lack the KPIK prefix that the Lua class names carry. IKProcessor is bound for
    // Lua but has no entry here.
    engine::ComponentFactory::Register<IKCCD>("IKCCD");
    engine::ComponentFactory::Register<IKAnim>("IKAnim");
    engine::ComponentFactory::Register<IKLookAt>("IKLookAt");
    return true;
  }();
  (void)done;
}

void RegisterToolkitIKBindings() {
  // IKProcessor stands for the whole set, rotation limits included.
  if (lua::detail::Registry::Get().FindClass(typeid(IKProcessor))) return;
  lua::RegisterEngineBindings();
  RegisterToolkitIKTypes();
  BindRotationLimits();
  BindIK();
}
