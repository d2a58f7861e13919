// Swipe trails: the ribbon's geometry, the point limit, die-out, the drag
// events with the finger's positions, the hit test, and a trail drawn over
// the camera's picture.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/effects/KPScratch.h"
#include "toolkit/effects/lua/EffectsBindings.h"

namespace scratch_test {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

// Checks swipe trails at two levels. The plain tests feed points, in fractions of the screen,
// straight into a KPScratchRender and inspect the stored path and the vertices built from it. The
// fixture tests put a KPScratch on a camera and call its drag handlers by hand, after a queued
// touch has been stepped, because the handlers take the finger's position from the input and only
// the movement from their argument. A drag claims a trail at its start, extends it while moving
// and releases it at its end.
KPScratchRender Trail(int points) {
  KPScratchRender t;
  t.SetProperties(nullptr, 0.12f, 0.05f, Color::blue, Color::green, Color::red, 0.f, 0.1f, 0.001f);
  for (int i = 0; i < points; ++i) t.AddNewPoint(Vector2(0.1f + 0.05f * i, 0.5f));
  return t;
}

TEST(ScratchRenderTest, TheRibbonHasFourTrianglesPerPointLessEight) {
  for (int n : {3, 4, 7, 12}) {
    const auto v = Trail(n).GenerateVextexes();
    // Each triangle has three vertices of its own: 3 points give 4 triangles and 12 vertices. At 2
    // points the formula reaches zero, so three is the fewest that draw anything.
    EXPECT_EQ(v.size(), static_cast<std::size_t>(3 * (4 * n - 8))) << n << " points";
  }
  EXPECT_EQ(Trail(12).GenerateVextexes().size(), 120u);  // 40 triangles
  EXPECT_TRUE(Trail(2).GenerateVextexes().empty());
}

TEST(ScratchRenderTest, TheThirteenthPointDropsTheOldest) {
  KPScratchRender t = Trail(12);
  t.AddNewPoint(Vector2(0.9f, 0.9f));
  ASSERT_EQ(t.mPaths.size(), 12u);
  // mLastIndex goes on to 12 although the list stays at 12 entries, so it is not the newest
  // point's position in mPaths, which is 11.
  EXPECT_EQ(t.mLastIndex, 12);
  EXPECT_EQ(t.mPaths.front(), Vector2(0.15f, 0.5f));
  EXPECT_EQ(t.mPaths.back(), Vector2(0.9f, 0.9f));
}

TEST(ScratchRenderTest, WidthsTaperFromTheHeadToTheTailInFloat) {
  KPScratchRender t = Trail(12);
  // A horizontal trail: the upper side point of i lies i / 12 x the width above it.
  for (int i = 1; i <= 10; ++i) {
    // Width 0.12 makes the offset 0.01 x i: 0.01 at point 1, 0.1 at point 10. Whole-number
    // division would turn i / 12 into 0 and flatten each of these to the 0.001 minimum. The loop
    // ends at 10 because the direction needs point i + 1, and 11 is the last.
    const Vector2 side = t.CalcVerticalPoint(i, i + 1, 0.12f);
    EXPECT_NEAR(side.y - 0.5f, std::max(i / 12.f * 0.12f, 0.001f), 1e-6f) << "point " << i;
    EXPECT_NEAR(side.x, t.mPaths[static_cast<std::size_t>(i)].x, 1e-6f);
    // A negative width gives the point on the other side of the path, with the same minimum
    // applied to its size.
    const Vector2 lower = t.CalcVerticalPoint(i, i + 1, -0.12f);
    EXPECT_NEAR(0.5f - lower.y, std::max(i / 12.f * 0.12f, 0.001f), 1e-6f);
  }
  // The tail's point 0 stays at the smallest width.
  EXPECT_NEAR(t.CalcVerticalPoint(0, 1, 0.12f).y - 0.5f, 0.001f, 1e-7f);
  // The tip reaches ForwardLength beyond the head, coloured half top, half bottom.
  const auto v = t.GenerateVextexes();
  // The tip is searched for by position, 0.65 + 0.05 = 0.70, so the test does not depend on vertex
  // order; the flag makes it fail if no vertex lies there. Its colour is the mean of blue and
  // green.
  bool tip = false;
  for (const ScratchVer& p : v)
    if (std::fabs(p.pos.x - (t.mPaths.back().x + 0.05f)) < 1e-6f) {
      tip = true;
      EXPECT_EQ(p.color, Color(0, 0.5f, 0.5f, 1));
    }
  EXPECT_TRUE(tip);
}

TEST(ScratchRenderTest, AReadyMadeStrokeHasTwelveEvenPoints) {
  KPScratchRender t;
  // Set beforehand to show that AddScratch clears it: a ready-made stroke is not held by a finger.
  t.IsUsed = true;
  t.AddScratch(Vector2(0, 0), Vector2(1.1f, 0));
  EXPECT_FALSE(t.IsUsed);
  ASSERT_EQ(t.mPaths.size(), 12u);
  // Twelve points leave eleven gaps, so a stroke of length 1.1 has one every 0.1, both ends
  // included.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(t.mPaths[static_cast<std::size_t>(i)].x, 0.1f * i, 1e-6f);
}

class ScratchTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    RegisterToolkitEffectsTypes();
    engine::Screen::SetResolution(160, 120);
    auto* go = GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    go->transform()->set_position(Vector3(0, 0, -10));
    camera = go->AddComponent<engine::Camera>();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = Color(0.05f, 0.05f, 0.1f, 1);
    scratch = go->AddComponent<KPScratch>();
  }
  // Steps after queueing, so the input already holds this position when the test calls a drag
  // handler. Finger 3 is used so that the trail's Tag can be told from a default of 0.
  void Touch(engine::TouchPhase phase, Vector2 at) {
    engine::Input::QueueTouch(3, phase, at);
    Step(1);
  }
  engine::Camera* camera = nullptr;
  KPScratch* scratch = nullptr;
};

TEST_F(ScratchTest, DraggingAddsTheFingersPositionsAndRaisesTheEvents) {
  std::vector<std::string> events;
  std::vector<Vector2> moves;
  scratch->OnScratchDragBegin.Add([&](KPScratch*) { events.push_back("begin"); });
  scratch->OnScratchDragEnd.Add([&](KPScratch*) { events.push_back("end"); });
  scratch->OnScratchDragMoving.Add([&](KPScratch*, Vector2 d) { moves.push_back(d); });
  Step(1);
  ASSERT_EQ(scratch->mRenders.size(), 1u);  // one trail made ready
  ASSERT_TRUE(scratch->mBoxCollider);
  EXPECT_EQ(scratch->mBoxCollider->size, Vector3(999, 999, 0));
  EXPECT_EQ(scratch->mBoxCollider->center, Vector3(0, 0, 100));
  Touch(engine::TouchPhase::Began, Vector2(16, 60));
  scratch->OnDragStart();
  auto trail = scratch->mRenders.front();
  EXPECT_TRUE(trail->IsUsed);
  EXPECT_EQ(trail->Tag, 3);
  for (int i = 1; i <= 4; ++i) {
    Touch(engine::TouchPhase::Moved, Vector2(16.f + 16.f * i, 60));
    // The 16 pixel movement is reported as 16 / 160 = 0.1 of the width. The fourth touch is at x
    // 80, y 60, which gives the (0.5, 0.5) checked below.
    scratch->OnDrag(Vector2(16, 0));
  }
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves[0], Vector2(0.1f, 0));
  // Each step's finger position, as a fraction of the screen (some already died out).
  ASSERT_GE(trail->mPaths.size(), 1u);
  EXPECT_EQ(trail->mPaths.back(), Vector2(0.5f, 0.5f));
  scratch->OnDragEnd();
  EXPECT_FALSE(trail->IsUsed);
  // INT_MIN marks a trail that belongs to no finger.
  EXPECT_EQ(trail->Tag, INT_MIN);
  EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(ScratchTest, TrailsDieOutOnePointPerPeriodButNotBelowThree) {
  scratch->DieoutTime = 0.05f;
  Step(1);
  auto trail = scratch->GetFreeRender();
  for (int i = 0; i < 6; ++i) trail->AddNewPoint(Vector2(0.1f * i, 0.5f));
  // One point goes per step: 6, 5, 4, 3, 2. Three points still draw and so still lose one, which
  // is why the path settles at two.
  Step(1, 0.05f);  // drawn once, then the oldest goes
  EXPECT_EQ(trail->mPaths.size(), 5u);
  Step(3, 0.05f);
  EXPECT_EQ(trail->mPaths.size(), 2u);
  Step(5, 0.05f);  // two points: nothing drawn, nothing dies
  EXPECT_EQ(trail->mPaths.size(), 2u);
}

TEST_F(ScratchTest, DisabledDragsDoNothingAndTheHitPlaneIsOff) {
  Step(1);
  scratch->set_IsEnable(false);
  EXPECT_FALSE(scratch->mBoxCollider->enabled());
  int begun = 0;
  scratch->OnScratchDragBegin.Add([&](KPScratch*) { ++begun; });
  Touch(engine::TouchPhase::Began, Vector2(10, 10));
  // The handlers are called directly, past the disabled collider, so they must check the enabled
  // state themselves.
  scratch->OnDragStart();
  scratch->OnDrag(Vector2(5, 5));
  EXPECT_EQ(begun, 0);
  EXPECT_FALSE(scratch->mRenders.front()->IsUsed);
  scratch->set_IsEnable(true);
  EXPECT_TRUE(scratch->mBoxCollider->enabled());
}

TEST_F(ScratchTest, AStrokeAcrossTheTargetReportsTheHit) {
  auto* target = GameObject::Create("Melon");
  target->AddComponent<engine::BoxCollider>()->size = Vector3(1, 1, 1);
  scratch->HitTarget = target;
  Step(1);
  scratch->set_IsEnable(false);  // keep the full-screen plane out of the way of the rays
  scratch->set_IsEnable(true);
  // This has to come last, since set_IsEnable(true) switches the collider back on. The component
  // itself stays enabled, so drags are still handled.
  scratch->mBoxCollider->set_enabled(false);
  std::vector<Vector3> hits;
  scratch->OnTriggerHit.Add([&](GameObject* go, Vector2, Vector3 at) {
    EXPECT_EQ(go, target);
    hits.push_back(at);
  });
  Touch(engine::TouchPhase::Began, Vector2(10, 60));
  scratch->OnDragStart();
  Touch(engine::TouchPhase::Moved, Vector2(150, 60));
  // The stroke starts at the current position less the movement, 150 - 140 = 10. It crosses the
  // cube yet reports one hit, on the face towards the camera: the cube is 1 deep around z 0, so z
  // is -0.5.
  scratch->OnDrag(Vector2(140, 0));  // from x 10 to 150 across the middle
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].z, -0.5f, 1e-4f);
  Touch(engine::TouchPhase::Moved, Vector2(150, 110));
  scratch->OnDrag(Vector2(0, 50));  // along the right edge: misses
  EXPECT_EQ(hits.size(), 1u);
}

TEST_F(ScratchTest, ATrailDrawnOverTheCamerasPicture) {
  Step(1);
  // No time is stepped between adding the stroke and rendering, so the picture does not depend on
  // die-out.
  scratch->AddScratch(Vector2(0.15f, 0.3f), Vector2(0.85f, 0.7f), 0.08f, 0.06f, Color(1, 0.2f, 0, 1),
                      Color(1, 0.8f, 0, 1), Color::white, 0.f, 10.f, 0.002f);
  engine::SceneRenderer::RenderFrame();
  engine::testing::ExpectGolden("tests/toolkit/golden", "swipe_trail", *engine::SceneRenderer::screen(), 2, 4);
}

}  // namespace scratch_test
