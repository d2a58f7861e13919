// Named action queues for scripts: one action per named queue per frame, the
// "immediate" queue emptied every frame, and the routine builders.
#include "core/CoroutineManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CoreTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"

using engine::testing::LogCapture;

namespace {

// Tests queue actions made by Note, advance frames with Pass and compare the tags that come back.
// Because Pass drains the record through Take, each expectation covers only what ran since the
// previous one.
class CoroutineManagerTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterCoreTypes();
    manager = CoroutineManager::Instance();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->Hoster(), nullptr);
  }

  // An action that records its tag.
  Action Note(std::string tag) {
    // The tag is copied into the action, so temporary strings may be passed. The fixture is
    // captured by pointer and must still exist when the action runs.
    return [this, tag] { ran.push_back(tag); };
  }
  // What ran since the last call.
  std::vector<std::string> Take() {
    auto out = std::move(ran);
    // A moved-from vector is valid but its content is unspecified; clearing it guarantees that the
    // next record starts empty.
    ran.clear();
    return out;
  }
  // Runs one frame and returns what ran in it.
  std::vector<std::string> Pass(float delta = 1.f / 60.f) {
    Step(1, delta);
    return Take();
  }

  CoroutineManager* manager = nullptr;
  // Tags in the order their actions ran, which is what the ordering tests compare.
  std::vector<std::string> ran;
};

using Ran = std::vector<std::string>;

TEST_F(CoroutineManagerTest, InstanceHostsOnAPersistentObjectAndEachManagerGetsItsOwn) {
  CoroutineRunner* host = manager->Hoster();
  EXPECT_EQ(host->gameObject()->name(), "CoroutineRunner");
  EXPECT_TRUE(host->gameObject()->scene()->isPersistent());
  EXPECT_EQ(CoroutineManager::Instance(), manager);
  EXPECT_EQ(CoroutineManager::MaxRunningCoroutinesCount, 5);

  // Only Instance() shares a manager. One constructed directly gets a separate host component on a
  // separate game object.
  CoroutineManager own;  // a script's direct construction
  ASSERT_NE(own.Hoster(), nullptr);
  EXPECT_NE(own.Hoster(), host);
  EXPECT_NE(own.Hoster()->gameObject(), host->gameObject());

  // Loading a scene replaces the current one. The action still running afterwards shows that the
  // persistent host survived the change.
  WriteResource("Empty.scene", R"({"objects": []})");
  ASSERT_NE(engine::SceneManager::LoadScene("Empty"), nullptr);
  manager->QueueAction("q", Note("after load"));
  EXPECT_EQ(Pass(), Ran{"after load"});
}

TEST_F(CoroutineManagerTest, EachNamedQueueAdvancesOneActionPerPass) {
  manager->QueueAction("a", Note("a1"));
  manager->QueueAction("a", Note("a2"));
  manager->QueueAction("a", Note("a3"));
  manager->QueueAction("b", Note("b1"));
  manager->QueueAction("b", Note("b2"));
  EXPECT_TRUE(ran.empty()) << "queueing runs nothing";
  // Queues are served in the order they were first used, one action from each: "a" holds three and
  // "b" two, so the third pass has only a3 left.
  EXPECT_EQ(Pass(), (Ran{"a1", "b1"}));
  EXPECT_EQ(Pass(), (Ran{"a2", "b2"}));
  EXPECT_EQ(Pass(), (Ran{"a3"}));
  EXPECT_EQ(Pass(), Ran{});
  EXPECT_EQ(manager->Hoster()->PendingCount("a"), 0u);
}

TEST_F(CoroutineManagerTest, ActionQueuedDuringAPassWaitsForTheNextOne) {
  // The action adds to the very queue being served. That queue has had its one turn, so a2 must
  // not run until the next pass.
  manager->QueueAction("a", [this] {
    ran.push_back("a1");
    manager->QueueAction("a", Note("a2"));
  });
  EXPECT_EQ(Pass(), Ran{"a1"});
  EXPECT_EQ(Pass(), Ran{"a2"});
}

TEST_F(CoroutineManagerTest, ImmediateQueueEmptiesBeforeAnyNamedQueue) {
  // Queued before all the immediate actions, yet expected last.
  manager->QueueAction("named", Note("named"));
  for (int i = 0; i < 10; ++i) manager->ImmediateAction(Note("i" + std::to_string(i)));
  // An immediate action that adds another: it runs in the same pass.
  manager->ImmediateAction([this] {
    ran.push_back("adder");
    manager->ImmediateAction(Note("added"));
  });
  manager->ImmediateAction(nullptr);  // skipped

  Ran expected;
  for (int i = 0; i < 10; ++i) expected.push_back("i" + std::to_string(i));
  // The action added while the immediate queue is being emptied goes to its end, after "adder" but
  // still ahead of the named queue. The null action leaves no trace, so 13 tags come from one
  // pass.
  expected.insert(expected.end(), {"adder", "added", "named"});
  EXPECT_EQ(Pass(), expected);
  EXPECT_EQ(Pass(), Ran{});
}

TEST_F(CoroutineManagerTest, ClearQueueDropsPendingActionsAndTheNameStaysUsable) {
  manager->QueueAction("a", Note("a1"));
  manager->QueueAction("a", Note("a2"));
  manager->QueueAction("a", Note("a3"));
  manager->QueueAction("b", Note("b1"));
  manager->QueueAction("b", Note("b2"));
  // After this pass a2 and a3 are still waiting in "a", and b2 in "b".
  EXPECT_EQ(Pass(), (Ran{"a1", "b1"}));

  manager->ClearQueue("a");
  manager->ClearQueue("");         // nothing
  manager->ClearQueue("unknown");  // nothing
  EXPECT_EQ(manager->Hoster()->PendingCount("a"), 0u);
  // Dropping the rest of "a" must not disturb the other queue's turn.
  EXPECT_EQ(Pass(), Ran{"b2"});

  manager->QueueAction("a", Note("a4"));
  manager->QueueAction("a", Note("a5"));
  // The cleared queue is back to one action per pass, and neither a2 nor a3 reappears.
  EXPECT_EQ(Pass(), Ran{"a4"});
  EXPECT_EQ(Pass(), Ran{"a5"});
}

// A throwing action ends the pass (the frame logs it); the queues after it
// are served from the next pass, the failed action is not retried.
TEST_F(CoroutineManagerTest, ThrowingActionEndsThePass) {
  manager->QueueAction("x", Note("x1"));
  manager->QueueAction("x", Note("x2"));
  manager->QueueAction("y", [this] {
    ran.push_back("y1");
    throw std::runtime_error("broken action");
  });
  manager->QueueAction("z", Note("z1"));
  LogCapture log;
  // x1 ran before the throw and y1 was recorded just before it; z1 was still to come when the pass
  // ended.
  EXPECT_EQ(Pass(), (Ran{"x1", "y1"}));
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1);
  EXPECT_EQ(log.Count("broken action"), 1);
  // "x" moves on to x2 and "z" gets its delayed turn. y1 is absent because it left its queue even
  // though it failed.
  EXPECT_EQ(Pass(), (Ran{"x2", "z1"}));
  EXPECT_EQ(Pass(), Ran{});
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1);
}

TEST_F(CoroutineManagerTest, ThrowingImmediateActionLeavesTheRestForTheNextPass) {
  manager->QueueAction("n", Note("n1"));
  manager->ImmediateAction([] { throw std::runtime_error("immediate failed"); });
  manager->ImmediateAction(Note("i2"));
  LogCapture log;
  // Immediate actions go first, so the throw stops both i2 and the named queue.
  EXPECT_EQ(Pass(), Ran{});
  EXPECT_EQ(log.Count("immediate failed"), 1);
  // The failed action is gone, so the pass resumes at i2 and then reaches n1.
  EXPECT_EQ(Pass(), (Ran{"i2", "n1"}));
}

// Queues made while the pass walks them (many, so the list grows) do not
// disturb it; each new queue gets its turn by the next pass at the latest.
TEST_F(CoroutineManagerTest, QueuesCreatedDuringThePassDoNotBreakIt) {
  manager->QueueAction("first", [this] {
    ran.push_back("first");
    // 50 new queues are enough to make a growing container move its elements, which would break a
    // walk that held iterators or references into it.
    for (int i = 0; i < 50; ++i) manager->QueueAction("new" + std::to_string(i), Note("new" + std::to_string(i)));
    manager->ImmediateAction(Note("immediate"));
  });
  manager->QueueAction("last", Note("last"));
  LogCapture log;
  Ran all = Pass();
  // Two passes are joined because the test leaves open which of them serves the new queues and the
  // immediate action.
  for (const auto& r : Pass()) all.push_back(r);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  // "first", "last", 50 new actions and one immediate make 53. The counts below check that none
  // ran twice in place of another.
  ASSERT_EQ(all.size(), 53u);
  EXPECT_EQ(all[0], "first");
  EXPECT_EQ(all[1], "last") << "queues that existed run in the first pass";
  for (int i = 0; i < 50; ++i) EXPECT_EQ(std::count(all.begin(), all.end(), "new" + std::to_string(i)), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "immediate"), 1);
  EXPECT_EQ(Pass(), Ran{});
}

TEST_F(CoroutineManagerTest, MostRecentNamedActionIsKept) {
  manager->QueueAction("a", Note("a1"));
  manager->ImmediateAction(Note("i1"));
  // The result is ignored, but the call also empties the record, so the Take below sees only the
  // repeat.
  Pass();
  ASSERT_TRUE(manager->Hoster()->mInvokeAction);
  // The host still holds the action after running it, and calling it again records a1 a second
  // time. The immediate action i1 is not the one kept.
  manager->Hoster()->mInvokeAction();
  EXPECT_EQ(Take(), Ran{"a1"});
}

TEST_F(CoroutineManagerTest, DisposeDestroysTheHostComponentOnly) {
  manager->QueueAction("a", Note("a1"));
  // Taken before Dispose, since Hoster() returns null afterwards and the object could no longer be
  // reached through it.
  engine::Ref<engine::GameObject> object(manager->Hoster()->gameObject());
  manager->Dispose();
  EXPECT_EQ(manager->Hoster(), nullptr);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetComponent<CoroutineRunner>(), nullptr);
  // Instance() keeps returning the disposed manager; it does not replace it.
  EXPECT_EQ(CoroutineManager::Instance(), manager);

  LogCapture log;
  manager->QueueAction("a", Note("a2"));
  manager->ImmediateAction(Note("i"));
  manager->DoAction(std::vector<Action>{Note("list")});
  manager->ClearQueue("a");
  // One error for each of the four calls above: QueueAction, ImmediateAction, DoAction and
  // ClearQueue.
  EXPECT_EQ(log.Count(engine::LogType::Error), 4) << "use after Dispose is reported, not a crash";
  EXPECT_EQ(Pass(), Ran{});
  EXPECT_TRUE(object);
}

TEST_F(CoroutineManagerTest, DisposeFromInsideAnActionIsSafe) {
  manager->QueueAction("a", [this] {
    ran.push_back("a1");
    // This destroys the host while the host's own pass is running the action, so the pass must not
    // rely on its queues once the action returns.
    manager->Dispose();
  });
  manager->QueueAction("a", Note("a2"));
  manager->QueueAction("b", Note("b1"));
  LogCapture log;
  Ran first = Pass();
  ASSERT_FALSE(first.empty());
  // Only the first tag is checked: whether b1 still runs in this pass is left open. The passes
  // after it must run nothing.
  EXPECT_EQ(first[0], "a1");
  EXPECT_EQ(manager->Hoster(), nullptr);
  EXPECT_EQ(Pass(), Ran{});
  EXPECT_EQ(Pass(), Ran{});
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

// ---------------------------------------------------------------- routines

TEST_F(CoroutineManagerTest, ActionOneByOneRunsOnePerFrameIncludingAppendedActions) {
  auto list = std::make_shared<std::vector<Action>>();
  std::vector<Action>* raw = list.get();  // the list must not own itself
  list->push_back([this, raw] {
    ran.push_back("0");
    // Appending while element 0 is running can move the vector's storage. The routine must also
    // look at the size again at each step, or "appended" would never run.
    raw->push_back(Note("appended"));
  });
  list->push_back(Note("1"));
  manager->DoAction(list);
  EXPECT_EQ(Take(), Ran{"0"}) << "the first step runs at once";
  EXPECT_EQ(Pass(), Ran{"1"});
  EXPECT_EQ(Pass(), Ran{"appended"});
  // The list is used up; this frame lets the routine finish before the running count is checked.
  EXPECT_EQ(Pass(), Ran{});
  EXPECT_EQ(engine::World::RunningRoutineCount(), 0);
}

TEST_F(CoroutineManagerTest, DoActionStartsAGivenRoutine) {
  manager->DoAction(CoroutineRunner::DelayBetweenActions(Note("a"), 0.5f, Note("b")));
  EXPECT_EQ(Take(), Ran{"a"});
  // Half of the 0.5 s delay has passed; the second 0.25 s frame completes it and runs b.
  EXPECT_EQ(Pass(0.25f), Ran{});
  EXPECT_EQ(Pass(0.25f), Ran{"b"});
  EXPECT_EQ(engine::World::RunningRoutineCount(), 0);
}

// Delays are in scaled game time, and the last action is followed by a wait too.
TEST_F(CoroutineManagerTest, ActionOneByOneWithDelayWaitsAfterEachAction) {
  for (float scale : {1.f, 0.5f}) {
    SCOPED_TRACE(scale);
    // At scale 0.5 a 0.25 s frame advances game time by 0.125 s, so a 0.5 s delay takes four
    // frames instead of two.
    engine::Time::set_timeScale(scale);
    const int stepsPerDelay = scale == 1.f ? 2 : 4;  // 0.5 s in 0.25 s frames
    auto list = std::make_shared<std::vector<Action>>(std::vector<Action>{Note("1"), Note("2"), Note("3")});
    engine::RoutineHandle handle =
        manager->Hoster()->StartRoutine(CoroutineRunner::ActionOneByOneWithDelay(list, 0.5f));
    EXPECT_EQ(Take(), Ran{"1"});
    for (const char* next : {"2", "3"}) {
      // Starting at 1 leaves out the last frame of the delay: with four steps, three frames run
      // nothing and the fourth runs the next action.
      for (int i = 1; i < stepsPerDelay; ++i) EXPECT_EQ(Pass(0.25f), Ran{}) << "before " << next;
      EXPECT_EQ(Pass(0.25f), Ran{next});
    }
    for (int i = 1; i < stepsPerDelay; ++i) {
      Pass(0.25f);
      // No action is left to observe, so the handle is the only sign that the final wait is still
      // going on.
      EXPECT_TRUE(handle.IsRunning()) << "waiting after the last action";
    }
    Pass(0.25f);
    EXPECT_FALSE(handle.IsRunning());
  }
  // The scale is global state; the delays below are counted in unscaled 0.25 s frames.
  engine::Time::set_timeScale(1.f);

  manager->DoActionWithDelay(std::make_shared<std::vector<Action>>(std::vector<Action>{Note("x"), Note("y")}), 0.5f);
  EXPECT_EQ(Take(), Ran{"x"});
  EXPECT_EQ(Pass(0.25f), Ran{});
  EXPECT_EQ(Pass(0.25f), Ran{"y"});
}

TEST_F(CoroutineManagerTest, ActionAfterDelayPassesItsArgument) {
  int plain = 0;
  std::any got;
  CoroutineRunner* host = manager->Hoster();
  host->StartRoutine(CoroutineRunner::ActionAfterDelay([&plain] { ++plain; }, 0.5f));
  // The argument is wrapped as a std::string on purpose: any_cast must name the exact stored type,
  // and a bare literal would be stored as a const char*.
  host->StartRoutine(CoroutineRunner::ActionAfterDelay([&got](const std::any& a) { got = a; }, 0.5f,
                                                       std::any(std::string("para"))));
  Pass(0.25f);
  EXPECT_EQ(plain, 0);
  EXPECT_FALSE(got.has_value());
  Pass(0.25f);
  EXPECT_EQ(plain, 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::any_cast<std::string>(got), "para");
}

TEST_F(CoroutineManagerTest, InfiniteDoOneActionRepeatsUntilFalse) {
  int calls = 0;
  std::vector<float> at;
  engine::RoutineHandle handle = manager->Hoster()->StartRoutine(CoroutineRunner::InfiniteDoOneAction(
      [&] {
        at.push_back(engine::Time::time());
        // Returns true for calls 1 and 2 and false for call 3, which ends the routine.
        return ++calls < 3;
      },
      0.5f));
  EXPECT_EQ(calls, 0) << "the first call waits one interval";
  // Twelve frames cover 3 s, room for six intervals, so a count of three shows that the false
  // result stopped it.
  Step(12, 0.25f);
  EXPECT_EQ(calls, 3);
  // Exact float comparison works because multiples of 0.25 s have no rounding error.
  EXPECT_EQ(at, (std::vector<float>{0.5f, 1.f, 1.5f}));
  EXPECT_FALSE(handle.IsRunning());
}

TEST_F(CoroutineManagerTest, EveryFrameDoOneActionSkipsItsFirstFrame) {
  int calls = 0;
  engine::RoutineHandle handle = manager->Hoster()->StartRoutine(
      CoroutineRunner::EveryFrameDoOneAction([&calls] { return ++calls < 3; }));
  EXPECT_EQ(calls, 0);
  Step();
  EXPECT_EQ(calls, 1);
  Step();
  EXPECT_EQ(calls, 2);
  Step();
  EXPECT_EQ(calls, 3);
  // The routine ends in the same frame as the call that returned false, and the extra frames below
  // add no calls.
  EXPECT_FALSE(handle.IsRunning());
  Step(3);
  EXPECT_EQ(calls, 3);
}

// ---------------------------------------------------------------- Coroutine_Runner

class CoroutineManagerYieldTest : public CoroutineManagerTest {
 protected:
  void SetUp() override {
    CoroutineManagerTest::SetUp();
    runner = engine::GameObject::Create("script")->AddComponent<Coroutine_Runner>();
    ASSERT_NE(runner, nullptr);
  }
  // The first line runs as soon as the routine is started, without waiting for a frame. The vector
  // is written through a raw pointer, so it must outlive the routine.
  static engine::Routine TwoFrames(std::vector<std::string>* out) {
    out->push_back("nested start");
    co_await engine::NextFrame();
    co_await engine::NextFrame();
    out->push_back("nested end");
  }
  Coroutine_Runner* runner = nullptr;
};

TEST_F(CoroutineManagerYieldTest, CallbackAfterAWaitObject) {
  runner->YieldAndCallback(engine::WaitForSeconds(1.f), Note("callback"));
  EXPECT_EQ(Pass(0.25f), Ran{});
  EXPECT_EQ(Pass(0.25f), Ran{});
  EXPECT_EQ(Pass(0.25f), Ran{});
  // Four frames of 0.25 s make up the 1 s wait; the pass after this one checks that the callback
  // ran only once.
  EXPECT_EQ(Pass(0.25f), Ran{"callback"});
  EXPECT_EQ(Pass(0.25f), Ran{});
}

TEST_F(CoroutineManagerYieldTest, CallbackAfterANestedRoutineEnds) {
  runner->YieldAndCallback(TwoFrames(&ran), Note("callback"));
  // Take moves the contents out, but the vector itself stays where it is, so the pointer held by
  // the nested routine remains valid.
  EXPECT_EQ(Take(), Ran{"nested start"});
  Ran all;
  // Frames are pooled because only the order matters here, not how many frames lie between the
  // nested end and the callback.
  for (int i = 0; i < 5; ++i)
    for (const auto& r : Pass()) all.push_back(r);
  EXPECT_EQ(all, (Ran{"nested end", "callback"}));
  EXPECT_EQ(engine::World::RunningRoutineCount(), 0);
}

TEST_F(CoroutineManagerYieldTest, RunnerCanBePlacedInAScene) {
  // Two different component types whose names differ only by the underscore; both must be
  // registered under these exact names for the scene to create them.
  WriteResource("Scripted.scene", R"({"objects": [
    {"name": "s", "components": [{"type": "Coroutine_Runner"}, {"type": "CoroutineRunner"}]}]})");
  ASSERT_NE(engine::SceneManager::LoadScene("Scripted"), nullptr);
  engine::GameObject* s = engine::GameObject::Find("s");
  ASSERT_NE(s, nullptr);
  auto* placed = s->GetComponent<Coroutine_Runner>();
  ASSERT_NE(placed, nullptr);
  ASSERT_NE(s->GetComponent<CoroutineRunner>(), nullptr);
  placed->YieldAndCallback(engine::NextFrame(), Note("callback"));
  EXPECT_EQ(Pass(), Ran{"callback"});
}

TEST_F(CoroutineManagerYieldTest, EmptyCallbackIsSkipped) {
  LogCapture log;
  runner->YieldAndCallback(engine::WaitForSeconds(0.f), nullptr);
  runner->YieldAndCallback(TwoFrames(&ran), nullptr);
  Step(5);
  // No log lines at all means the null callback was tested for and not called, since a throwing
  // call would be logged by the frame.
  EXPECT_EQ(log.lines().size(), 0u);
  // The nested routine still runs to its end even though nothing follows it.
  EXPECT_EQ(Take(), (Ran{"nested start", "nested end"}));
}

}  // namespace
