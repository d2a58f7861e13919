// Routines: when each kind of wait resumes, nesting, stopping, failures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

using Marks = std::vector<std::string>;
// The log shared by routines, hosts and Sentinel destructors. Tests compare it as an exact
// sequence, so an expected list fixes both which steps ran and their order.
Marks g_marks;

// "name@frame", with "f" when inside a fixed step.
void Mark(const std::string& name) {
  // Marking "fixed.1" in a fixed step of frame 2 gives "fixed.1@2f"; outside fixed steps the f is
  // absent.
  g_marks.push_back(name + "@" + std::to_string(Time::frameCount()) + (Time::InFixedStep() ? "f" : ""));
}

Marks TakeMarks() {
  // A moved-from vector has no promised content, so the clear is what guarantees that the next
  // call returns new marks only.
  auto out = std::move(g_marks);
  g_marks.clear();
  return out;
}

// Marks its own destruction: shows that a stopped routine's frame is freed.
struct Sentinel {
  std::string name;
  // Bypasses Mark, so the entry carries no frame number: "n~" fixes the moment of destruction only
  // by its place among the other marks.
  ~Sentinel() { g_marks.push_back(name + "~"); }
};

// The owner of routines; optionally marks its Update and LateUpdate.
class Host : public Component {
 public:
  bool markFrame = false;
  std::function<void(Host&)> onUpdate;
  void Update() override {
    if (markFrame) Mark("Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override {
    if (markFrame) Mark("LateUpdate");
  }

  // A member routine that destroys its own object and goes on to its next wait.
  Routine SelfDestruct(bool immediate) {
    Sentinel s{"self"};
    Mark("self.begin");
    co_await NextFrame();
    Mark("self.destroy");
    if (immediate)
      DestroyImmediate(gameObject());
    else
      Destroy(gameObject());
    Mark("self.after");  // still inside this step: the memory stays until the frame ends
    // The step ends at this wait, and the frame can go only then, so "self~" comes after
    // "self.after" in the expected marks.
    co_await NextFrame();
    Mark("self.never");
  }
};

// One wait between two marks.
template <typename Wait>
Routine Around(std::string name, Wait wait) {
  Mark(name + ".before");
  // The wait may itself be a Routine, as in the chain case, so it is handed over by move instead
  // of being copied.
  co_await std::move(wait);
  Mark(name + ".after");
}

// The name is taken by value because a coroutine copies its parameters into its frame; a reference
// to the caller's temporary string would dangle after the first wait. With n = 2 the marks are n0,
// n1 and n.end on three successive frames, then "n~"; with n = 0 it would end in its first step.
Routine Frames(std::string name, int n) {
  Sentinel s{name};
  for (int i = 0; i < n; ++i) {
    Mark(name + std::to_string(i));
    co_await NextFrame();
  }
  Mark(name + ".end");
}

Routine Child(std::string name) {
  Mark(name + ".1");
  co_await NextFrame();
  Mark(name + ".2");
}

// Each child begins in the step that awaits it, so awaiting costs no frame of its own. The two
// children hold one NextFrame each, which spreads the whole run over frames 0, 1 and 2.
Routine Parent() {
  Mark("parent.1");
  co_await Child("child");
  Mark("parent.2");
  co_await Child("second");
  Mark("parent.3");
}

// A child that ends in its very first step still costs the awaiting parent a frame: "inner@0" is
// followed by "i.after@1".
Routine Instant(std::string name) {
  Mark(name);
  // With no co_await in the body, this statement is what makes the function a coroutine.
  co_return;
}

// The flag chooses where the exception rises: inside the StartRoutine call, or in a later frame's
// step.
Routine Fails(bool atOnce) {
  Mark("fails.begin");
  if (!atOnce) co_await NextFrame();
  throw std::runtime_error("routine broke");
}

// Nothing is marked before the first wait, so the step made inside StartRoutine leaves no trace in
// the expected lists.
Routine FixedTwice() {
  co_await WaitForFixedUpdate();
  Mark("fixed.1");
  co_await WaitForFixedUpdate();
  Mark("fixed.2");
}

class KernelRoutineTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_marks.clear();
    host = GameObject::Create("Host")->AddComponent<Host>();
  }
  void TearDown() override {
    // The world goes first: a Sentinel in a routine still alive would write its mark during this
    // call, and the clear below removes it.
    WorldTest::TearDown();
    g_marks.clear();
  }
  // Gives each row of a table a new world whose frame count is back at 0. Host pointers and
  // handles taken before the call belong to the old world and must not be used afterwards.
  void Fresh() {
    TearDown();
    SetUp();
  }

 public:
  // Public because table lambdas reach it through a KernelRoutineTest&. A TEST_F body is a member
  // of a derived class, and C++ refuses protected access through a reference to the base.
  Host* host = nullptr;
};

using RoutineWaits = KernelRoutineTest;
using RoutineLifetime = KernelRoutineTest;
using RoutineErrors = KernelRoutineTest;

TEST_F(RoutineWaits, WhenEachWaitResumes) {
  // Frames are 0.01 s, so a fixed step (0.02 s) comes every second frame.
  struct Case {
    const char* what;
    // A function and not a ready Routine, since it has to run after Fresh and may first change the
    // time scale or start another routine.
    std::function<Routine(KernelRoutineTest&)> start;
    Marks expected;
    std::function<void(int frame)> beforeFrame = nullptr;
  };
  // The table's lambdas capture these three by reference, so they must outlive the loop, and a
  // value assigned before a case starts is the one its lambdas see.
  bool flag = false;
  auto op = std::make_shared<AsyncOperation>();
  RoutineHandle other;
  // At 0.01 s a frame, a wait of 0.035 s is still short at frame 3 (0.03 s) and over at frame 4
  // (0.04 s). With the time scale at zero for frames 1 to 3, those add nothing and the same four
  // frames end at frame 7.
  const std::vector<Case> cases = {
      {"the first step runs inside StartRoutine, then one step a frame",
       [](auto&) { return Frames("n", 2); },
       {"n0@0", "n1@1", "n.end@2", "n~"}},
      {"WaitForSeconds counts scaled time",
       [](auto&) { return Around("s", WaitForSeconds(0.035f)); },
       {"s.before@0", "s.after@4"}},
      {"WaitForSeconds is held by a zero time scale",
       [](auto&) { return Around("s", WaitForSeconds(0.035f)); },
       {"s.before@0", "s.after@7"},
       [](int frame) { Time::set_timeScale(frame <= 3 ? 0.f : 1.f); }},
      {"WaitForSecondsRealtime follows the clock, not the time scale",
       [](auto&) {
         // Set before the routine starts and left at zero, so scaled time stands still for the
         // whole case; the resume at frame 4 can come only from the real-time count.
         Time::set_timeScale(0.f);
         return Around("r", WaitForSecondsRealtime(0.035f));
       },
       {"r.before@0", "r.after@4"}},
      {"WaitUntil checks every frame",
       [&](auto&) { return Around("u", WaitUntil([&] { return flag; })); },
       {"u.before@0", "u.after@3"},
       [&](int frame) { flag = frame >= 3; }},
      {"WaitUntil true at once still waits for the next frame",
       [](auto&) { return Around("u", WaitUntil([] { return true; })); },
       {"u.before@0", "u.after@1"}},
      {"WaitWhile",
       [&](auto&) { return Around("w", WaitWhile([&] { return !flag; })); },
       {"w.before@0", "w.after@5"},
       [&](int frame) { flag = frame >= 5; }},
      {"WaitForFixedUpdate resumes inside the next fixed step",
       [](auto&) { return FixedTwice(); },
       {"fixed.1@2f", "fixed.2@4f"}},
      {"WaitForAsync resumes once the operation is done",
       [&](auto&) { return Around("a", WaitForAsync(op)); },
       {"a.before@0", "a.after@2"},
       [&](int frame) {
         // Completed just before frame 2 is stepped, so the routine resumes in frame 2 itself.
         if (frame == 2) op->Complete();
       }},
      {"WaitForAsync on an operation already done",
       [](auto&) {
         auto done = std::make_shared<AsyncOperation>();
         done->Complete();
         return Around("d", WaitForAsync(done));
       },
       {"d.before@0", "d.after@1"}},
      {"WaitForRoutine waits for another started routine",
       [&](KernelRoutineTest& t) {
         // Its first step runs during this call, which puts "o0@0" ahead of "w.before@0".
         other = t.host->StartRoutine(Frames("o", 3));
         return Around("w", WaitForRoutine(other));
       },
       // Started earlier, the other routine ends earlier in the same pass.
       {"o0@0", "w.before@0", "o1@1", "o2@2", "o.end@3", "o~", "w.after@3"}},
      {"nested routines: the parent goes on in the step its child ends",
       [](auto&) { return Parent(); },
       {"parent.1@0", "child.1@0", "child.2@1", "parent.2@1", "second.1@1", "second.2@2", "parent.3@2"}},
      {"a chain of nested routines ends in one step",
       [](auto&) { return Around("top", Around("mid", Child("leaf"))); },
       {"top.before@0", "mid.before@0", "leaf.1@0", "leaf.2@1", "mid.after@1", "top.after@1"}},
      {"awaiting a routine that ends at once",
       [](auto&) { return Around("i", Instant("inner")); },
       {"i.before@0", "inner@0", "i.after@1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    flag = false;
    // A new operation for each case, because a completed one would make a later wait on it end
    // early.
    op = std::make_shared<AsyncOperation>();
    RoutineHandle h = host->StartRoutine(c.start(*this));
    // Eight frames reach past the latest expected resume, at frame 7. The hook runs before Step,
    // so what it sets for a frame is already in force when that frame checks its waits.
    for (int frame = 1; frame <= 8; ++frame) {
      if (c.beforeFrame) c.beforeFrame(frame);
      Step(1, 0.01f);
    }
    EXPECT_EQ(TakeMarks(), c.expected);
    // A handle stays true after its routine has finished: it says that the start was accepted,
    // while IsRunning tells whether the routine is still going.
    EXPECT_TRUE(h);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(World::RunningRoutineCount(), 0);
  }
}

TEST_F(RoutineWaits, EndOfFrameComesAfterLateUpdateOfTheSameFrame) {
  host->markFrame = true;
  bool started = false;
  host->onUpdate = [&](Host& self) {
    // Update comes every frame; without this guard frame 2 would start a second routine and add
    // marks.
    if (started) return;
    started = true;
    self.StartRoutine(Around("e", WaitForEndOfFrame()));
  };
  Step(2);
  EXPECT_EQ(TakeMarks(), (Marks{"Update@1", "e.before@1", "LateUpdate@1", "e.after@1", "Update@2", "LateUpdate@2"}));

  // Started between frames, it resumes at the end of the next one.
  host->StartRoutine(Around("x", WaitForEndOfFrame()));
  Step();
  EXPECT_EQ(TakeMarks(), (Marks{"x.before@2", "Update@3", "LateUpdate@3", "x.after@3"}));
}

TEST_F(RoutineWaits, FixedUpdateRoutinesRunAfterFixedUpdate) {
  // One frame of 0.06 s has three fixed steps; the routine steps once in each.
  Step(1, 0.f);
  host->StartRoutine(FixedTwice());
  // At 0.02 s a step, 0.06 s gives three fixed steps. Two are enough for the two waits, so both
  // marks carry frame 2.
  Step(1, 0.06f);
  EXPECT_EQ(TakeMarks(), (Marks{"fixed.1@2f", "fixed.2@2f"}));
}

TEST_F(RoutineLifetime, StopsWithItsOwnerOrObject) {
  struct Case {
    const char* what;
    std::function<void(Host*)> act;
    bool keepsRunning;
  };
  const std::vector<Case> cases = {
      {"destroying the owner", [](Host* h) { Destroy(h); }, false},
      {"destroying the object at once", [](Host* h) { DestroyImmediate(h->gameObject()); }, false},
      {"deactivating the object", [](Host* h) { h->gameObject()->SetActive(false); }, false},
      {"deactivating the parent",
       [](Host* h) {
         GameObject* parent = GameObject::Create("Parent");
         h->transform()->SetParent(parent->transform());
         parent->SetActive(false);
       },
       false},
      {"disabling the component is not enough", [](Host* h) { h->set_enabled(false); }, true},
      {"StopRoutine", [](Host*) {}, false},  // see below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    RoutineHandle h = host->StartRoutine(Frames("r", 5));
    Step();
    // Stopping needs the handle, which act does not receive, so this case is recognised by its
    // text. Changing the text in the table alone would run the empty act instead.
    if (std::string(c.what) == "StopRoutine")
      host->StopRoutine(h);
    else
      c.act(host);
    // Read before any further Step: the routine has to be stopped by the action itself, even where
    // Destroy leaves the object's memory until the frame ends.
    bool stoppedAtOnce = !h.IsRunning();
    // One frame has passed already, so this reaches frame 7, beyond "r.end@5" for a routine that
    // was not stopped.
    Step(6);
    Marks m = TakeMarks();
    if (c.keepsRunning) {
      EXPECT_EQ(m, (Marks{"r0@0", "r1@1", "r2@2", "r3@3", "r4@4", "r.end@5", "r~"}));
    } else {
      EXPECT_TRUE(stoppedAtOnce);
      // The routine's frame (and its locals) goes as soon as it is stopped.
      EXPECT_EQ(m, (Marks{"r0@0", "r1@1", "r~"}));
    }
    EXPECT_FALSE(h.IsRunning());
  }
}

TEST_F(RoutineLifetime, ReactivationDoesNotRestartAndStartIsRefusedWhileInactive) {
  LogCapture log;
  RoutineHandle h = host->StartRoutine(Frames("r", 5));
  host->gameObject()->SetActive(false);
  // The body never begins, so its Sentinel is never built and the marks hold no "late~".
  RoutineHandle refused = host->StartRoutine(Frames("late", 1));
  EXPECT_FALSE(refused);
  EXPECT_FALSE(refused.IsRunning());
  EXPECT_TRUE(log.Contains("because the game object 'Host' is inactive"));
  host->gameObject()->SetActive(true);
  Step(3);
  EXPECT_EQ(TakeMarks(), (Marks{"r0@0", "r~"}));

  Ref<Host> dead(host);
  DestroyImmediate(host);
  EXPECT_FALSE(dead);
  Host* other = GameObject::Create("Other")->AddComponent<Host>();
  Destroy(other);
  // Called before any Step, while the memory of the component marked by Destroy is still there;
  // after the frame ends this pointer could not be used.
  EXPECT_FALSE(other->StartRoutine(Frames("x", 1)));
  EXPECT_TRUE(log.Contains("StartRoutine on a destroyed component is ignored"));
  EXPECT_TRUE(TakeMarks().empty()) << "the refused routine never ran, and its frame was freed silently";
}

TEST_F(RoutineLifetime, StopAllAndStopFromInside) {
  RoutineHandle a = host->StartRoutine(Frames("a", 5));
  RoutineHandle b = host->StartRoutine(Frames("b", 5));
  Host* other = GameObject::Create("Other")->AddComponent<Host>();
  RoutineHandle c = other->StartRoutine(Frames("c", 2));
  EXPECT_EQ(World::RunningRoutineCount(), 3);
  // Reaches only the routines started on this host; c belongs to another component and runs on to
  // its end at frame 2.
  host->StopAllRoutines();
  EXPECT_FALSE(a.IsRunning());
  EXPECT_FALSE(b.IsRunning());
  EXPECT_TRUE(c.IsRunning());
  Step(3);
  EXPECT_EQ(TakeMarks(), (Marks{"a0@0", "b0@0", "c0@0", "a~", "b~", "c1@1", "c.end@2", "c~"}));

  // Stopping an empty handle, a finished one or twice is fine.
  host->StopRoutine(RoutineHandle());
  host->StopRoutine(c);
  host->StopRoutine(a);

  // A routine stopping itself (here through its owner) ends at that wait.
  struct Self {
    // The owner is a parameter, so it is copied into the frame. Captures of a coroutine lambda
    // stay in the lambda object, which may be gone by the next step.
    static Routine Run(Host* owner) {
      Sentinel s{"inside"};
      Mark("inside.1");
      co_await NextFrame();
      // The routine is in the middle of its step, so it keeps running up to the next co_await:
      // "inside.2" is marked, and then the frame is freed.
      owner->StopAllRoutines();
      Mark("inside.2");
      co_await NextFrame();
      Mark("inside.never");
    }
  };
  RoutineHandle self = host->StartRoutine(Self::Run(host));
  Step(3);
  EXPECT_EQ(TakeMarks(), (Marks{"inside.1@3", "inside.2@4", "inside~"}));
  EXPECT_FALSE(self.IsRunning());
}

TEST_F(RoutineLifetime, ChildStoppingItsParentInItsLastStep) {
  struct Steps {
    static Routine Child(Host* owner) {
      co_await NextFrame();
      // The parent is suspended, so its frame goes during this call and "parent~" precedes
      // "child.last@1". The child finishes its step, and its end, which would normally resume the
      // parent, must then find nothing to resume.
      owner->StopAllRoutines();
      Mark("child.last");
    }
    static Routine Parent(Host* owner) {
      Sentinel s{"parent"};
      co_await Child(owner);
      Mark("parent.never");
    }
  };
  RoutineHandle h = host->StartRoutine(Steps::Parent(host));
  Step(3);
  EXPECT_EQ(TakeMarks(), (Marks{"parent~", "child.last@1"}));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(World::RunningRoutineCount(), 0);
}

TEST_F(RoutineLifetime, RoutineDestroyingItsOwnObject) {
  for (bool immediate : {false, true}) {
    SCOPED_TRACE(immediate ? "DestroyImmediate" : "Destroy");
    Fresh();
    // A Ref turns false once the object is destroyed, which the raw host pointer cannot show.
    Ref<GameObject> go(host->gameObject());
    RoutineHandle h = host->StartRoutine(host->SelfDestruct(immediate));
    Step(3);
    EXPECT_FALSE(go);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(TakeMarks(), (Marks{"self.begin@0", "self.destroy@1", "self.after@1", "self~"}));
    EXPECT_EQ(World::ObjectCount(), 0);
  }
}

TEST_F(RoutineLifetime, WaitConditionThatEndsItsOwnRoutine) {
  // The condition destroys the owner while it is being asked: its routine
  // (and the condition itself) is freed only after the question returns.
  struct Cond {
    static Routine Run(Host* owner, bool immediate) {
      Sentinel s{"cond"};
      co_await WaitUntil([owner, immediate] {
        if (immediate)
          DestroyImmediate(owner->gameObject());
        else
          owner->StopAllRoutines();
        Mark(immediate ? "asked.destroy" : "asked.stop");  // reads the captures afterwards
        // True would normally let the routine go on; the missing "cond.never" shows that the
        // answer no longer counts once the routine has been ended.
        return true;
      });
      Mark("cond.never");
    }
  };
  for (bool immediate : {false, true}) {
    SCOPED_TRACE(immediate ? "destroys the object" : "stops all routines");
    Fresh();
    RoutineHandle h = host->StartRoutine(Cond::Run(host, immediate));
    Step(2);
    EXPECT_FALSE(h.IsRunning());
    // "cond~" stands first: the routine's local is already gone when the condition, still running,
    // reads its captures and marks.
    EXPECT_EQ(TakeMarks(), (Marks{"cond~", immediate ? "asked.destroy@1" : "asked.stop@1"}));
  }
}

TEST_F(RoutineErrors, ThrowingRoutineIsLoggedAndEnds) {
  for (bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "in the first step" : "in a later step");
    Fresh();
    LogCapture log;
    RoutineHandle bad = host->StartRoutine(Fails(atOnce));
    // Started after the failing routine to show that the exception neither leaves StartRoutine nor
    // disturbs its neighbour, whose marks are the same in both cases.
    RoutineHandle good = host->StartRoutine(Frames("g", 2));
    Step(3);
    EXPECT_FALSE(bad.IsRunning());
    EXPECT_EQ(log.Count(LogType::Exception), 1);
    EXPECT_TRUE(log.Contains("Routine on Host failed: routine broke"));
    EXPECT_EQ(TakeMarks(), (Marks{"fails.begin@0", "g0@0", "g1@1", "g.end@2", "g~"}));
  }
}

TEST_F(RoutineErrors, ThrowingWaitConditionIsLoggedAndEnds) {
  LogCapture log;
  struct Bad {
    static Routine Run() {
      Sentinel s{"bad"};
      // The return type is spelled out because a lambda that only throws would be deduced as void,
      // which is not a condition.
      co_await WaitUntil([]() -> bool { throw std::runtime_error("condition broke"); });
      Mark("bad.never");
    }
  };
  RoutineHandle h = host->StartRoutine(Bad::Run());
  Step(2);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(log.Contains("condition broke"));
  EXPECT_EQ(TakeMarks(), (Marks{"bad~"}));
  EXPECT_EQ(World::RunningRoutineCount(), 0);
}

TEST_F(RoutineErrors, AsyncOperationCompletionCallbacks) {
  LogCapture log;
  AsyncOperation op;
  std::vector<float> seen;
  op.OnCompleted([&](AsyncOperation& o) { seen.push_back(o.progress()); });
  // Its exception ends up in the log instead of leaving Complete, so the test goes on to the
  // checks below.
  op.OnCompleted([](AsyncOperation&) { throw std::runtime_error("callback broke"); });
  op.SetProgress(0.5f);
  EXPECT_FALSE(op.isDone());
  EXPECT_FLOAT_EQ(op.progress(), 0.5f);
  op.Complete();
  // The second call must not run the callbacks again: seen holds a single value, and that is 1
  // although the last progress set was 0.5.
  op.Complete();
  EXPECT_TRUE(op.isDone());
  EXPECT_EQ(seen, (std::vector<float>{1.f}));
  EXPECT_TRUE(log.Contains("callback broke"));
  // Added after completion: runs at once.
  op.OnCompleted([&](AsyncOperation& o) { seen.push_back(o.progress()); });
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
