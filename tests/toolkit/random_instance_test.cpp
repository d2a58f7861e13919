// Random clones: the draw (multiples of the step within half the span,
// never the last value, always ending), copies made RandomTime apart as
// children of the template's parent, the template check, cancelling on
// destroy, and placing the component from a scene document.
#include "toolkit/RandomInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/lua/ToolkitBindings.h"

namespace random_instance_test {

using engine::GameObject;
using engine::Vector3;
using engine::testing::LogCapture;

// Clones a template at timed intervals and checks where and how often the copies appear. Each test
// adds a RandomInstance, fills in its fields before the first Step, and then advances time in
// quarter seconds; the first frame is spent on starting, so delays count from there. DrawAxis
// picks the offset for one axis from a span, a step and the last value, and the component keeps
// that last value between copies so that neighbours differ. Copies land beside the template under
// the same parent, which is why Copies() filters the template out by its pointer.
class RandomInstanceTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // A fixed seed makes the draws the same on every run, so checks on random results cannot pass
    // one time and fail the next.
    engine::Random::InitState(2024);
    spawner = GameObject::Create("Spawner");
    star = GameObject::Create("Star", spawner);
    // Position and scale differ from the defaults, so a copy that lost the template's local values
    // would be noticed.
    star->transform()->set_localPosition({0, 5, 0});
    star->transform()->set_localScale({2, 2, 2});
  }
  // The spawner's children other than the template: the copies, in order.
  std::vector<GameObject*> Copies() const {
    // Once a test sets star to null, nothing is filtered out and the result is every child.
    std::vector<GameObject*> out;
    for (engine::Transform* t : spawner->transform()->children())
      if (t->gameObject() != star) out.push_back(t->gameObject());
    return out;
  }
  GameObject* spawner = nullptr;
  GameObject* star = nullptr;
};

// Distance from v / step to the nearest whole number, so the tolerance is a fraction of a step.
// For v = -5 and step 2.5 the quotient is -2 and the distance 0; negative values need no special
// case.
bool IsMultipleOf(float v, float step) { return std::fabs(v / step - std::round(v / step)) < 1e-5f; }

TEST_F(RandomInstanceTest, DrawStaysInTheSpanAndNeverRepeats) {
  // Span 4, step 1: -1, 0, 1 (0 twice as often), ±2 only at the very ends.
  std::map<int, int> seen;
  float last = 0.f;
  for (int i = 0; i < 3000; ++i) {
    // Each result goes back in as the last value, the way the component chains its copies.
    const float v = RandomInstance::DrawAxis(4.f, 0.f, 1.f, last);
    ASSERT_NE(v, last) << "draw " << i;
    // The draw is centred on zero and reaches half the span either way: |4 - 0| / 2 = 2.
    ASSERT_LE(std::fabs(v), 2.f);
    ASSERT_TRUE(IsMultipleOf(v, 1.f)) << v;
    ++seen[static_cast<int>(v)];
    last = v;
  }
  // Only the inner values are required. The ends are too rare to demand, even in 3000 draws.
  EXPECT_GT(seen[-1], 0);
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

// Redrawing until the value changes would hang when only one value exists. There the rule against
// repeats gives way and 0 is returned again, as in the first three cases. With span 2 and step 1,
// half the span is 1, so -1 and 1 remain once the last value 0 is excluded.
TEST_F(RandomInstanceTest, DrawAlwaysEnds) {
  struct Case {
    const char* what;
    float span1, span2, step, last;
    std::vector<float> allowed;
  };
  const std::vector<Case> cases = {
      {"span below the step: no redraw", 0.5f, 0.f, 1.f, 0.f, {0.f}},
      {"span of one step: only 0 exists", 1.f, 0.f, 1.f, 0.f, {0.f}},
      {"span under two steps: only 0 exists", 1.9f, 0.f, 1.f, 0.f, {0.f}},
      {"span of two steps: the rare ends are taken", 2.f, 0.f, 1.f, 0.f, {-1.f, 1.f}},
      {"reversed span", 0.f, 2.f, 1.f, 0.f, {-1.f, 1.f}},
      {"last at the edge", 2.f, 0.f, 1.f, 1.f, {-1.f, 0.f}},
      {"step larger than one", 10.f, 0.f, 2.5f, 0.f, {-5.f, -2.5f, 2.5f, 5.f}},
      {"empty span", 3.f, 3.f, 1.f, 0.f, {0.f}},
  };
  for (const Case& c : cases) {
    // Repeated because a single draw could land on an allowed value by luck.
    for (int i = 0; i < 50; ++i) {
      const float v = RandomInstance::DrawAxis(c.span1, c.span2, c.step, c.last);
      bool ok = false;
      // Exact comparison works since the listed values are whole multiples of steps that binary
      // floats hold exactly. A negative zero also equals 0.
      for (float a : c.allowed) ok = ok || v == a;
      ASSERT_TRUE(ok) << c.what << ": got " << v;
    }
  }
}

TEST_F(RandomInstanceTest, MakesNumCopiesRandomTimeApart) {
  auto* ri = spawner->AddComponent<RandomInstance>();
  ri->templet = star;
  ri->RandomTime = 1.f;
  ri->Num = 3;
  ri->PosQuater = 1.f;
  // A span of 4 on x and none on y and z, so only x varies.
  ri->RandomPos1 = {4, 0, 0};

  Step(1, 0.25f);  // Start
  // Half a second after start. The later checks fall at 1.5, 2.5 and 3.5 s, midway between copies
  // due at 1, 2 and 3 s, so a frame more or less does not matter.
  Step(2, 0.25f);
  EXPECT_EQ(Copies().size(), 0u) << "the first copy comes RandomTime after start";
  Step(4, 0.25f);
  EXPECT_EQ(Copies().size(), 1u);
  Step(4, 0.25f);
  EXPECT_EQ(Copies().size(), 2u);
  Step(4, 0.25f);
  EXPECT_EQ(Copies().size(), 3u);
  // Ten more seconds, in which an unlimited spawner would have made about ten further copies.
  Step(40, 0.25f);
  ASSERT_EQ(Copies().size(), 3u) << "exactly Num copies";
  EXPECT_EQ(ri->timeNow, 3);

  float last = 0.f;  // lastPos starts at zero, so the first copy is not at 0 either
  // Children keep the order in which they were made, so each copy can be compared with the one
  // before it.
  for (GameObject* copy : Copies()) {
    const Vector3 p = copy->transform()->localPosition();
    EXPECT_NE(p.x, last);
    EXPECT_LE(std::fabs(p.x), 2.f);
    EXPECT_TRUE(IsMultipleOf(p.x, 1.f));
    // The template sits at y = 5, yet the copy is at 0: a drawn position replaces the template's
    // as a whole and is not added to it.
    EXPECT_EQ(p.y, 0.f);
    EXPECT_EQ(p.z, 0.f);
    EXPECT_EQ(copy->transform()->localScale(), Vector3(2, 2, 2)) << "local values of the template kept";
    last = p.x;
  }
  // The component remembers the draw of its latest copy, ready to be excluded next time.
  EXPECT_EQ(ri->lastPos.x, last);
}

TEST_F(RandomInstanceTest, RotationStepTurnsCopiesAndKeepsThePosition) {
  auto* ri = spawner->AddComponent<RandomInstance>();
  ri->templet = star;
  ri->RandomTime = 0.5f;
  ri->Num = 5;
  ri->RotQuater = 15.f;
  // Span 120 with step 15 gives turns from -60 to 60 degrees about z.
  ri->RandomRot1 = {0, 0, 120};
  Step(30, 0.25f);
  ASSERT_EQ(Copies().size(), 5u);
  for (GameObject* copy : Copies()) {
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(0, 5, 0)) << "no position step: template's position";
    float z = copy->transform()->localEulerAngles().z;
    // Angles read back from the transform may lie between 0 and 360. A turn of -45 then shows as
    // 315 and is brought back to -45 here.
    if (z > 180.f) z -= 360.f;
    EXPECT_LE(std::fabs(z), 60.f + 1e-3f);
    // A wider tolerance than IsMultipleOf, because the angle has been through the transform.
    // lastRot below holds the raw draw and passes the tight check.
    EXPECT_TRUE(std::fabs(z / 15.f - std::round(z / 15.f)) < 1e-3f) << z;
  }
  EXPECT_TRUE(IsMultipleOf(ri->lastRot.z, 15.f));
  EXPECT_EQ(ri->lastRot.x, 0.f);
}

TEST_F(RandomInstanceTest, EndlessWhenNumIsZero) {
  auto* ri = spawner->AddComponent<RandomInstance>();
  ri->templet = star;
  ri->RandomTime = 1.f;
  ri->PosQuater = 1.f;
  ri->RandomPos1 = {0, 0, 6};
  Step(41, 0.25f);  // ten seconds after start
  // Copies are due at 1, 2, ... 10 s and the last one falls right on the final frame, so nine and
  // ten are both accepted.
  EXPECT_GE(Copies().size(), 9u);
  EXPECT_LE(Copies().size(), 10u);
}

TEST_F(RandomInstanceTest, StaysIdleWithoutTemplateTimeOrStep) {
  struct Case {
    const char* what;
    bool withTemplate;
    float time, posStep, rotStep;
  };
  // Each case leaves out one requirement. Position and rotation steps are both zero in the last
  // one, since either alone is enough to spawn.
  for (const Case& c : {Case{"no template", false, 1.f, 1.f, 0.f}, Case{"no time", true, 0.f, 1.f, 1.f},
                        Case{"no step", true, 1.f, 0.f, 0.f}}) {
    GameObject* root = GameObject::Create(c.what);
    GameObject* item = GameObject::Create("Item", root);
    auto* ri = root->AddComponent<RandomInstance>();
    if (c.withTemplate) ri->templet = item;
    ri->RandomTime = c.time;
    ri->PosQuater = c.posStep;
    ri->RotQuater = c.rotStep;
    ri->RandomPos1 = {4, 4, 4};
    Step(20, 0.25f);
    // Only Item itself is there, so no copy was added in five seconds.
    EXPECT_EQ(root->transform()->childCount(), 1) << c.what;
  }
}

TEST_F(RandomInstanceTest, TempletMustBeThisObjectOrADescendant) {
  auto* ri = spawner->AddComponent<RandomInstance>();
  GameObject* grandChild = GameObject::Create("Spark", star);
  GameObject* stranger = GameObject::Create("Stranger");
  struct Case {
    GameObject* value;
    GameObject* expected;
    int errors;
  };
  for (const Case& c : {Case{star, star, 0}, Case{grandChild, grandChild, 0}, Case{spawner, spawner, 0},
                        Case{stranger, nullptr, 1}, Case{nullptr, nullptr, 0}}) {
    LogCapture log;
    // Starts each case from a valid template, so a rejected value is seen to clear it and not
    // merely to leave it as it was. Null also clears it, but without an error.
    ri->SetTemplet(star);
    ri->SetTemplet(c.value);
    EXPECT_EQ(ri->Templet(), c.expected);
    EXPECT_EQ(log.Count(engine::LogType::Error), c.errors);
    if (c.errors) {
      EXPECT_TRUE(log.Contains("templet必须是当前GameObject的子节点"));
    }
  }

  // A field set before start is checked again at start.
  LogCapture log;
  // Written straight to the field, which bypasses the check in SetTemplet. No frame has run yet,
  // so the component has still to start.
  ri->templet = stranger;
  ri->RandomTime = 1.f;
  ri->PosQuater = 1.f;
  Step(20, 0.25f);
  EXPECT_TRUE(log.Contains("templet必须是当前GameObject的子节点"));
  EXPECT_EQ(ri->Templet(), nullptr);
  EXPECT_TRUE(Copies().empty());
}

TEST_F(RandomInstanceTest, ClonesOfTheSpawnersOwnObjectNeverSpawn) {
  RegisterToolkitTypes();  // so copies carry the component as content places it
  GameObject* field = GameObject::Create("Field");
  GameObject* flower = GameObject::Create("Flower", field);
  GameObject::Create("Petal", flower);
  auto* ri = flower->AddComponent<RandomInstance>();
  // The template is the object that holds the spawner. Copies become its siblings under Field, and
  // any copy that kept the component would start spawning too, multiplying without end.
  ri->templet = flower;
  ri->RandomTime = 1.f;
  ri->Num = 3;
  ri->PosQuater = 1.f;
  ri->RandomPos1 = {6, 0, 0};
  Step(80, 0.25f);  // 20 s
  ASSERT_EQ(field->transform()->childCount(), 4) << "the spawner and exactly three clones";
  EXPECT_EQ(ri->timeNow, 3);
  for (engine::Transform* t : field->transform()->children()) {
    if (t->gameObject() == flower) continue;
    EXPECT_TRUE(t->gameObject()->GetComponents<RandomInstance>().empty()) << "a clone carries no spawner";
    // Petal comes along, so only the spawner component is left out of the clone.
    EXPECT_EQ(t->childCount(), 1) << "the rest of the object is copied";
  }
  EXPECT_EQ(flower->GetComponents<RandomInstance>().size(), 1u);
}

TEST_F(RandomInstanceTest, DestroyCancelsPendingCopies) {
  auto* ri = spawner->AddComponent<RandomInstance>();
  ri->templet = star;
  ri->RandomTime = 1.f;
  ri->PosQuater = 1.f;
  ri->RandomPos1 = {4, 0, 0};
  Step(6, 0.25f);
  ASSERT_EQ(Copies().size(), 1u);
  // Removes only the component. The spawner object and its children stay, and the copy due at 2 s
  // must not appear.
  engine::Destroy(ri);
  Step(20, 0.25f);
  EXPECT_EQ(Copies().size(), 1u);
}

TEST_F(RandomInstanceTest, TemplateDestroyedStopsTheCopies) {
  auto* ri = spawner->AddComponent<RandomInstance>();
  ri->templet = star;
  ri->RandomTime = 1.f;
  ri->PosQuater = 1.f;
  ri->RandomPos1 = {4, 0, 0};
  // One start frame and 1.25 s: one copy made, the next still pending.
  Step(6, 0.25f);
  LogCapture log;
  engine::DestroyImmediate(star);
  // Clears the dangling pointer before Copies() uses it again. The count taken next therefore
  // includes every remaining child.
  star = nullptr;
  const std::size_t before = Copies().size();
  Step(20, 0.25f);
  EXPECT_EQ(Copies().size(), before);
  // Exactly one message in five seconds: the repetition ends at the first failure and does not
  // retry at every interval.
  EXPECT_EQ(log.Count("the template is gone"), 1);
}

TEST_F(RandomInstanceTest, SceneDocumentPlacesTheComponent) {
  RegisterToolkitTypes();
  // The reference names a child that appears later in the document, so it can be resolved only
  // after the objects have been created.
  WriteResource("Stars.scene", R"({"objects": [{"name": "Sky", "components": [{"type": "RandomInstance",
      "templet": {"$ref": "Sky/Star"}, "RandomTime": 0.5, "Num": 2, "RandomPos1": [0, 6, 0], "PosQuater": 2}],
      "children": [{"name": "Star"}]}]})");
  ASSERT_NE(engine::SceneManager::LoadScene("Stars"), nullptr);
  GameObject* sky = GameObject::Find("Sky");
  ASSERT_NE(sky, nullptr);
  auto* ri = sky->GetComponent<RandomInstance>();
  ASSERT_NE(ri, nullptr);
  ASSERT_NE(ri->Templet(), nullptr);
  EXPECT_EQ(ri->Templet()->name(), "Star");
  Step(20, 0.25f);
  // The template and two copies. Both were due within the first second after start, and the
  // remaining time shows that Num holds.
  ASSERT_EQ(sky->transform()->childCount(), 3);
  // Span 6, step 2: -2, 0 or 2, never the last value (0 before the first).
  const float first = sky->transform()->GetChild(1)->localPosition().y;
  const float second = sky->transform()->GetChild(2)->localPosition().y;
  EXPECT_TRUE(first == -2.f || first == 2.f) << first;
  EXPECT_TRUE(second == -2.f || second == 0.f || second == 2.f) << second;
  EXPECT_NE(second, first);
}

}  // namespace random_instance_test
