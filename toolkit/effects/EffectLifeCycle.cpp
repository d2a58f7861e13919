/*
 * Runs the timers and per-frame changes of the effect components. Delays go through Invoke, the
 * dissolve is a routine that advances once a frame, and the tint and particle checks run in
 * Update. DelayOperate differs from the rest: it puts Delay components on a shared object, and
 * these show and hide the targets.
 */
#include "toolkit/effects/EffectLifeCycle.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/render/Renderer.h"

void BaseEffectMono::Start() {
  // The lifetime counts from the moment the object appears. With SpawnDelay 2 and RecycleDelay 1
  // it is hidden at once, shown after 2 seconds and destroyed after 3.
  if (SpawnDelay > 0.f) {
    gameObject()->SetActive(false);
    Invoke([this] { spawnDelayFun(); }, SpawnDelay);
  } else if (RecycleDelay != -1.f) {
    Invoke([this] { recycleSelf(); }, RecycleDelay);
  }
}

void BaseEffectMono::spawnDelayFun() {
  gameObject()->SetActive(true);
  if (RecycleDelay != -1.f) Invoke([this] { recycleSelf(); }, RecycleDelay);
}

void BaseEffectMono::recycleSelf() { engine::Destroy(gameObject()); }

void FgtMaterialGradient::doEffect() {
  // Makes the tint fully transparent until the first Update writes a gradient colour.
  if (auto* r = GetComponent<engine::Renderer>()) r->material()->SetColor("_TintColor", engine::Color(0, 0, 0, 0));
}

void FgtMaterialGradient::Update() {
  time += engine::Time::deltaTime() * timeMultiplier;
  curColor = Gradient.Evaluate(time);
  if (auto* r = GetComponent<engine::Renderer>()) r->material()->SetColor("_TintColor", curColor);
}

void DissolveEffect::Start() {
  if (DissolveDelay > 0.f) Invoke([this] { StartDissolve(); }, DissolveDelay);
  else StartDissolve();
}

void DissolveEffect::StartDissolve() {
  mDissolving = true;
  mRoutine = StartRoutine(Dissolve());
}

engine::Routine DissolveEffect::Dissolve() {
  while (mDissolving) {
    mSliceAmount -= engine::Time::deltaTime() * DissolveSpeed;
    auto* r = GetComponent<engine::Renderer>();
    if (!r) break;
    auto m = r->material();
    // The slice amount starts at 0 and falls, so the power starts near 0.65. With speed 0.2 and
    // threshold 0.2 it must fall below about -0.574, which takes roughly 2.9 seconds.
    m->SetFloat("_DissolvePower", mSliceAmount * 0.7833269f + 0.65f);
    if (m->GetFloat("_DissolvePower") < EndThreshold) {
      mDissolving = false;
      break;
    }
    co_await engine::NextFrame();
  }
}

void DissolveEffect::OnDestroy() {
  mDissolving = false;
  StopRoutine(mRoutine);
}

void Delay::Start() {
  if (engine::GameObject* o = obj.get()) o->SetActive(true);
  // A delayed target is hidden straight after being shown. With no spawn delay it stays visible,
  // and only the hide timer is set.
  if (spawnDelay > 0.f) {
    if (engine::GameObject* o = obj.get()) o->SetActive(false);
    Invoke([this] { spawn(); }, spawnDelay);
  } else if (recycleDelay > 0.f) {
    Invoke([this] { recycle(); }, recycleDelay);
  }
}

void Delay::spawn() {
  if (engine::GameObject* o = obj.get()) {
    o->SetActive(true);
    if (recycleDelay > 0.f) {
      // Returns early to keep this component alive for its second timer; otherwise its work is
      // done and it removes itself, not the shared host.
      Invoke([this] { recycle(); }, recycleDelay);
      return;
    }
  }
  engine::Destroy(this);
}

void Delay::recycle() {
  if (engine::GameObject* o = obj.get()) o->SetActive(false);
  engine::Destroy(this);
}

engine::Ref<engine::GameObject> DelayOperate::delayObj;

void DelayOperate::OnEnable() {
  if (OperateArr.empty()) return;
  if (!delayObj) delayObj = engine::GameObject::Create("delay_effects");
  for (const Operate& op : OperateArr) {
    // Only entries with a target and a positive spawnDelay get a Delay; one with just a
    // recycleDelay is passed over.
    if (!(op.spawnDelay > 0.f) || !op.obj) continue;
    auto* d = delayObj->AddComponent<Delay>();
    // These fields are filled after AddComponent and read in Delay::Start, so Start must not run
    // before them.
    d->obj = op.obj;
    d->recycleDelay = op.recycleDelay;
    d->spawnDelay = op.spawnDelay;
  }
}

void ParticleAutoDestruction::Start() {
  particleSystems.clear();
  for (auto* ps : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true)) particleSystems.emplace_back(ps);
}

void ParticleAutoDestruction::Update() {
  // True for an empty list as well, so an object without particle systems is destroyed on its
  // first Update. References that have gone null count as stopped.
  const bool allStopped = std::all_of(particleSystems.begin(), particleSystems.end(), [](const auto& ps) {
    return !ps || !ps->IsAlive(false);
  });
  if (allStopped) engine::Destroy(gameObject());
}

void ParticleScaler::ScaleTrailRenderers(float factor) {
  for (auto* trail : gameObject()->GetComponentsInChildren<engine::TrailRenderer>(true)) {
    // Scales the current widths in place, so calls multiply: 2 and then 2 gives 4 times, and 0.5
    // undoes a 2.
    trail->startWidth *= factor;
    trail->endWidth *= factor;
  }
}
