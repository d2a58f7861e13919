/*
 * Declares the effect timers and the fields they are set up with. Two of the components are bases
 * or helpers for others: FgtMaterialGradient fills in the hooks of BaseRecycleAbleEffect, and
 * DelayOperate creates a Delay for each entry that qualifies. The Describe functions list the
 * fields open to serialization; what they leave out is run-time state or must be set from code.
 */
#pragma once
// Small components that time effect objects: appear after a delay, destroy
// themselves after a while, fade a tint along a gradient, dissolve a
// material, destroy an object once its particles have stopped, and show or
// hide other objects on a timer. Their timers run on scaled time and keep
// running while the object is inactive.
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/render/Gradient.h"
#include "engine/render/Particles.h"

// Start either hides the object and waits for SpawnDelay, or begins the RecycleDelay countdown at
// once. After a spawn delay, spawnDelayFun begins that countdown.
class BaseEffectMono : public engine::Component {
 public:
  // Compared with -1 exactly, so 0 and other negative values still schedule the destruction.
  float RecycleDelay = 1.f;  // -1: never
  float SpawnDelay = 0.f;
  std::vector<engine::Ref<engine::GameObject>> MiddleLevelHideObj;
  std::vector<engine::Ref<engine::GameObject>> LowLevelHideObj;

  void Start() override;
  // An override has to show the object and start the recycle timer itself, or call this version,
  // since Start leaves both to it.
  virtual void spawnDelayFun();
  void recycleSelf();
  void DealLevel(int) {}

  // Templated on the described type so that a derived class can list these fields through its own
  // Fields object.
  template <typename T>
  static void DescribeBase(engine::Fields<T>& f) {
    f.Field("RecycleDelay", &BaseEffectMono::RecycleDelay)
        .Field("SpawnDelay", &BaseEffectMono::SpawnDelay)
        .Field("MiddleLevelHideObj", &BaseEffectMono::MiddleLevelHideObj)
        .Field("LowLevelHideObj", &BaseEffectMono::LowLevelHideObj);
  }
  static void Describe(engine::Fields<BaseEffectMono>& f) { DescribeBase(f); }
};

// Ties two hooks to the component's life: doEffect runs at Start and reset at destruction. A
// subclass that overrides Start or OnDestroy must call the base version to keep its hook.
class BaseRecycleAbleEffect : public engine::Component {
 public:
  virtual void doEffect() {}
  virtual void reset() {}
  void Start() override { doEffect(); }
  void OnDestroy() override { reset(); }
};

class FgtMaterialGradient : public BaseRecycleAbleEffect {
 public:
  // Not listed in Describe, so code has to fill it in.
  engine::Gradient Gradient;
  float timeMultiplier = 1.f;
  engine::Color curColor;
  // Position handed to Gradient.Evaluate, in seconds times timeMultiplier. It can be given a
  // starting value, and it keeps growing without wrapping.
  float time = 0.f;

  void doEffect() override;
  void reset() override { time = 0.f; }
  void Update() override;

  static void Describe(engine::Fields<FgtMaterialGradient>& f) {
    f.Field("timeMultiplier", &FgtMaterialGradient::timeMultiplier).Field("time", &FgtMaterialGradient::time);
  }
};

// Lowers a material value frame by frame until it passes EndThreshold, then stops; the object
// itself is left in place.
class DissolveEffect : public engine::Component {
 public:
  float DissolveDelay = 0.f;
  float DissolveSpeed = 0.2f;
  // Compared with the value sent to the material, not with mSliceAmount.
  float EndThreshold = 0.2f;
  // Kept so that OnDestroy can stop the routine, which uses this component's members.
  engine::RoutineHandle mRoutine;
  // Starts at 0 and goes negative as the dissolve advances.
  float mSliceAmount = 0.f;
  bool mDissolving = false;

  void Start() override;
  void OnDestroy() override;
  void StartDissolve();

  static void Describe(engine::Fields<DissolveEffect>& f) {
    f.Field("DissolveDelay", &DissolveEffect::DissolveDelay)
        .Field("DissolveSpeed", &DissolveEffect::DissolveSpeed)
        .Field("EndThreshold", &DissolveEffect::EndThreshold);
  }

 private:
  engine::Routine Dissolve();
};

// Shows and hides another object, obj, and so can sit on a host that stays active while its target
// is hidden.
class Delay : public engine::Component {
 public:
  engine::Ref<engine::GameObject> obj;
  // Seconds from the target being shown until it is hidden. Zero or less leaves it shown, whereas
  // BaseEffectMono needs exactly -1 for that.
  float recycleDelay = 0.f;
  float spawnDelay = 0.f;

  void Start() override;
  // The queued calls capture this component, so they must not outlive it.
  void OnDestroy() override { CancelInvoke(); }
  void spawn();
  void recycle();

  static void Describe(engine::Fields<Delay>& f) {
    f.Field("obj", &Delay::obj).Field("recycleDelay", &Delay::recycleDelay).Field("spawnDelay", &Delay::spawnDelay);
  }
};

class DelayOperate : public engine::Component {
 public:
  // One target with its timing. spawnDelay must be above zero for the entry to have an effect;
  // with spawnDelay 1 and recycleDelay 2 the target appears after 1 second and is hidden again
  // after 3.
  struct Operate {
    float recycleDelay = 0.f;
    float spawnDelay = 0.f;
    engine::Ref<engine::GameObject> obj;
    static void Describe(engine::Fields<Operate>& f) {
      f.Field("recycleDelay", &Operate::recycleDelay).Field("spawnDelay", &Operate::spawnDelay).Field("obj", &Operate::obj);
    }
  };
  std::vector<Operate> OperateArr;
  // The shared host of the Delay components ("delay_effects"), made again
  // when a scene load took it away.
  static engine::Ref<engine::GameObject> delayObj;

  void OnEnable() override;

  static void Describe(engine::Fields<DelayOperate>& f) { f.Field("OperateArr", &DelayOperate::OperateArr); }
};

class EffectLevel : public engine::Component {
 public:
  std::vector<engine::Ref<engine::GameObject>> MiddleLevelHideObj;
  std::vector<engine::Ref<engine::GameObject>> LowLevelHideObj;
  void DealLevel(int) {}
  static void Describe(engine::Fields<EffectLevel>& f) {
    f.Field("MiddleLevelHideObj", &EffectLevel::MiddleLevelHideObj).Field("LowLevelHideObj", &EffectLevel::LowLevelHideObj);
  }
};

class ParticleAutoDestruction : public engine::Component {
 public:
  // Collected once in Start, so particle systems added later are not waited for.
  std::vector<engine::Ref<engine::ParticleSystem>> particleSystems;
  void Start() override;
  void Update() override;
};

class ParticleScaler : public engine::Component {
 public:
  float particleScale = 1.f;
  bool alsoScaleGameobject = true;
  float prevScale = 1.f;

  void Start() override { prevScale = particleScale; }
  void ScaleTrailRenderers(float factor);

  static void Describe(engine::Fields<ParticleScaler>& f) {
    f.Field("particleScale", &ParticleScaler::particleScale).Field("alsoScaleGameobject", &ParticleScaler::alsoScaleGameobject);
  }
};
