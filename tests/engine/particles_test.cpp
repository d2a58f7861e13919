// The small particle system: emission by rate, lifetime, stopping with and
// without the children, a repeatable spread, and particles drawn by the
// scene renderer; immediate-mode triangles with vertex colours.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Material.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "engine/testing/WorldTest.h"

namespace particles_test {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::ParticleSystem;
using engine::Vector3;

class ParticlesTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The spread test makes these same two calls after ResetEngine, so a change here belongs in
    // its lambda too.
    engine::RegisterRenderTypes();
    engine::Screen::SetResolution(80, 60);
  }
};

TEST_F(ParticlesTest, TheRateEmitsAndTheLifetimeEnds) {
  auto* ps = GameObject::Create("Sparks")->AddComponent<ParticleSystem>();
  ps->startLifetime = 0.5f;
  ps->emission.rateOverTime = 10.f;
  EXPECT_TRUE(ps->isPlaying());  // plays on awake
  ps->GetComponent<engine::ParticleSystemRenderer>();
  // Ten steps of 0.1 s at 10 per second emit about ten, and a particle lives 0.5 s, so about five
  // remain. The tolerance of 1 allows for sums of 0.1f landing on either side of a boundary.
  Step(10, 0.1f);  // one second: ten emitted, the first five already gone
  EXPECT_NEAR(ps->particleCount(), 5, 1);
  ps->emission.enabled = false;
  EXPECT_FALSE(ps->isEmitting());
  // Six steps cover 0.6 s, more than the 0.5 s lifetime, so even the last particle emitted has
  // expired by now.
  Step(6, 0.1f);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->IsAlive());  // still playing, just not emitting
  // With no particle left to wait for, Stop ends the system at once and isStopped holds without
  // another step.
  ps->Stop();
  EXPECT_TRUE(ps->isStopped());
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticlesTest, StoppingWithChildrenAndWithout) {
  auto* parent = GameObject::Create("Burst")->AddComponent<ParticleSystem>();
  auto* child = GameObject::Create("Smoke", parent->gameObject())->AddComponent<ParticleSystem>();
  // A lifetime of 1 s outlasts the 0.5 s stepped here, so an empty child after the second Stop
  // comes from clearing, not from expiry.
  parent->startLifetime = child->startLifetime = 1.f;
  Step(5, 0.1f);
  parent->Stop(false);
  EXPECT_FALSE(parent->isPlaying());
  EXPECT_TRUE(child->isPlaying());
  EXPECT_FALSE(parent->IsStopped(true));
  // The second argument removes the living particles at once, so IsStopped can hold with no step
  // in between.
  parent->Stop(true, true);
  EXPECT_TRUE(parent->IsStopped(true));
  EXPECT_EQ(child->particleCount(), 0);
  // A system that does not loop stops by itself after its duration.
  auto* once = GameObject::Create("Once")->AddComponent<ParticleSystem>();
  once->loop = false;
  once->duration = 0.3f;
  once->startLifetime = 0.2f;
  // 0.4 s is past the 0.3 s duration, so emission is over. The three later steps reach 0.7 s, past
  // the 0.5 s (0.3 + 0.2) at which the last particle can expire, so the system then counts as
  // stopped.
  Step(4, 0.1f);
  EXPECT_FALSE(once->isPlaying());
  Step(3, 0.1f);
  EXPECT_TRUE(once->isStopped());
}

TEST_F(ParticlesTest, TheSpreadRepeatsAndParticlesAreDrawnFacingTheCamera) {
  auto run = [this] {
    engine::testing::ResetEngine();
    engine::RegisterRenderTypes();
    engine::Screen::SetResolution(80, 60);
    auto* eye = GameObject::Create("Eye");
    eye->transform()->set_position(Vector3(0, 1, -6));
    auto* camera = eye->AddComponent<engine::Camera>();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = Color(0, 0, 0, 1);
    auto* ps = GameObject::Create("Fountain")->AddComponent<ParticleSystem>();
    ps->startSpeed = 2.f;
    ps->startSize = 0.3f;
    ps->startColor = Color(1, 0.5f, 0, 1);
    ps->emission.rateOverTime = 30.f;
    ps->GetComponent<engine::ParticleSystemRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Sprites/Default"));
    // Twenty steps of 0.05 s at 30 per second give the 30 particles asserted below, as long as the
    // default lifetime outlasts this second.
    Step(20, 0.05f);
    std::vector<Vector3> at;
    for (const auto& p : ps->particles()) at.push_back(p.position);
    int lit = 0;
    for (const Color32& c : engine::SceneRenderer::screen()->pixelData()) lit += c.r > 100 && c.b < 50;
    return std::pair{at, lit};
  };
  const auto [first, litFirst] = run();
  const auto [second, litSecond] = run();
  ASSERT_EQ(first.size(), 30u);
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]);
  EXPECT_GT(litFirst, 20);  // orange squares on the black picture
  EXPECT_EQ(litFirst, litSecond);
}

TEST_F(ParticlesTest, ImmediateModeTrianglesCarryVertexColours) {
  auto target = std::make_shared<engine::RenderTexture>(40, 40, 0);
  engine::RenderTexture::set_active(target.get());
  engine::GL::Clear(false, true, Color(0, 0, 0, 1));
  auto material = std::make_shared<engine::Material>("Sprites/Default");
  material->SetPass(0);
  engine::GL::PushMatrix();
  engine::GL::LoadOrtho();
  engine::GL::Begin(engine::GL::QUADS);
  // A colour holds for the vertices after it until the next Color call: the two at x 0 are red,
  // the two at x 0.5 blue.
  engine::GL::Color(Color::red);
  engine::GL::Vertex3(0, 0, 0);
  engine::GL::Vertex3(0, 0.5f, 0);
  engine::GL::Color(Color::blue);
  engine::GL::Vertex3(0.5f, 0.5f, 0);
  engine::GL::Vertex3(0.5f, 0, 0);
  engine::GL::End();
  engine::GL::PopMatrix();
  engine::RenderTexture::set_active(nullptr);
  // Bottom-left quarter: red on its left edge, blue on its right; the rest untouched.
  auto px = [&](int x, int yFromBottom) { return target->pixelData()[static_cast<std::size_t>((39 - yFromBottom) * 40 + x)]; };
  // The quad is 20 pixels wide, so the centre of pixel 1 lies 1.5 / 20 of the way to blue, about
  // 236 red and 19 blue. Pixel 18 mirrors it.
  EXPECT_GT(px(1, 10).r, 200);
  EXPECT_LT(px(1, 10).b, 50);
  EXPECT_GT(px(18, 10).b, 200);
  EXPECT_LT(px(18, 10).r, 50);
  EXPECT_EQ(px(30, 30), Color32(0, 0, 0, 255));
}

}  // namespace particles_test
