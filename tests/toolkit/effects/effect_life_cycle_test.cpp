// Effect timers on the manual clock: spawn and recycle delays (running
// while the object is inactive), the shared delay host across scene loads,
// gradients, dissolves, particle life-cycles and trail widths.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/effects/EffectLifeCycle.h"
#include "toolkit/effects/lua/EffectsBindings.h"

namespace effect_life_cycle_test {

using engine::Color;
using engine::GameObject;
using engine::Ref;

// Attaches effect components to fresh objects, advances the clock in fixed steps and checks what
// is hidden, shown, destroyed or written to a material. Fields are filled after AddComponent but
// before the first step, so the timers run with the test's values. Time checks fall on either side
// of a deadline and not on it, because repeated float steps of 0.1 need not add up to it exactly.
// Objects expected to vanish are held in a Ref, which tests false once its object is destroyed,
// where a raw pointer would dangle.
class EffectLifeCycleTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    RegisterToolkitEffectsTypes();
  }
  // Steps in tenths of a second.
  void Tenths(int n) { Step(n, 0.1f); }
};

TEST_F(EffectLifeCycleTest, ByDefaultAnEffectLivesOneSecond) {
  Ref<GameObject> go(GameObject::Create("Spark"));
  go->AddComponent<BaseEffectMono>();
  Tenths(9);
  EXPECT_TRUE(go);
  Tenths(2);
  EXPECT_FALSE(go);
}

TEST_F(EffectLifeCycleTest, ASpawnDelayHidesTheEffectAndItsTimerRunsWhileHidden) {
  Ref<GameObject> go(GameObject::Create("Glow"));
  auto* e = go->AddComponent<BaseEffectMono>();
  e->SpawnDelay = 0.5f;
  // A negative recycle delay means no recycling: the object is still there after the 10 seconds
  // stepped below.
  e->RecycleDelay = -1.f;
  Tenths(1);
  EXPECT_FALSE(go->activeSelf());
  Tenths(3);
  EXPECT_FALSE(go->activeSelf());
  Tenths(2);
  EXPECT_TRUE(go->activeSelf());
  Tenths(100);
  EXPECT_TRUE(go);  // never recycled
  // With a recycle delay it goes that long after it appeared.
  Ref<GameObject> other(GameObject::Create("Flash"));
  auto* f = other->AddComponent<BaseEffectMono>();
  f->SpawnDelay = 0.3f;
  f->RecycleDelay = 0.5f;
  // The two delays add up: 0.3 hidden plus 0.5 shown ends at 0.8 s, so the object exists at 0.7
  // and is gone at 0.9.
  Tenths(7);
  EXPECT_TRUE(other);
  Tenths(2);
  EXPECT_FALSE(other);
}

TEST_F(EffectLifeCycleTest, DelayOperateShowsEachObjectLaterAndHidesItAgain) {
  auto* shown = GameObject::Create("Star");
  auto* skipped = GameObject::Create("Skipped");
  auto* starter = GameObject::Create("Starter");
  auto* op = starter->AddComponent<DelayOperate>();
  // The second number is the wait before showing and the first is how long the object then stays:
  // shown at 0.5 s, hidden again at 0.5 + 1.0 = 1.5 s.
  op->OperateArr = {{1.0f, 0.5f, Ref<GameObject>(shown)}, {1.0f, 0.f, Ref<GameObject>(skipped)}};
  // OperateArr was filled after AddComponent, so switching the component off and on makes it go
  // through the entries; the host and its timer exist at once, before any step.
  op->set_enabled(false);
  op->set_enabled(true);
  ASSERT_TRUE(DelayOperate::delayObj);
  EXPECT_EQ(DelayOperate::delayObj->name(), "delay_effects");
  EXPECT_EQ(DelayOperate::delayObj->GetComponents<Delay>().size(), 1u);  // the entry without a delay is skipped
  // The starter going away does not stop the timers.
  engine::Destroy(starter);
  // Checks fall at 0.2, 0.6 and 1.6 s. The timer sits on the shared host, so it outlives the
  // starter and is removed only when its entry has finished.
  Tenths(2);
  EXPECT_FALSE(shown->activeSelf());
  EXPECT_TRUE(skipped->activeSelf());
  Tenths(4);
  EXPECT_TRUE(shown->activeSelf());
  Tenths(10);
  EXPECT_FALSE(shown->activeSelf());
  EXPECT_TRUE(DelayOperate::delayObj->GetComponents<Delay>().empty());
}

TEST_F(EffectLifeCycleTest, TheSharedDelayHostIsMadeAgainAfterASceneLoad) {
  WriteResource("Next.scene", R"({"objects": [{"name": "Floor"}]})");
  auto* a = GameObject::Create("A");
  auto* op = a->AddComponent<DelayOperate>();
  // This entry exists only to bring the host into being in the old scene, so that the load has
  // something to destroy.
  op->OperateArr = {{0.f, 0.2f, Ref<GameObject>(a)}};
  op->set_enabled(false);
  op->set_enabled(true);
  ASSERT_TRUE(DelayOperate::delayObj);
  engine::SceneManager::LoadScene("Next");
  Tenths(1);
  EXPECT_FALSE(DelayOperate::delayObj);  // the load took it
  auto* b = GameObject::Create("B");
  auto* target = GameObject::Create("Target");
  auto* again = b->AddComponent<DelayOperate>();
  again->OperateArr = {{0.f, 0.2f, Ref<GameObject>(target)}};
  again->set_enabled(false);
  again->set_enabled(true);
  ASSERT_TRUE(DelayOperate::delayObj);
  // With a wait of 0.2 s the target is hidden at 0.1 and back at 0.3, which shows that the new
  // host really runs its timers.
  Tenths(1);
  EXPECT_FALSE(target->activeSelf());
  Tenths(2);
  EXPECT_TRUE(target->activeSelf());
}

TEST_F(EffectLifeCycleTest, GradientsTintAndDissolvesStopAtTheirThreshold) {
  auto* go = GameObject::Create("Ghost");
  auto* renderer = go->AddComponent<engine::MeshRenderer>();
  renderer->set_sharedMaterial(std::make_shared<engine::Material>("Effect"));
  auto* g = go->AddComponent<FgtMaterialGradient>();
  g->Gradient.SetKeys({{Color::red, 0.f}, {Color::blue, 1.f}}, {{1.f, 0.f}, {0.f, 1.f}});
  // Eleven steps make 1.1 s, and 1.1 x 0.5 gives a gradient time of 0.55: red 1 - 0.55 = 0.45,
  // blue 0.55, and alpha 0.45 from its own keys.
  g->timeMultiplier = 0.5f;
  auto* d = go->AddComponent<DissolveEffect>();
  Tenths(1);
  Tenths(10);
  auto m = renderer->sharedMaterial();
  const Color tint = m->GetColor("_TintColor");
  EXPECT_NEAR(g->time, 0.55f, 1e-4f);
  EXPECT_NEAR(tint.r, 0.45f, 1e-3f);
  EXPECT_NEAR(tint.b, 0.55f, 1e-3f);
  EXPECT_NEAR(tint.a, 0.45f, 1e-3f);
  // 0.65 falls by 0.2 x 0.7833 per second; under 0.2 after about 2.9 s.
  EXPECT_TRUE(d->mDissolving);
  // Now at 2.8 s the power is about 0.211, still above the threshold; 2.9 s is the first step
  // below it, at about 0.196. One step takes off less than 0.016, hence the lower bound of 0.18.
  Tenths(17);
  EXPECT_TRUE(d->mDissolving);
  Tenths(3);
  EXPECT_FALSE(d->mDissolving);
  const float power = m->GetFloat("_DissolvePower");
  EXPECT_LT(power, 0.2f);
  EXPECT_GT(power, 0.18f);
  Tenths(5);
  EXPECT_EQ(m->GetFloat("_DissolvePower"), power);  // the routine ended
}

TEST_F(EffectLifeCycleTest, ParticleAutoDestructionWaitsForEveryParticle) {
  Ref<GameObject> empty(GameObject::Create("Nothing"));
  empty->AddComponent<ParticleAutoDestruction>();
  Step(1);
  EXPECT_FALSE(empty);

  Ref<GameObject> burst(GameObject::Create("Burst"));
  auto* ps = burst->AddComponent<engine::ParticleSystem>();
  ps->startLifetime = 0.5f;
  ps->emission.rateOverTime = 20.f;
  auto* child = GameObject::Create("Smoke", burst.get())->AddComponent<engine::ParticleSystem>();
  child->startLifetime = 1.5f;
  burst->AddComponent<ParticleAutoDestruction>();
  Tenths(5);
  EXPECT_GT(ps->particleCount(), 0);
  EXPECT_FALSE(ps->IsStopped(true));
  // Passing true includes the children. Stopping ends emission only, so particles already out live
  // on: the parent's for at most 0.5 s, the smoke's for up to 1.5 s.
  ps->Stop(true);
  EXPECT_TRUE(ps->isPlaying() == false && child->isPlaying() == false);
  Tenths(6);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());
  EXPECT_FALSE(ps->IsStopped(true));  // the smoke still has particles
  EXPECT_TRUE(burst);
  // That makes 1.6 s since the stop, longer than the smoke's lifetime, so the last particle is
  // gone and the whole object follows.
  Tenths(10);
  EXPECT_FALSE(burst);
}

TEST_F(EffectLifeCycleTest, ParticleScalerScalesTrailWidths) {
  auto* go = GameObject::Create("Comet");
  auto* trail = GameObject::Create("Tail", go)->AddComponent<engine::TrailRenderer>();
  trail->startWidth = 0.5f;
  trail->endWidth = 0.1f;
  auto* scaler = go->AddComponent<ParticleScaler>();
  scaler->particleScale = 3.f;
  Step(1);
  EXPECT_EQ(scaler->prevScale, 3.f);
  // The argument multiplies the current widths, 0.5 x 2 = 1 and 0.1 x 2 = 0.2, on a trail in a
  // child object. The step with particleScale 3 left the widths as they were.
  scaler->ScaleTrailRenderers(2.f);
  EXPECT_FLOAT_EQ(trail->startWidth, 1.f);
  EXPECT_FLOAT_EQ(trail->endWidth, 0.2f);
}

}  // namespace effect_life_cycle_test
