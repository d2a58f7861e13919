/*
 * Exposes the toolkit's swipe trails and effect components to Lua and enters the components' names
 * in the component factory. RegisterToolkitEffectsBindings is the way in for scripts: it first
 * asks for the engine and dynamics bindings, then registers the types, then binds the trail
 * classes and the effect classes. RegisterToolkitEffectsTypes makes no Lua bindings and can be
 * called by itself. The two differ in lifetime: factory names are entered once per process, while
 * the class bindings are made again whenever the Lua registry no longer knows KPScratch.
 */
#include "toolkit/effects/lua/EffectsBindings.h"

#include <memory>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/DynamicsBindings.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/effects/EffectLifeCycle.h"
#include "toolkit/effects/KPScratch.h"

namespace {

namespace lua = engine::lua;
using engine::Color;
using engine::Vector2;

// Lambdas stand in where a C++ name is overloaded (Render, KPScratch's AddScratch,
// Follow2DObject), because the bare address of such a method would not say which overload is
// meant. A new overload of a method bound by plain address needs the same treatment.
void BindScratch() {
  using R = KPScratchRender;
  // Not a component, so a script makes one with New; it is held by shared_ptr like the trails in
  // mRenders and mHitScratchs. Colours, material and SetProperties have no binding here, so a
  // script cannot change them on a trail it made.
  lua::Bind<R>("KPScratchRender")
      .StaticField("MaxIndex", &R::MaxIndex)
      .Field("IsUsed", &R::IsUsed)
      .Field("Tag", &R::Tag)
      .Field("Effect", &R::Effect)
      .Field("mScratchWith", &R::mScratchWith)
      .Field("mForwardLength", &R::mForwardLength)
      .Field("mLastIndex", &R::mLastIndex)
      .Field("mZValue", &R::mZValue)
      .Field("mMinWith", &R::mMinWith)
      .Field("mDieoutTime", &R::mDieoutTime)
      .Field("mPaths", &R::mPaths)
      .Method("AddNewPoint", &R::AddNewPoint)
      .Method("AddScratch", &R::AddScratch)
      .Method("Clear", &R::Clear)
      .Method("CanRender", &R::CanRender)
      .Method("Render", [](R& r) { r.Render(); })
      // The ribbon's vertex positions, three per triangle.
      .Method("Vertices", [](const R& r) {
        // Only positions are copied and the colours are dropped. The order is kept, so entries 1
        // to 3 of the Lua list are the first triangle and 4 to 6 the second.
        std::vector<engine::Vector3> out;
        for (const ScratchVer& v : r.GenerateVextexes()) out.push_back(v.pos);
        return out;
      })
      .StaticMethod("New", [] { return std::make_shared<R>(); });
  using S = KPScratch;
  // AddScratch is registered twice under one name: with two points, or with two points and all
  // eight style values. A call with only some of the style values matches neither signature.
  lua::Bind<S>("KPScratch")
      .Base<engine::Component>()
      .Event("OnTriggerHit", &S::OnTriggerHit)
      .Event("OnScratchDragMoving", &S::OnScratchDragMoving)
      .Event("OnScratchDragBegin", &S::OnScratchDragBegin)
      .Event("OnScratchDragEnd", &S::OnScratchDragEnd)
      .Field("ScratchWith", &S::ScratchWith)
      .Field("TopColor", &S::TopColor)
      .Field("BottomColor", &S::BottomColor)
      .Field("MidColor", &S::MidColor)
      .Field("ZValue", &S::ZValue)
      .Field("ForwardLength", &S::ForwardLength)
      .Field("DieoutTime", &S::DieoutTime)
      .Field("MinWith", &S::MinWith)
      .Field("HitPlaneDis", &S::HitPlaneDis)
      .Field("HitTarget", &S::HitTarget)
      .Field("Effect", &S::Effect)
      .Field("mUICamera", &S::mUICamera)
      .Field("mRenders", &S::mRenders)
      .Field("mHitScratchs", &S::mHitScratchs)
      .Property("IsEnable", &S::IsEnable, &S::set_IsEnable)
      .Method("GetFreeRender", &S::GetFreeRender)
      .Method("GetFreeHitScratch", &S::GetFreeHitScratch)
      .Method("AddScratch", [](S& s, Vector2 a, Vector2 b) { s.AddScratch(a, b); })
      .Method("AddScratch", [](S& s, Vector2 a, Vector2 b, float with, float forward, Color bottom, Color top, Color mid,
                               float z, float dieout, float minWith) {
        // The colours go bottom, top, mid, as in the C++ signature. All three have the same type,
        // so a swapped pair would compile and only show up in the drawn ribbon.
        s.AddScratch(a, b, with, forward, bottom, top, mid, z, dieout, minWith);
      })
      .Method("Follow2DObject", [](S& s, engine::ui::RectTransform* r, std::optional<Vector2> offset) {
        // Leaving out the offset gives (0, 0), the same as the one-argument C++ overload.
        s.Follow2DObject(r, offset.value_or(Vector2(0, 0)));
      })
      .Method("OnDragStart", &S::OnDragStart)
      .Method("OnDrag", &S::OnDrag)
      .Method("OnDragEnd", &S::OnDragEnd)
      .Method("Clear", &S::Clear);
}

// Member names are spelled exactly as in C++, including case: BaseEffectMono has RecycleDelay
// while Delay has recycleDelay.
void BindLifeCycle() {
  lua::Bind<BaseEffectMono>("BaseEffectMono")
      .Base<engine::Component>()
      .Field("RecycleDelay", &BaseEffectMono::RecycleDelay)
      .Field("SpawnDelay", &BaseEffectMono::SpawnDelay)
      .Field("MiddleLevelHideObj", &BaseEffectMono::MiddleLevelHideObj)
      .Field("LowLevelHideObj", &BaseEffectMono::LowLevelHideObj)
      .Method("DealLevel", &BaseEffectMono::DealLevel);
  // Bound before FgtMaterialGradient, which names it as its base and therefore does not list
  // doEffect and reset again.
  lua::Bind<BaseRecycleAbleEffect>("BaseRecycleAbleEffect")
      .Base<engine::Component>()
      .Method("doEffect", &BaseRecycleAbleEffect::doEffect)
      .Method("reset", &BaseRecycleAbleEffect::reset);
  lua::Bind<FgtMaterialGradient>("FgtMaterialGradient")
      .Base<BaseRecycleAbleEffect>()
      .Field("Gradient", &FgtMaterialGradient::Gradient)
      .Field("timeMultiplier", &FgtMaterialGradient::timeMultiplier)
      .Field("curColor", &FgtMaterialGradient::curColor)
      .Field("time", &FgtMaterialGradient::time);
  lua::Bind<DissolveEffect>("DissolveEffect")
      .Base<engine::Component>()
      .Field("DissolveDelay", &DissolveEffect::DissolveDelay)
      .Field("DissolveSpeed", &DissolveEffect::DissolveSpeed)
      .Field("EndThreshold", &DissolveEffect::EndThreshold)
      .Field("mSliceAmount", &DissolveEffect::mSliceAmount)
      .Field("mDissolving", &DissolveEffect::mDissolving);
  lua::Bind<Delay>("Delay")
      .Base<engine::Component>()
      .Field("obj", &Delay::obj)
      .Field("recycleDelay", &Delay::recycleDelay)
      .Field("spawnDelay", &Delay::spawnDelay);
  // Operate is a plain record rather than a component, so it is bound with Record and has neither
  // a base nor a factory name.
  lua::Record<DelayOperate::Operate>("DelayOperate.Operate")
      .Field("recycleDelay", &DelayOperate::Operate::recycleDelay)
      .Field("spawnDelay", &DelayOperate::Operate::spawnDelay)
      .Field("obj", &DelayOperate::Operate::obj);
  // delayObj belongs to the class, not to an instance, and is given a getter only, so this binding
  // offers scripts no way to assign it.
  lua::Bind<DelayOperate>("DelayOperate")
      .Base<engine::Component>()
      .Field("OperateArr", &DelayOperate::OperateArr)
      .StaticProperty("delayObj", [] { return DelayOperate::delayObj.get(); });
  // Binds the same three level members as BaseEffectMono, but the two bindings share no base
  // beyond Component, so a member added to one does not appear on the other.
  lua::Bind<EffectLevel>("EffectLevel")
      .Base<engine::Component>()
      .Field("MiddleLevelHideObj", &EffectLevel::MiddleLevelHideObj)
      .Field("LowLevelHideObj", &EffectLevel::LowLevelHideObj)
      .Method("DealLevel", &EffectLevel::DealLevel);
  lua::Bind<ParticleAutoDestruction>("ParticleAutoDestruction")
      .Base<engine::Component>()
      .Field("particleSystems", &ParticleAutoDestruction::particleSystems);
  lua::Bind<ParticleScaler>("ParticleScaler")
      .Base<engine::Component>()
      .Field("particleScale", &ParticleScaler::particleScale)
      .Field("alsoScaleGameobject", &ParticleScaler::alsoScaleGameobject)
      .Field("prevScale", &ParticleScaler::prevScale)
      .Method("ScaleTrailRenderers", &ParticleScaler::ScaleTrailRenderers);
}

}  // namespace

void RegisterToolkitEffectsTypes() {
  // The initialiser of a function-local static runs on the first call only. Later calls, including
  // those that follow a reset of the bindings, do not enter the names a second time.
  static const bool done = [] {
    // Scripts pass these names to AddComponent, so renaming one breaks its callers.
    // BaseRecycleAbleEffect is bound for Lua but gets no entry here.
    engine::ComponentFactory::Register<KPScratch>("KPScratch");
    engine::ComponentFactory::Register<BaseEffectMono>("BaseEffectMono");
    engine::ComponentFactory::Register<FgtMaterialGradient>("FgtMaterialGradient");
    engine::ComponentFactory::Register<DissolveEffect>("DissolveEffect");
    engine::ComponentFactory::Register<Delay>("Delay");
    engine::ComponentFactory::Register<DelayOperate>("DelayOperate");
    engine::ComponentFactory::Register<EffectLevel>("EffectLevel");
    engine::ComponentFactory::Register<ParticleAutoDestruction>("ParticleAutoDestruction");
    engine::ComponentFactory::Register<ParticleScaler>("ParticleScaler");
    return true;
  }();
  (void)done;
}

void RegisterToolkitEffectsBindings() {
  // KPScratch stands for the whole set: if the registry knows it, everything below is taken as
  // bound. After a reset the lookup fails and the bindings are rebuilt.
  if (lua::detail::Registry::Get().FindClass(typeid(KPScratch))) return;
  // These come first because the classes below name engine::Component as their base and use engine
  // types in their fields.
  lua::RegisterEngineBindings();
  lua::RegisterDynamicsBindings();
  RegisterToolkitEffectsTypes();
  BindScratch();
  BindLifeCycle();
}
