// Tweens: timing on the engine clock, eases, loops, sequences, callbacks,
// kills by target and id, handles, waits from routines, object tweens.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/testing/WorldTest.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

// Steps a test world's clock by hand and compares tweened values, callback counts and handle
// states with fixed figures. Tweens run on the fixture's float, on locals, or on transforms,
// materials and UI components. Step advances them, while calls such as From, Goto, Restart or a
// completing kill write the value at once. Callbacks capture test locals by reference, so a tween
// must not be stepped again once those locals are gone.
class TweenTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Time::set_maximumDeltaTime(1.f);  // the tests take half-second steps
  }
  // A value the tweens move, with a getter and a setter.
  float value = 0.f;
  // Getter and setter capture the fixture, so two live tweens made here would write the same
  // float. Tests that reuse it kill the earlier tween first.
  Tween ToValue(float end, float duration) {
    return DOTween::To([this] { return value; }, [this](float v) { value = v; }, end, duration);
  }
  // Values after each of n steps of dt.
  std::vector<float> Run(int n, float dt) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      Step(1, dt);
      out.push_back(value);
    }
    return out;
  }
};

void ExpectValues(const std::vector<float>& actual, const std::vector<float>& expected) {
  // The loop indexes both vectors by actual's length, so the sizes are compared first. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "step " << i;
}

// Linear from 0 to 10 in one second gains 2.5 per quarter-second step and arrives at step four.
// The fifth step finds the tween killed, so updates stops at 4.
TEST_F(TweenTest, RunsOnTheFrameClockAndIsKilledWhenComplete) {
  int updates = 0, completes = 0, kills = 0;
  Tween t = ToValue(10.f, 1.f).SetEase(Ease::Linear).OnUpdate([&] { ++updates; }).OnComplete([&] {
    ++completes;
  }).OnKill([&] { ++kills; });
  EXPECT_FLOAT_EQ(t.Duration(), 1.f);
  EXPECT_TRUE(t.IsPlaying());
  ExpectValues(Run(5, 0.25f), {2.5f, 5.f, 7.5f, 10.f, 10.f});
  EXPECT_EQ(updates, 4);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(DOTween::TotalActiveTweens(), 0);
}

// The delay runs out on the second quarter-second step. Only then is the start value read, so the
// tween covers 0.5 to 1, not 0 to 1.
TEST_F(TweenTest, DefaultEaseIsOutQuadAndDelayWaitsBeforeTheStartValueIsRead) {
  std::vector<std::string> calls;
  Tween t = ToValue(1.f, 1.f).SetDelay(0.5f).OnStart([&] { calls.push_back("start@" + std::to_string(value)); });
  value = 0.f;
  Step(1, 0.25f);
  EXPECT_TRUE(calls.empty());
  value = 0.5f;  // changed during the delay: the tween starts from here
  Step(1, 0.25f);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "start@0.500000");
  // Half of the run: OutQuad gives 1 - 0.5 * 0.5 = 0.75, so value is 0.5 + 0.375 = 0.875.
  Step(1, 0.5f);
  // OutQuad at half time: three quarters of the way.
  EXPECT_NEAR(value, 0.5f + 0.5f * 0.75f, 1e-5f);
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(value, 1.f);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, EveryEaseStartsAtZeroEndsAtOneAndHasItsName) {
  int count = 0;
  // Walks the enum by number, leaving out 0. An ease added after InOutBounce would escape this
  // loop; one inserted before it changes the count checked below.
  for (int i = 1; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    const Ease e = static_cast<Ease>(i);
    const std::string name = EaseName(e);
    EXPECT_NEAR(EvaluateEase(e, 0.f), 0.f, 1e-5f) << name;
    EXPECT_NEAR(EvaluateEase(e, 1.f), 1.f, 1e-5f) << name;
    EXPECT_EQ(EaseFromName(name), e) << name;
    ++count;
  }
  EXPECT_EQ(count, 31);
  EXPECT_FALSE(EaseFromName("Wobbly").has_value());
  EXPECT_GT(EvaluateEase(Ease::OutBack, 0.7f), 1.f);          // overshoots
  EXPECT_LT(EvaluateEase(Ease::InBack, 0.2f), 0.f);           // pulls back first
  EXPECT_FLOAT_EQ(EvaluateEase(Ease::InOutSine, 0.5f), 0.5f);
  EXPECT_NEAR(EvaluateEase(Ease::OutCubic, 0.5f), 0.875f, 1e-6f);
  // Input outside 0 to 1 is bounded: not-a-number gives the start of the ease, 3 gives its end.
  EXPECT_FLOAT_EQ(EvaluateEase(Ease::Linear, std::nanf("")), 0.f);
  EXPECT_FLOAT_EQ(EvaluateEase(Ease::Linear, 3.f), 1.f);
}

// Five half-second steps cover 2.5 s. The two-loop tweens end at the fourth step and hold their
// last value; the three-loop one is caught halfway through its last loop.
TEST_F(TweenTest, LoopsRestartYoyoAndIncrementalWithStepCallbacks) {
  struct Case {
    LoopType type;
    int loops;
    std::vector<float> values;  // after each 0.5 s step of a 1 s tween from 0 to 10
  };
  // A frame that lands on an inner loop boundary already shows the next loop, so Restart reads 0
  // at one second and 10 only at the final end. Yoyo runs its second loop from 10 back to 0.
  // Incremental starts the second loop where the first ended and climbs to 20.
  const std::vector<Case> cases = {
      {LoopType::Restart, 2, {5.f, 0.f, 5.f, 10.f, 10.f}},
      {LoopType::Yoyo, 2, {5.f, 10.f, 5.f, 0.f, 0.f}},
      {LoopType::Incremental, 2, {5.f, 10.f, 15.f, 20.f, 20.f}},
      {LoopType::Yoyo, 3, {5.f, 10.f, 5.f, 0.f, 5.f}},
  };
  for (const auto& c : cases) {
    value = 0.f;
    int steps = 0, completes = 0;
    Tween t = ToValue(10.f, 1.f)
                  .SetEase(Ease::Linear)
                  .SetLoops(c.loops, c.type)
                  .OnStepComplete([&] { ++steps; })
                  .OnComplete([&] { ++completes; });
    EXPECT_FLOAT_EQ(t.Duration(), static_cast<float>(c.loops));
    std::vector<float> got = Run(5, 0.5f);
    ExpectValues(got, c.values);
    // Loop ends at 1 s and 2 s fall inside the run for two loops and for three. The final end
    // counts as a step too, so two loops give 2, not 1.
    EXPECT_EQ(steps, std::min(c.loops, 2)) << static_cast<int>(c.type);
    EXPECT_EQ(completes, c.loops == 2 ? 1 : 0);
    // The three-loop tween is still running here, and its callbacks refer to this iteration's
    // counters. Without the kill it would also write value during any case added after it.
    t.Kill();
  }
}

TEST_F(TweenTest, EndlessLoopsNeverComplete) {
  Tween t = ToValue(1.f, 0.5f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
  EXPECT_TRUE(std::isinf(t.Duration()));
  // 600 frames of 1/60 s make 10 s, which is 20 loops of half a second.
  Step(600, 1.f / 60.f);
  EXPECT_TRUE(t.IsPlaying());
  EXPECT_EQ(t.CompletedLoops(), 20);
  t.Complete();  // cannot complete: stays
  EXPECT_TRUE(t.IsActive());
}

TEST_F(TweenTest, SequencePlacesTweensAndCallbacksOnOneTimeLine) {
  float a = 0.f, b = 0.f;
  std::vector<std::string> log;
  auto ta = DOTween::To([&] { return a; }, [&](float v) { a = v; }, 1.f, 1.f).SetEase(Ease::Linear);
  auto tb = DOTween::To([&] { return b; }, [&](float v) { b = v; }, 2.f, 0.5f).SetEase(Ease::Linear);
  // b is still 0 when tc is made, yet tc must run from the 2 that tb leaves, so its start is read
  // when its turn comes. At 1.75 s that gives b = 1.
  auto tc = DOTween::To([&] { return b; }, [&](float v) { b = v; }, 0.f, 0.5f).SetEase(Ease::Linear);
  Sequence s = DOTween::Sequence();
  // In seconds: ta runs from 0 to 1 with tb beside it until 0.5, then a gap until 1.5, the
  // appended callback, and tc until 2. InsertCallback takes an absolute time, so it fires at 0.25
  // although it is added after the rest.
  s.Append(ta)
      .Join(tb)  // with ta
      .AppendInterval(0.5f)
      .AppendCallback([&] { log.push_back("cb@" + std::to_string(Time::frameCount())); })
      .Append(tc)
      .InsertCallback(0.25f, [&] { log.push_back("early"); })
      .OnComplete([&] { log.push_back("done"); });
  EXPECT_FLOAT_EQ(s.Duration(), 2.f);
  EXPECT_TRUE(ta.IsNested());
  ta.Kill();  // nested: left alone
  EXPECT_TRUE(ta.IsActive());

  // Read after the sequence is built and before the first step, so the frame at 1.5 s, the sixth
  // of a quarter second, is frame0 + 6.
  const int frame0 = Time::frameCount();
  std::vector<std::pair<float, float>> seen;
  for (int i = 0; i < 8; ++i) {
    Step(1, 0.25f);
    seen.emplace_back(a, b);
  }
  const std::vector<std::pair<float, float>> expected = {
      {0.25f, 1.f}, {0.5f, 2.f}, {0.75f, 2.f}, {1.f, 2.f}, {1.f, 2.f}, {1.f, 2.f}, {1.f, 1.f}, {1.f, 0.f}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(seen[i].first, expected[i].first, 1e-5f) << i;
    EXPECT_NEAR(seen[i].second, expected[i].second, 1e-5f) << i;
  }
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "early");
  EXPECT_EQ(log[1], "cb@" + std::to_string(frame0 + 6));  // at 1.5 s
  EXPECT_EQ(log[2], "done");
  EXPECT_FALSE(s.IsActive());
  EXPECT_FALSE(tb.IsActive());  // nested tweens go with their sequence
}

TEST_F(TweenTest, PrependAndNestedSequencesAndRefusedAdds) {
  LogCapture logs;
  std::vector<std::string> order;
  Sequence inner = DOTween::Sequence();
  inner.AppendCallback([&] { order.push_back("inner0"); }).AppendInterval(0.5f).AppendCallback([&] {
    order.push_back("inner0.5");
  });
  Sequence outer = DOTween::Sequence();
  outer.AppendCallback([&] { order.push_back("outer-after-prepend"); });
  outer.Append(inner);
  // Moves the callback and inner, which began at 0, to 0.25 s. The zero-length call prepended next
  // shifts nothing, so the total is 0.25 + 0.5 = 0.75 s.
  outer.PrependInterval(0.25f);
  outer.Prepend(DOVirtual::DelayedCall(0.f, [&] { order.push_back("prepended"); }));
  EXPECT_FLOAT_EQ(outer.Duration(), 0.75f);
  // A refused add must leave the sequence as it was; a second run of inner would show as repeated
  // entries in order.
  outer.Append(inner);  // already nested
  EXPECT_TRUE(logs.Contains("cannot be added to a sequence twice"));

  Tween running = ToValue(1.f, 1.f);
  Step(1, 0.1f);
  outer.Append(running);
  EXPECT_TRUE(logs.Contains("already started"));

  Step(10, 0.1f);
  // The second and third entries both fall at 0.25 s, so entries due at the same time must run in
  // the order they were appended.
  const std::vector<std::string> expected = {"prepended", "outer-after-prepend", "inner0", "inner0.5"};
  EXPECT_EQ(order, expected);
}

TEST_F(TweenTest, KillByTargetIdAndDestroyedTargets) {
  GameObject* go = GameObject::Create("Box");
  GameObject* other = GameObject::Create("Other");
  int completes = 0, kills = 0;
  DOScale(go->transform(), 2.f, 1.f).SetId("grow").OnComplete([&] { ++completes; });
  DOLocalMove(go->transform(), Vector3(5, 0, 0), 1.f).SetEase(Ease::Linear);
  DOScale(other->transform(), 3.f, 1.f).SetId("grow");
  Tween doomed = DOLocalMoveY(other->transform(), 4.f, 1.f).OnKill([&] { ++kills; }).OnComplete([&] { ++completes; });
  Step(1, 0.5f);
  EXPECT_TRUE(DOTween::IsTweening(go->transform()));
  // Both tweens jump from half time to their end values. Only the scale has an OnComplete, so two
  // kills raise completes by one.
  EXPECT_EQ(DOKill(go->transform(), /*complete=*/true), 2);
  EXPECT_EQ(go->transform()->localPosition(), Vector3(5, 0, 0));
  EXPECT_EQ(go->transform()->localScale(), Vector3(2, 2, 2));
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(DOTween::Kill(std::string("grow")), 1);  // other's scale
  EXPECT_FALSE(DOTween::IsTweening(go->transform()));

  // The move on other is still under way. Losing its target must kill it by the next step, with
  // OnKill called and OnComplete not.
  DestroyImmediate(other);
  Step(1, 0.5f);
  EXPECT_FALSE(doomed.IsActive());
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(completes, 1);  // killed, not completed
  EXPECT_EQ(DOTween::TotalActiveTweens(), 0);
}

// A handle is matched by its id as well as its slot. By slot alone, the calls through first would
// kill second or give it three loops. On a dead or empty handle these calls do nothing.
TEST_F(TweenTest, OldHandlesStayDeadWhenTheirSlotIsReused) {
  Tween first = ToValue(1.f, 1.f);
  first.Kill();
  Step();
  Tween second = ToValue(2.f, 1.f);
  EXPECT_EQ(first.slot(), second.slot());  // the slot came back
  EXPECT_NE(first.handleId(), second.handleId());
  first.Kill();
  first.SetEase(Ease::InBack).SetLoops(3);
  EXPECT_FALSE(first.IsActive());
  EXPECT_TRUE(second.IsActive());
  EXPECT_EQ(second.Loops(), 1);
  Tween empty;
  empty.Kill();
  EXPECT_FALSE(empty.IsActive());
}

// Were the new tween advanced in the pass that made it, b would be 0.5 after the first step. It
// must stay at 0 and reach 0.25 / 0.5 = 0.5 on the second.
TEST_F(TweenTest, ATweenStartedInACallbackFirstRunsInTheNextPass) {
  float b = 0.f;
  Tween inner;
  ToValue(1.f, 0.f).OnComplete([&] {
    inner = DOTween::To([&] { return b; }, [&](float v) { b = v; }, 1.f, 0.5f).SetEase(Ease::Linear);
  });
  Step(1, 0.25f);  // the zero-length tween completes and makes the next
  EXPECT_FLOAT_EQ(value, 1.f);
  EXPECT_TRUE(inner.IsActive());
  EXPECT_FLOAT_EQ(b, 0.f);
  EXPECT_FLOAT_EQ(inner.Elapsed(), 0.f);
  Step(1, 0.25f);
  EXPECT_FLOAT_EQ(b, 0.5f);
}

// Two half-second steps, at scale 0 and then 0.5, give the scaled tween 0.25 s in total and the
// SetUpdate(true) one a full second.
TEST_F(TweenTest, ScaledAndUnscaledTime) {
  float real = 0.f;
  ToValue(1.f, 1.f).SetEase(Ease::Linear);
  DOTween::To([&] { return real; }, [&](float v) { real = v; }, 1.f, 1.f).SetEase(Ease::Linear).SetUpdate(true);
  Time::set_timeScale(0.f);
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(value, 0.f);
  EXPECT_FLOAT_EQ(real, 0.5f);
  Time::set_timeScale(0.5f);
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(value, 0.25f);
  EXPECT_FLOAT_EQ(real, 1.f);
}

// Logs the frames in which a wait begins and ends. The log pointer must be set before Run starts,
// since the routine writes through it first. The tween handle is taken by value, so the suspended
// routine holds its own.
struct Waiter : Component {
  std::vector<std::string>* log = nullptr;
  Routine Run(Tween t) {
    log->push_back("wait@" + std::to_string(Time::frameCount()));
    co_await t.WaitForCompletion();
    log->push_back("done@" + std::to_string(Time::frameCount()));
  }
};

TEST_F(TweenTest, ARoutineWaitsForATween) {
  std::vector<std::string> log;
  GameObject* go = GameObject::Create("Waiter");
  auto* w = go->AddComponent<Waiter>();
  w->log = &log;
  Tween t = ToValue(1.f, 0.5f);
  const int f0 = Time::frameCount();
  // The first entry must carry f0, so the routine has to run up to its wait within this call and
  // not on the next frame.
  w->StartRoutine(w->Run(t));
  Step(4, 0.25f);
  // Completes in the second frame's tween pass; routines resume before it, so the wait ends one frame later.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "wait@" + std::to_string(f0));
  EXPECT_EQ(log[1], "done@" + std::to_string(f0 + 3));
}

TEST_F(TweenTest, PressAndReleaseScaleWithDelayedClick) {
  // A press button: shrink in 0.1 s, then on release grow back after 0.1 s and click when done.
  GameObject* go = GameObject::Create("Button");
  Transform* t = go->transform();
  DOScale(t, 0.8f, 0.1f).SetEase(Ease::InBack).SetId("common_button_rotate");
  // Six frames of 1/60 s are the whole 0.1 s shrink, so it is over before the next tween with the
  // same id is made.
  Step(6, 1.f / 60.f);
  EXPECT_NEAR(t->localScale().x, 0.8f, 1e-5f);
  int clickFrame = -1;
  const int release = Time::frameCount();
  DOScale(t, 1.f, 0.1f).SetEase(Ease::OutBack).SetDelay(0.1f).SetId("common_button_rotate").OnComplete([&] {
    clickFrame = Time::frameCount();
  });
  // Six frames of delay and six of growth put the click at frame 12. The two spare frames let a
  // late click show its real frame instead of -1.
  Step(14, 1.f / 60.f);
  EXPECT_EQ(clickFrame, release + 12);  // 0.2 s of 60 Hz frames
  EXPECT_NEAR(t->localScale().x, 1.f, 1e-5f);
}

TEST_F(TweenTest, RotationTakesTheShortWayAndShakesEndWhereTheyStarted) {
  GameObject* go = GameObject::Create("Wheel");
  Transform* t = go->transform();
  t->set_localEulerAngles(Vector3(0, 0, 350));
  // The short way from 350 to 10 is 20 degrees forward, so half time is at 360, which the fmod
  // below folds onto 0.
  DOLocalRotate(t, Vector3(0, 0, 10), 1.f).SetEase(Ease::Linear);
  Step(1, 0.5f);
  EXPECT_NEAR(std::fmod(t->localEulerAngles().z + 360.f, 360.f), 0.f, 1e-3f);  // through 0, not 180
  Step(1, 0.5f);
  EXPECT_NEAR(t->localEulerAngles().z, 10.f, 1e-3f);

  t->set_localScale(Vector3(1, 1, 1));
  Tween shake = DOShakeScale(t, 0.3f, 1.1f, 2, 0.f, true);
  Step(1, 0.05f);
  EXPECT_GT(std::fabs(t->localScale().x - 1.f), 0.5f);
  // Together with the first step this makes 0.35 s, past the shake's 0.3 s, so the scale must be
  // back at 1.
  Step(6, 0.05f);
  EXPECT_FALSE(shake.IsActive());
  EXPECT_NEAR(t->localScale().x, 1.f, 1e-5f);

  t->set_localPosition(Vector3(1, 2, 3));
  DOPunchPosition(t, Vector3(0, 1, 0), 0.5f, 4, 0.5f);
  Step(2, 0.1f);
  EXPECT_NE(t->localPosition(), Vector3(1, 2, 3));
  Step(4, 0.1f);
  EXPECT_EQ(t->localPosition(), Vector3(1, 2, 3));
}

TEST_F(TweenTest, MaterialFadeColourAndFloat) {
  auto m = std::make_shared<Material>("Sprites/Default");
  m->set_color(Color(1, 0.5f, 0.25f, 1));
  DOFade(m.get(), 0.f, 0.3f).SetDelay(0.15f).SetEase(Ease::Linear);
  DOFloat(m.get(), 4.f, "_Glow", 1.f).SetEase(Ease::Linear);
  // The part of a step beyond the delay counts: 0.3 - 0.15 leaves 0.15 s, half of the fade. _Glow
  // was never set and starts from 0, giving 4 * 0.3 = 1.2.
  Step(1, 0.3f);
  EXPECT_NEAR(m->color().a, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(m->color().r, 1.f);  // only alpha moves
  EXPECT_NEAR(m->GetFloat("_Glow"), 1.2f, 1e-5f);
  Step(1, 0.3f);
  EXPECT_FLOAT_EQ(m->color().a, 0.f);
  // Starts from the faded colour (1, 0.5, 0.25, 0), so at half time green is down to 0.25 and
  // alpha is up to 0.5.
  DOColor(m.get(), Color(0, 0, 0, 1), 0.5f).SetEase(Ease::Linear);
  Step(1, 0.25f);
  EXPECT_NEAR(m->color().g, 0.25f, 1e-5f);
  EXPECT_NEAR(m->color().a, 0.5f, 1e-5f);
}

TEST_F(TweenTest, KeptTweensRestartRewindFromAndRelative) {
  // Without auto kill the tween outlives its end: complete and active, but not playing. Restart
  // and Rewind both write the recorded start back at once, but only Restart goes on playing.
  Tween t = ToValue(4.f, 1.f).SetEase(Ease::Linear).SetAutoKill(false);
  Step(2, 0.5f);
  EXPECT_TRUE(t.IsComplete());
  EXPECT_TRUE(t.IsActive());
  EXPECT_FALSE(t.IsPlaying());
  t.Restart();
  EXPECT_FLOAT_EQ(value, 0.f);
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(value, 2.f);
  t.Rewind();
  EXPECT_FLOAT_EQ(value, 0.f);
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(value, 0.f);  // rewound tweens wait paused
  t.Goto(0.75f);
  EXPECT_FLOAT_EQ(value, 3.f);
  // Completing does not remove a kept tween, so it is killed by hand before value serves the next
  // one.
  t.Kill();

  value = 10.f;
  // From swaps the ends: the tween runs from 2 to the 10 that value held, and is at 6 halfway.
  ToValue(2.f, 1.f).SetEase(Ease::Linear).From();
  EXPECT_FLOAT_EQ(value, 2.f);  // jumps to the given value at once
  Step(1, 0.5f);
  EXPECT_FLOAT_EQ(value, 6.f);

  // The From tween is only half done and would go on writing value beside the next one.
  DOTween::KillAll();
  value = 1.f;
  ToValue(2.f, 1.f).SetEase(Ease::Linear).SetRelative();
  Step(2, 0.5f);
  EXPECT_FLOAT_EQ(value, 3.f);
}

// The callback throws on each update, yet the tween must live on: value gains 0.25 per playing
// step, before the pause and after it.
TEST_F(TweenTest, PauseAndPlayByIdAndAFailingCallbackIsLogged) {
  LogCapture logs;
  ToValue(1.f, 1.f).SetEase(Ease::Linear).SetId("x").OnUpdate([] { throw std::runtime_error("boom"); });
  Step(1, 0.25f);
  EXPECT_TRUE(logs.Contains("boom"));
  EXPECT_EQ(DOTween::Pause(std::string("x")), 1);
  // The second argument narrows the question to playing tweens. The paused one still exists, as
  // Play takes it up again below.
  EXPECT_FALSE(DOTween::IsTweening(std::string("x"), true));
  Step(1, 0.25f);
  EXPECT_FLOAT_EQ(value, 0.25f);
  DOTween::Play(std::string("x"));
  Step(1, 0.25f);
  EXPECT_FLOAT_EQ(value, 0.5f);
}

}  // namespace

namespace ui_tweens {

using namespace engine;

class UiTweenTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ui::RegisterUiTypes();
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<ui::Canvas>();
  }
  GameObject* canvas = nullptr;
};

TEST_F(UiTweenTest, GraphicsGroupsAndRectanglesMoveAndDieWithTheirObjects) {
  auto* go = GameObject::Create("Item", canvas);
  auto* g = go->AddComponent<ui::Graphic>();
  auto* group = go->AddComponent<ui::CanvasGroup>();
  auto* rt = ui::RectOf(go);
  rt->set_anchoredPosition(Vector2(0, -1000));
  rt->set_sizeDelta(Vector2(10, 10));
  g->set_color(Color(1, 1, 1, 1));
  DOAnchorPosY(rt, 0.f, 0.2f).SetEase(Ease::Linear);
  DOSizeDelta(rt, Vector2(30, 50), 0.2f).SetEase(Ease::Linear);
  DOFade(g, 0.f, 0.2f).SetEase(Ease::Linear);
  DOFade(group, 0.5f, 0.2f).SetEase(Ease::Linear);
  // The delay equals the fade's length, so the two do not move the graphic's colour together. This
  // one lasts until 0.6 s and is still alive when the object is destroyed at 0.3 s.
  DOColor(g, Color(0, 0, 0, 0), 0.4f).SetDelay(0.2f).SetEase(Ease::Linear);
  // Halfway through 0.2 s: y from -1000 to 0 is at -500, width from 10 to 30 at 20, group alpha
  // from 1 to 0.5 at 0.75.
  Step(1, 0.1f);
  EXPECT_NEAR(rt->anchoredPosition().y, -500.f, 1e-3f);
  EXPECT_NEAR(rt->sizeDelta().x, 20.f, 1e-3f);
  EXPECT_NEAR(g->color().a, 0.5f, 1e-5f);
  EXPECT_NEAR(group->alpha(), 0.75f, 1e-5f);
  Step(2, 0.1f);
  EXPECT_EQ(rt->anchoredPosition(), Vector2(0, 0));
  EXPECT_EQ(rt->sizeDelta(), Vector2(30, 50));
  EXPECT_FLOAT_EQ(group->alpha(), 0.5f);
  EXPECT_TRUE(DOTween::IsTweening(g));
  DestroyImmediate(go);
  Step();
  EXPECT_EQ(DOTween::TotalActiveTweens(), 0);
}

}  // namespace ui_tweens
