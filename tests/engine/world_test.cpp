// The world's frame: life-cycle order, destruction while the frame iterates,
// failing callbacks, timers, messages, the hierarchy and fixed steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

// Every callback of every probe, in order, as "tag.Callback".
std::vector<std::string> g_trace;

// Hands over the recorded trace and leaves an empty one, so each call returns only what happened
// since the previous call. The explicit clear is needed because a moved-from vector is valid but
// its contents are unspecified.
std::vector<std::string> TakeTrace() {
  auto out = std::move(g_trace);
  g_trace.clear();
  return out;
}

// Records its callbacks in g_trace and then runs an optional hook, which lets a test destroy,
// create or activate things from inside a chosen callback. OnEnable is recorded but has no hook.
class Probe : public Component {
 public:
  // Goes up in the constructor and down in the destructor, so it measures live memory. A destroyed
  // probe whose handles already test empty is still counted until it is really deleted.
  static inline int instances = 0;
  // Delegates to the other constructor, so a default-built probe is counted once and not twice.
  Probe() : Probe("p") {}
  explicit Probe(std::string t) : tag(std::move(t)) { ++instances; }
  ~Probe() override { --instances; }

  std::string tag;
  // Optional extra work after the callback is recorded.
  std::function<void(Probe&)> onAwake, onStart, onUpdate, onLateUpdate, onFixedUpdate, onDisable, onDestroy;

  void Awake() override { Run("Awake", onAwake); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Run("Start", onStart); }
  void Update() override { Run("Update", onUpdate); }
  void LateUpdate() override { Run("LateUpdate", onLateUpdate); }
  void FixedUpdate() override { Run("FixedUpdate", onFixedUpdate); }
  void OnDisable() override { Run("OnDisable", onDisable); }
  void OnDestroy() override { Run("OnDestroy", onDestroy); }

  void Note(const char* what) { g_trace.push_back(tag + "." + what); }

 private:
  // The note comes before the hook, so callbacks that the hook sets off on other probes appear
  // after this one in the trace. A hook may destroy its own probe, so nothing here touches a
  // member once the hook has returned.
  void Run(const char* what, const std::function<void(Probe&)>& extra) {
    Note(what);
    if (extra) extra(*this);
  }
};

// Throws from the one callback whose name equals `where`, and from no callback if nothing matches.
// FixedUpdate is not covered.
class Thrower : public Component {
 public:
  std::string where;
  explicit Thrower(std::string w) : where(std::move(w)) {}
  void Awake() override { Maybe("Awake"); }
  void Start() override { Maybe("Start"); }
  void Update() override { Maybe("Update"); }
  void LateUpdate() override { Maybe("LateUpdate"); }

 private:
  void Maybe(const std::string& what) {
    // The error tests look for this text in the log: with `where` set to "Start" it reads "boom in
    // Start".
    if (what == where) throw std::runtime_error("boom in " + what);
  }
};

// A component of a second type, for type searches.
class Marker : public Component {
 public:
  int id = 0;
};

class KernelWorldTest : public engine::testing::WorldTest {
 protected:
  // The trace is a global that outlives each world, so it is emptied here as well as in TearDown;
  // a test that counts on exact traces must not inherit lines.
  void SetUp() override {
    WorldTest::SetUp();
    g_trace.clear();
  }
  // The base goes first: probes that are still alive may record callbacks while the world is taken
  // down, and the clear afterwards drops those lines.
  void TearDown() override {
    WorldTest::TearDown();
    g_trace.clear();
  }
  // One frame with exactly one fixed step (the default step is 0.02 s).
  void Frame(int frames = 1) { Step(frames, 0.02f); }
  // A fresh world (and folders and clock) inside one test, for table rows.
  void Fresh() {
    // The order leaves the fixture set up again, so the test framework's own TearDown at the end
    // still has a matching SetUp. Pointers into the old world must not be used after this.
    TearDown();
    SetUp();
  }
};

using WorldLifecycle = KernelWorldTest;
using WorldDestroy = KernelWorldTest;
using WorldErrors = KernelWorldTest;
using WorldInvoke = KernelWorldTest;
using WorldMessages = KernelWorldTest;
using WorldHierarchy = KernelWorldTest;
using WorldFixedStep = KernelWorldTest;

using Trace = std::vector<std::string>;

// A step of a scripted scenario: what the test does, then what the probes heard.
struct Beat {
  // Shown with a failing comparison, so the beat can be told apart from the others in the same
  // script.
  const char* what;
  std::function<void()> act;
  Trace expected;
};

// Runs the beats in order on shared state, so a beat relies on what the earlier ones left behind.
// Each comparison takes the whole trace, which means an unexpected callback fails the beat in
// which it happened. Lines recorded before Play count towards the first beat, so callers empty the
// trace first when their setup makes noise. A mismatch does not stop the script.
void Play(const std::vector<Beat>& beats) {
  for (const Beat& b : beats) {
    SCOPED_TRACE(b.what);
    b.act();
    EXPECT_EQ(TakeTrace(), b.expected);
  }
}

// ---------------------------------------------------------------- life cycle

TEST_F(WorldLifecycle, ActiveObjectFullCycle) {
  // One object and one probe go through the whole script. The object itself outlives the probe,
  // because only the component is destroyed.
  GameObject* go = GameObject::Create("A");
  Probe* p = nullptr;
  Ref<Probe> ref;
  // The lambdas capture by reference: p is still null when this list is built and is set by the
  // first beat. In the long frame, 0.08 s divided by the 0.02 s step gives the four FixedUpdate
  // calls. After Destroy the last frame brings no Update, since a component waiting for
  // destruction is already left out of the frame.
  Play({
      {"AddComponent wakes at once", [&] { ref = p = go->AddComponent<Probe>("p"); }, {"p.Awake", "p.OnEnable"}},
      // The first fixed step of the frame comes before Start, so a new component misses it.
      {"first frame", [&] { Frame(); }, {"p.Start", "p.Update", "p.LateUpdate"}},
      {"second frame", [&] { Frame(); }, {"p.FixedUpdate", "p.Update", "p.LateUpdate"}},
      {"a long frame has several fixed steps",
       [&] { Step(1, 0.08f); },
       {"p.FixedUpdate", "p.FixedUpdate", "p.FixedUpdate", "p.FixedUpdate", "p.Update", "p.LateUpdate"}},
      {"deactivate", [&] { go->SetActive(false); }, {"p.OnDisable"}},
      {"inactive frame", [&] { Frame(); }, {}},
      {"reactivate: no second Awake", [&] { go->SetActive(true); }, {"p.OnEnable"}},
      {"no second Start", [&] { Frame(); }, {"p.FixedUpdate", "p.Update", "p.LateUpdate"}},
      {"disable", [&] { p->set_enabled(false); }, {"p.OnDisable"}},
      {"disabled frame", [&] { Frame(); }, {}},
      {"disable twice is quiet", [&] { p->set_enabled(false); }, {}},
      {"enable", [&] { p->set_enabled(true); }, {"p.OnEnable"}},
      {"destroy waits for the frame end", [&] { Destroy(p); }, {}},
      {"frame end", [&] { Frame(); }, {"p.OnDisable", "p.OnDestroy"}},
      {"gone", [&] { Frame(); }, {}},
  });
  // Two separate views of the same fact: the handle tests empty, and the surviving object no
  // longer lists the component.
  EXPECT_FALSE(ref);
  EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
}

TEST_F(WorldLifecycle, InactiveObjectDefersAwake) {
  GameObject* go = GameObject::Create("A");
  // Must come before AddComponent. On an active object Awake would run inside AddComponent and
  // there would be nothing left to defer.
  go->SetActive(false);
  Probe* p = nullptr;
  Play({
      {"AddComponent on an inactive object", [&] { p = go->AddComponent<Probe>("p"); }, {}},
      {"frames while inactive", [&] { Frame(3); }, {}},
      {"disabling before the first activation is quiet", [&] { p->set_enabled(false); }, {}},
      {"activation wakes, but a disabled component gets no OnEnable", [&] { go->SetActive(true); }, {"p.Awake"}},
      {"no Start while disabled", [&] { Frame(); }, {}},
      {"enable", [&] { p->set_enabled(true); }, {"p.OnEnable"}},
      {"Start comes with the next frame", [&] { Frame(); }, {"p.Start", "p.Update", "p.LateUpdate"}},
  });
  // Both flags are set only after the late activation and the late enable, which shows that the
  // deferred calls were made up for and not lost.
  EXPECT_TRUE(p->awoken());
  EXPECT_TRUE(p->started());
}

TEST_F(WorldLifecycle, InactiveParentHoldsTheSubtree) {
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child", root);
  // The root is switched off before the probe is added, so the child's own flag stays true while
  // its state in the hierarchy is false. It is the second that holds back Awake.
  root->SetActive(false);
  Probe* p = child->AddComponent<Probe>("c");
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  Play({
      {"nothing while the parent is inactive", [&] { Frame(); }, {}},
      {"parent activation wakes the child", [&] { root->SetActive(true); }, {"c.Awake", "c.OnEnable"}},
      {"child's own flag", [&] { child->SetActive(false); }, {"c.OnDisable"}},
      {"parent toggles do nothing to an inactive child",
       [&] {
         // The child's own flag is false at this point, so neither toggle changes whether it is
         // active in the hierarchy and no callback is due.
         root->SetActive(false);
         root->SetActive(true);
       },
       {}},
      {"reparenting under an inactive object disables",
       [&] {
         // The root is active again here, so this enables the probe at once. Moving the child
         // under the inactive object then disables it, though its own flag stays true.
         child->SetActive(true);
         GameObject* off = GameObject::Create("Off");
         off->SetActive(false);
         child->transform()->SetParent(off->transform());
       },
       {"c.OnEnable", "c.OnDisable"}},
  });
  // The only frame in this script ran while the parent was inactive. Being enabled for a moment
  // between frames is not enough for Start.
  EXPECT_FALSE(p->started());
}

TEST_F(WorldLifecycle, DestroyImmediateRunsAtOnce) {
  GameObject* go = GameObject::Create("A");
  Probe* p = go->AddComponent<Probe>("p");
  go->AddComponent<Probe>("q");
  // Lets both probes start, so the destruction below acts on components in full use. The trace of
  // this frame is thrown away.
  Frame();
  TakeTrace();
  Ref<GameObject> ref(go);
  DestroyImmediate(p);
  EXPECT_EQ(TakeTrace(), (Trace{"p.OnDisable", "p.OnDestroy"}));
  // Outside a frame the memory goes at once too, without waiting for a Step: two probes were made
  // and one is left.
  EXPECT_EQ(Probe::instances, 1);
  DestroyImmediate(go);
  EXPECT_EQ(TakeTrace(), (Trace{"q.OnDisable", "q.OnDestroy"}));
  EXPECT_FALSE(ref);
  EXPECT_EQ(Probe::instances, 0);
  // No object may remain registered in the world, which the probe count alone would not show.
  EXPECT_EQ(World::ObjectCount(), 0);
}

TEST_F(WorldLifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  GameObject* go = GameObject::Create("A");
  Probe* spawner = go->AddComponent<Probe>("s");
  Frame();  // the spawner's Start
  TakeTrace();
  bool spawned = false;
  // The guard makes the hook add a single probe; without it every later frame would add another
  // and the second trace could not match. The hook goes through self.gameObject(), so the new
  // probe joins the object whose components are being updated.
  spawner->onUpdate = [&](Probe& self) {
    if (!spawned) self.gameObject()->AddComponent<Probe>("n");
    spawned = true;
  };
  Play({
      {"added in Update: Awake and OnEnable at once, no Update or LateUpdate yet",
       [&] { Frame(); },
       {"s.FixedUpdate", "s.Update", "n.Awake", "n.OnEnable", "s.LateUpdate"}},
      {"next frame: Start before its first Update",
       [&] { Frame(); },
       {"s.FixedUpdate", "n.Start", "s.Update", "n.Update", "s.LateUpdate", "n.LateUpdate"}},
  });
}

TEST_F(WorldLifecycle, ObjectActivatedDuringUpdateStartsNextFrame) {
  // Created before the waker, so its probe stands ahead of w in the frame order even though it
  // wakes later. The second trace depends on this.
  GameObject* sleeper = GameObject::Create("Sleeper");
  sleeper->SetActive(false);
  sleeper->AddComponent<Probe>("z");
  GameObject* go = GameObject::Create("A");
  Probe* waker = go->AddComponent<Probe>("w");
  // Runs on every Update of w. From the second time on the sleeper is already active, so the call
  // has no effect and the next trace shows no further OnEnable.
  waker->onUpdate = [&](Probe&) { sleeper->SetActive(true); };
  // Drops the Awake and OnEnable that w recorded when it was added. The probe z has recorded
  // nothing yet, because its object is inactive.
  TakeTrace();
  Play({
      {"woken in Update", [&] { Frame(); }, {"w.Start", "w.Update", "z.Awake", "z.OnEnable", "w.LateUpdate"}},
      // z was added first, so it comes first in the frame.
      {"started next frame",
       [&] { Frame(); },
       {"w.FixedUpdate", "z.Start", "z.Update", "w.Update", "z.LateUpdate", "w.LateUpdate"}},
  });
}

TEST_F(WorldLifecycle, DeltaTimeReadsTheFixedStepInsideFixedUpdate) {
  GameObject* go = GameObject::Create("A");
  Probe* p = go->AddComponent<Probe>("p");
  std::vector<float> fixedDeltas, updateDeltas;
  p->onFixedUpdate = [&](Probe&) { fixedDeltas.push_back(Time::deltaTime()); };
  p->onUpdate = [&](Probe&) { updateDeltas.push_back(Time::deltaTime()); };
  // The probe misses the fixed steps of this first frame because it has not started yet. The
  // second frame supplies the values for fixedDeltas.
  Step(1, 0.05f);
  Step(1, 0.05f);
  // Without this check an empty list would let the loop below pass with nothing compared.
  ASSERT_FALSE(fixedDeltas.empty());
  for (float d : fixedDeltas) EXPECT_FLOAT_EQ(d, 0.02f);
  for (float d : updateDeltas) EXPECT_FLOAT_EQ(d, 0.05f);
}

// ---------------------------------------------------------------- destroy during the frame

TEST_F(WorldDestroy, InsideUpdate) {
  // Each row lets a act once, in the middle of the pass over a, b and c. The expected trace covers
  // that whole frame, so it shows who still gets Update and LateUpdate and when the final
  // callbacks run.
  struct Case {
    const char* what;
    // Set up three probes a, b, c on their own objects; returns nothing, acts in a's Update.
    std::function<void(Probe* a, Probe* b, Probe* c)> inUpdateOfA;
    Trace frame;  // the frame in which a acts
    // Counted after the frame, starting from three probes: one destroyed leaves 2, one created
    // gives 4, and one created and destroyed again gives 3.
    int instancesAfter;
  };
  const std::vector<Case> cases = {
      {"a destroys itself",
       [](Probe* a, Probe*, Probe*) { Destroy(a); },
       {"a.Update", "b.Update", "c.Update", "b.LateUpdate", "c.LateUpdate", "a.OnDisable", "a.OnDestroy"},
       2},
      {"a destroys its own object",
       [](Probe* a, Probe*, Probe*) { Destroy(a->gameObject()); },
       {"a.Update", "b.Update", "c.Update", "b.LateUpdate", "c.LateUpdate", "a.OnDisable", "a.OnDestroy"},
       2},
      {"a destroys b before b updates",
       [](Probe*, Probe* b, Probe*) { Destroy(b); },
       {"a.Update", "c.Update", "a.LateUpdate", "c.LateUpdate", "b.OnDisable", "b.OnDestroy"},
       2},
      {"a destroys b's object at once",
       [](Probe*, Probe* b, Probe*) { DestroyImmediate(b->gameObject()); },
       {"a.Update", "b.OnDisable", "b.OnDestroy", "c.Update", "a.LateUpdate", "c.LateUpdate"},
       2},
      {"a destroys b and c",
       [](Probe*, Probe* b, Probe* c) {
         // The object of c is queued before the component b, yet the expected trace has b leaving
         // first. The order of the Destroy calls is therefore not the order of leaving when
         // components and objects are mixed.
         Destroy(c->gameObject());
         Destroy(b);
       },
       {"a.Update", "a.LateUpdate", "b.OnDisable", "b.OnDestroy", "c.OnDisable", "c.OnDestroy"},
       1},
      {"a destroys b twice and then itself",
       [](Probe* a, Probe* b, Probe*) {
         // Repeated requests must still give one OnDisable and one OnDestroy. Reading
         // b->gameObject() after Destroy(b) works because the memory of b stays until the frame
         // ends.
         Destroy(b);
         Destroy(b->gameObject());
         Destroy(b);
         Destroy(a);
       },
       {"a.Update", "c.Update", "c.LateUpdate", "b.OnDisable", "b.OnDestroy", "a.OnDisable", "a.OnDestroy"},
       1},
      {"a creates an object with a probe",
       [](Probe*, Probe*, Probe*) { GameObject::Create("New")->AddComponent<Probe>("n"); },
       {"a.Update", "n.Awake", "n.OnEnable", "b.Update", "c.Update", "a.LateUpdate", "b.LateUpdate", "c.LateUpdate"},
       4},
      {"a creates an object and destroys it at once",
       [](Probe*, Probe*, Probe*) {
         GameObject* go = GameObject::Create("New");
         go->AddComponent<Probe>("n");
         // The new probe lives and dies inside a's Update, so all four of its callbacks come
         // before b.Update and it gets no Start.
         DestroyImmediate(go);
       },
       {"a.Update", "n.Awake", "n.OnEnable", "n.OnDisable", "n.OnDestroy", "b.Update", "c.Update", "a.LateUpdate",
        "b.LateUpdate", "c.LateUpdate"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // A probe left over from the previous row would shift every count in this one, so the test
    // stops here instead of reporting misleading numbers.
    ASSERT_EQ(Probe::instances, 0);
    Probe* a = GameObject::Create("A")->AddComponent<Probe>("a");
    Probe* b = GameObject::Create("B")->AddComponent<Probe>("b");
    Probe* cc = GameObject::Create("C")->AddComponent<Probe>("c");
    Time::set_fixedDeltaTime(10.f);  // no fixed steps: shorter traces
    // Brings all three probes past Start, so the traces in the table hold only the regular
    // callbacks.
    Step();
    TakeTrace();
    Ref<Probe> ra(a), rb(b), rc(cc);
    int during = -1;
    bool once = true;
    // The action must happen in one frame only. The frame after the checked one runs this hook
    // again if a survived, and acting twice would use handles that may be empty by then.
    a->onUpdate = [&](Probe& self) {
      if (!once) return;
      once = false;
      c.inUpdateOfA(&self, rb.get(), rc.get());
      // Taken right after the action, as the level below which the count must not fall while the
      // frame is still running.
      during = Probe::instances;
    };
    // Every handle that was destroyed tests empty at once; memory waits for the frame end.
    cc->onLateUpdate = [&](Probe&) {
      if (during >= 0) {
        // Compares late in the frame, after the other updates: no probe may have been deleted
        // since a acted. In the row that destroys c this hook does not run, so the check is
        // skipped there.
        EXPECT_GE(Probe::instances, during);
      }
    };
    Step();
    EXPECT_EQ(TakeTrace(), c.frame);
    EXPECT_EQ(Probe::instances, c.instancesAfter);
    // Switches off the check in c's LateUpdate. In the first row it would otherwise compare the 2
    // remaining probes with the 3 counted during the action and fail.
    during = -1;
    Step();  // nothing left over for the next frame
    // Only OnDestroy is looked for, because the survivors rightly go on recording their updates.
    for (const std::string& line : TakeTrace()) {
      EXPECT_EQ(line.find("OnDestroy"), std::string::npos) << line;
    }
  }
}

TEST_F(WorldDestroy, HandlesEmptyAtOnceMemoryAtFrameEnd) {
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child", root);
  GameObject* grandchild = GameObject::Create("Grandchild", child);
  Probe* pr = root->AddComponent<Probe>("r");
  Probe* pc = child->AddComponent<Probe>("c");
  Probe* pg = grandchild->AddComponent<Probe>("g");
  Step();
  TakeTrace();
  Ref<GameObject> rRoot(root), rChild(child), rGrand(grandchild);
  Ref<Probe> rpr(pr), rpc(pc), rpg(pg);
  Destroy(root);
  // Destroying the root empties the handles of the whole subtree, objects and components alike,
  // before any frame has run.
  for (bool alive : {bool(rRoot), bool(rChild), bool(rGrand), bool(rpr), bool(rpc), bool(rpg)}) EXPECT_FALSE(alive);
  // Following an empty handle throws instead of reading the destroyed probe. The cast to void only
  // marks the value as unused.
  EXPECT_THROW((void)rpc->tag, MissingReferenceError);
  // All three probes are still in memory between Destroy and the end of the next frame, although
  // lookups by name already miss their objects.
  EXPECT_EQ(Probe::instances, 3);
  EXPECT_EQ(GameObject::Find("Child"), nullptr);
  Step();
  // Parents come before their children here, and nobody gets an Update in this frame because the
  // destruction was asked for before it began.
  EXPECT_EQ(TakeTrace(),
            (Trace{"r.OnDisable", "r.OnDestroy", "c.OnDisable", "c.OnDestroy", "g.OnDisable", "g.OnDestroy"}));
  EXPECT_EQ(Probe::instances, 0);
  EXPECT_EQ(World::ObjectCount(), 0);
}

TEST_F(WorldDestroy, ChildThenParentAndParentThenChild) {
  // The overlap is the point: the child is covered both by its own request and by that of the
  // parent, in either order.
  for (bool childFirst : {true, false}) {
    SCOPED_TRACE(childFirst ? "child first" : "parent first");
    GameObject* root = GameObject::Create("Root");
    GameObject* child = GameObject::Create("Child", root);
    child->AddComponent<Probe>("c");
    root->AddComponent<Probe>("r");
    Step();
    TakeTrace();
    if (childFirst) {
      Destroy(child);
      Destroy(root);
    } else {
      Destroy(root);
      Destroy(child);
    }
    Step();
    Trace got = TakeTrace();
    // Two probes with one OnDisable and one OnDestroy each make four lines. The order is left
    // open, since it may differ between the two variants.
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(std::count(got.begin(), got.end(), "c.OnDestroy"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "r.OnDestroy"), 1);
    EXPECT_EQ(Probe::instances, 0);
  }
}

TEST_F(WorldDestroy, QueuedThenDestroyedImmediatelyOutsideAFrame) {
  // A component queued for destruction whose object then goes at once.
  GameObject* go = GameObject::Create("A");
  Probe* p = go->AddComponent<Probe>("p");
  go->AddComponent<Probe>("q");
  Destroy(p);
  DestroyImmediate(go);
  // The object takes both probes with it at once, including the one that was only queued.
  EXPECT_EQ(Probe::instances, 0);
  // The earlier request for p must have no further effect when this frame handles pending
  // destructions; the counts of one below would show a second OnDestroy.
  Step();
  Trace got = TakeTrace();
  EXPECT_EQ(std::count(got.begin(), got.end(), "p.OnDestroy"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "q.OnDestroy"), 1);

  // And a child queued before its parent goes at once.
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child", root);
  child->AddComponent<Probe>("c");
  Destroy(child);
  // The child is destroyed together with its parent although its own request is still pending. The
  // Step that follows must cope with that request.
  DestroyImmediate(root);
  Step();
  EXPECT_EQ(Probe::instances, 0);
}

TEST_F(WorldDestroy, OnDestroyMayDestroyOthers) {
  Probe* a = GameObject::Create("A")->AddComponent<Probe>("a");
  Probe* b = GameObject::Create("B")->AddComponent<Probe>("b");
  Ref<Probe> rb(b);
  // Holds a handle by value instead of the raw pointer, so the hook can tell whether b still
  // exists when it runs. If b is gone, Destroy receives null.
  a->onDestroy = [rb](Probe&) { Destroy(rb.get() ? rb->gameObject() : nullptr); };
  Time::set_fixedDeltaTime(10.f);
  Step();
  TakeTrace();
  Destroy(a->gameObject());
  Step();
  // b still has its frame: it goes only when a's OnDestroy runs, in the same pass.
  EXPECT_EQ(TakeTrace(),
            (Trace{"b.Update", "b.LateUpdate", "a.OnDisable", "a.OnDestroy", "b.OnDisable", "b.OnDestroy"}));
  EXPECT_EQ(Probe::instances, 0);
}

TEST_F(WorldDestroy, DelayedDestroyUsesScaledTime) {
  GameObject* go = GameObject::Create("A");
  Ref<GameObject> ref(go);
  // Only sets a deadline: the handle stays usable until 0.5 s of game time have passed.
  Destroy(go, 0.5f);
  Step(10, 0.025f);  // 0.25 s
  EXPECT_TRUE(ref);
  // The next 30 frames would be 0.75 s at normal speed, well past the deadline, but at scale 0
  // they add nothing to the 0.25 s already counted.
  Time::set_timeScale(0.f);
  Step(30, 0.025f);
  EXPECT_TRUE(ref);
  Time::set_timeScale(1.f);
  // Adds 11 * 0.025 = 0.275 s, for 0.525 s in all, which is just over the delay.
  Step(11, 0.025f);
  EXPECT_FALSE(ref);
}

TEST_F(WorldDestroy, ImmediateDestroyInsideTheObjectsOwnCallbacks) {
  // A component going at once from inside a pass over its object's
  // components must not make the pass skip its neighbour.
  struct Case {
    const char* what;
    // Needed for the Awake row. On an active object Awake runs inside AddComponent, before setUp
    // could install its hook; an inactive object holds it back until act.
    bool startsInactive;
    std::function<void(Probe*, Probe*)> setUp;
    std::function<void(GameObject*)> act;
    // In the Awake row a gets OnDestroy without OnDisable, because it was never enabled. In the
    // last row b is reached both by a's hook and by the destruction of the object, yet its
    // callbacks come once.
    Trace expected;
  };
  const std::vector<Case> cases = {
      {"Awake on activation",
       true,
       [](Probe* a, Probe*) { a->onAwake = [](Probe& self) { DestroyImmediate(&self); }; },
       [](GameObject* go) { go->SetActive(true); },
       {"a.Awake", "a.OnDestroy", "b.Awake", "b.OnEnable"}},
      {"OnDisable on deactivation",
       false,
       [](Probe* a, Probe*) { a->onDisable = [](Probe& self) { DestroyImmediate(&self); }; },
       [](GameObject* go) { go->SetActive(false); },
       {"a.OnDisable", "a.OnDestroy", "b.OnDisable"}},
      {"OnDestroy destroying its neighbour while the object goes",
       false,
       [](Probe* a, Probe* b) { a->onDestroy = [b](Probe&) { DestroyImmediate(b); }; },
       [](GameObject* go) { DestroyImmediate(go); },
       {"a.OnDisable", "a.OnDestroy", "b.OnDisable", "b.OnDestroy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    GameObject* go = GameObject::Create("A");
    if (c.startsInactive) go->SetActive(false);
    Probe* a = go->AddComponent<Probe>("a");
    Probe* b = go->AddComponent<Probe>("b");
    // Runs after both probes exist, because a hook on a may need the pointer to b.
    c.setUp(a, b);
    TakeTrace();
    c.act(go);
    EXPECT_EQ(TakeTrace(), c.expected);
    // A further frame after the destruction, to bring out trouble with components that are gone.
    // Its trace is not compared.
    Step();
  }
}

TEST_F(WorldDestroy, TransformCannotBeDestroyedAndDeadObjectsTakeNoComponents) {
  LogCapture log;
  GameObject* go = GameObject::Create("A");
  Destroy(go->transform());
  DestroyImmediate(go->transform());
  // One message for each of the two refused calls, the delayed and the immediate one.
  EXPECT_EQ(log.Count("Destroying a Transform is not allowed"), 2);
  EXPECT_TRUE(go->IsAlive());
  Destroy(go);
  // The object is only queued and still in memory, but it already counts as destroyed, so the
  // caller gets null and must be ready for it.
  EXPECT_EQ(go->AddComponent<Probe>("late"), nullptr);
  EXPECT_TRUE(log.Contains("AddComponent on a destroyed GameObject"));
  Step();
  EXPECT_EQ(Probe::instances, 0);
}

// ---------------------------------------------------------------- failing callbacks

TEST_F(WorldErrors, ThrowingCallbackIsLoggedAndOthersRun) {
  struct Case {
    const char* where;
    // The same in every row: a failure in one component must not cost its neighbour a callback,
    // whichever callback fails.
    Trace firstFrame;  // what the healthy probe does meanwhile
  };
  const std::vector<Case> cases = {
      {"Awake", {"ok.Start", "ok.Update", "ok.LateUpdate"}},
      {"Start", {"ok.Start", "ok.Update", "ok.LateUpdate"}},
      {"Update", {"ok.Start", "ok.Update", "ok.LateUpdate"}},
      {"LateUpdate", {"ok.Start", "ok.Update", "ok.LateUpdate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Fresh();
    Time::set_fixedDeltaTime(10.f);
    // Created anew for each row, so the counts below cover the failures of that row alone.
    LogCapture log;
    GameObject* go = GameObject::Create("Mixed");
    go->AddComponent<Thrower>(c.where);  // first, so the others run after it
    go->AddComponent<Probe>("ok");
    // In the Awake row the exception is raised inside the first AddComponent. It must not reach
    // the test, or the second component would not be added.
    EXPECT_EQ(TakeTrace(), (Trace{"ok.Awake", "ok.OnEnable"}));
    Step();
    EXPECT_EQ(TakeTrace(), c.firstFrame);
    Step();
    EXPECT_EQ(TakeTrace(), (Trace{"ok.Update", "ok.LateUpdate"}));
    // The log line names the callback, the object and the text of the exception.
    ASSERT_GE(log.Count(LogType::Exception), 1);
    EXPECT_TRUE(log.Contains("Thrower." + std::string(c.where) + " on \"Mixed\": boom in " + c.where));
    // Awake and Start are tried once even when they throw, which gives one log entry over the two
    // frames. Update and LateUpdate stay in use after a failure and throw in both frames, which
    // gives two.
    bool everyFrame = std::string(c.where) == "Update" || std::string(c.where) == "LateUpdate";
    EXPECT_EQ(log.Count(LogType::Exception), everyFrame ? 2 : 1);
  }
}

TEST_F(WorldErrors, NonStandardExceptionIsLoggedToo) {
  LogCapture log;
  Probe* p = GameObject::Create("A")->AddComponent<Probe>("p");
  // An int is not derived from std::exception, so a handler for that type alone would let it
  // through. There is no text to log, so the test asks only for the name of the callback.
  p->onUpdate = [](Probe&) { throw 42; };
  Step(2);
  EXPECT_EQ(log.Count(LogType::Exception), 2);
  EXPECT_TRUE(log.Contains("Update"));
}

// ---------------------------------------------------------------- Invoke timers

TEST_F(WorldInvoke, TimersRunOnScaledTime) {
  Time::set_fixedDeltaTime(10.f);
  GameObject* go = GameObject::Create("A");
  Probe* p = go->AddComponent<Probe>("p");
  std::vector<int> once, repeat;
  // Serves as loop counter and is captured by the timers, so each timer records the number of the
  // frame in which it fired.
  int frame = 0;
  p->Invoke([&] { once.push_back(frame); }, 0.09f);
  p->InvokeRepeating([&] { repeat.push_back(frame); }, 0.04f, 0.1f);
  EXPECT_TRUE(p->IsInvoking());
  // 0.025 s frames: frame 2 is at 0.05 s, frame 4 at 0.1 s, frame 6 at 0.15 s ...
  for (frame = 1; frame <= 8; ++frame) Step(1, 0.025f);
  // The delay of 0.09 s lies between frame 3 (0.075 s) and frame 4 (0.1 s), and a timer fires in
  // the first frame that reaches its time.
  EXPECT_EQ(once, (std::vector<int>{4}));
  // Due at 0.04 s and then at 0.14 s, which frames 2 and 6 reach. The next call, at 0.24 s, lies
  // beyond the 0.2 s covered so far.
  EXPECT_EQ(repeat, (std::vector<int>{2, 6}));

  // Paused time holds the timers; an inactive object keeps them.
  Time::set_timeScale(0.f);
  // Carries on from frame 9, where the loop above left the counter, so frames 9 to 20 pass while
  // the clock stands at 0.2 s.
  for (; frame <= 20; ++frame) Step(1, 0.025f);
  EXPECT_EQ(repeat, (std::vector<int>{2, 6}));
  Time::set_timeScale(1.f);
  go->SetActive(false);
  for (; frame <= 24; ++frame) Step(1, 0.025f);
  // Time resumes with frame 21 at 0.225 s, and frame 22 at 0.25 s passes the due time of 0.24 s.
  // The call arrives although the object is inactive.
  EXPECT_EQ(repeat, (std::vector<int>{2, 6, 22}));

  p->CancelInvoke();
  EXPECT_FALSE(p->IsInvoking());
  // Sixteen more frames are 0.4 s, room for four further calls at this rate if the timer had
  // survived.
  for (; frame <= 40; ++frame) Step(1, 0.025f);
  EXPECT_EQ(repeat, (std::vector<int>{2, 6, 22}));
}

TEST_F(WorldInvoke, TimersStopWhenTheOwnerIsDestroyed) {
  LogCapture log;
  Probe* p = GameObject::Create("A")->AddComponent<Probe>("p");
  int calls = 0;
  p->InvokeRepeating([&] { ++calls; }, 0.f, 0.02f);
  p->Invoke([&] { ++calls; }, 0.5f);
  Step(3);
  int before = calls;
  // Makes sure the repeating timer really ran; otherwise an unchanged count after the destruction
  // would prove nothing.
  EXPECT_GT(before, 0);
  Destroy(p);
  Step(60);
  EXPECT_EQ(calls, before);

  // A zero rate is refused; a throwing action is logged and the timer goes on.
  Probe* q = GameObject::Create("B")->AddComponent<Probe>("q");
  // With a rate of 0 the due time would not move forward after a call, so there is no sensible
  // schedule to keep and no timer is registered.
  q->InvokeRepeating([] {}, 0.f, 0.f);
  EXPECT_TRUE(log.Contains("InvokeRepeating needs a rate above 0"));
  EXPECT_FALSE(q->IsInvoking());
  int throws = 0;
  q->InvokeRepeating(
      [&] {
        ++throws;
        throw std::runtime_error("timer failed");
      },
      0.f, 0.05f);
  Step(10, 0.025f);
  // Ten frames of 0.025 s cover 0.25 s, enough for several calls at 0.05 s. The bound is loose
  // because all that matters is that the timer fires again after it has thrown.
  EXPECT_GE(throws, 2);
  EXPECT_EQ(log.Count("timer failed"), throws);
}

// ---------------------------------------------------------------- messages

class Receiver : public Component {
 public:
  // Set by the test after AddComponent, that is, after Awake has already run on an active object.
  // The handler therefore reads it through `this` at delivery time, and no message may be sent
  // before it is set.
  std::vector<std::string>* heard = nullptr;
  void Awake() override {
    OnMessage("Ping", [this](const std::any& arg) {
      // A missing argument becomes empty text. An argument of another type makes any_cast throw,
      // which one of the tests below relies on.
      std::string text = arg.has_value() ? std::any_cast<std::string>(arg) : "";
      heard->push_back(gameObject()->name() + ":" + text);
    });
  }
};

TEST_F(WorldMessages, SendBroadcastUpwards) {
  std::vector<std::string> heard;
  GameObject* root = GameObject::Create("Root");
  GameObject* mid = GameObject::Create("Mid", root);
  GameObject* leaf = GameObject::Create("Leaf", mid);
  GameObject* off = GameObject::Create("Off", mid);
  GameObject* quiet = GameObject::Create("Quiet", root);  // no receiver
  for (GameObject* go : {root, mid, leaf, off}) go->AddComponent<Receiver>()->heard = &heard;
  // Done after the receivers are added, so this object has a registered handler as well. Its
  // silence in the table comes from being inactive and not from lacking a receiver.
  off->SetActive(false);

  struct Case {
    const char* what;
    std::function<void()> send;
    std::vector<std::string> heard;
    // Whether exactly one error is expected; the rows without one also check that nothing was
    // logged as an error.
    bool error;
  };
  const std::vector<Case> cases = {
      {"send reaches only the object", [&] { mid->SendMessage("Ping", std::string("s")); }, {"Mid:s"}, false},
      {"broadcast reaches active descendants",
       [&] { mid->BroadcastMessage("Ping", std::string("b")); },
       {"Mid:b", "Leaf:b"},
       false},
      {"upwards reaches ancestors",
       [&] { leaf->SendMessageUpwards("Ping", std::string("u")); },
       {"Leaf:u", "Mid:u", "Root:u"},
       false},
      {"no argument", [&] { leaf->SendMessage("Ping"); }, {"Leaf:"}, false},
      {"no receiver is fine by default", [&] { quiet->SendMessage("Ping"); }, {}, false},
      {"unknown message is fine by default", [&] { root->BroadcastMessage("Pong"); }, {}, false},
      {"RequireReceiver without one logs an error",
       [&] { quiet->SendMessage("Ping", {}, SendMessageOptions::RequireReceiver); },
       {},
       true},
      {"RequireReceiver broadcast with no one",
       [&] { root->BroadcastMessage("Pong", {}, SendMessageOptions::RequireReceiver); },
       {},
       true},
      {"RequireReceiver with a receiver is quiet",
       [&] { leaf->SendMessageUpwards("Ping", std::string("r"), SendMessageOptions::RequireReceiver); },
       {"Leaf:r", "Mid:r", "Root:r"},
       false},
      {"an inactive object gets nothing, not even an error",
       [&] { off->SendMessage("Ping", std::string("x"), SendMessageOptions::RequireReceiver); },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture and an emptied list for each row keep the counts and deliveries of the rows
    // apart, while the objects are shared by all of them.
    LogCapture log;
    heard.clear();
    c.send();
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(log.Count(LogType::Error), c.error ? 1 : 0);
    if (c.error) {
      EXPECT_TRUE(log.Contains("has no receiver"));
    }
  }
}

TEST_F(WorldMessages, HandlerFailuresAndRemoval) {
  LogCapture log;
  GameObject* go = GameObject::Create("A");
  std::vector<std::string> heard;
  Receiver* r = go->AddComponent<Receiver>();
  r->heard = &heard;
  Marker* m = go->AddComponent<Marker>();
  m->OnMessage("Ping", [](const std::any&) { throw std::runtime_error("bad handler"); });
  go->SendMessage("Ping", std::string("1"));
  // The receiver hears the message although another component on the same object throws from its
  // handler.
  EXPECT_EQ(heard, (std::vector<std::string>{"A:1"}));
  EXPECT_TRUE(log.Contains("bad handler"));
  // A null handler unregisters; a wrong argument type is caught like any failure.
  m->OnMessage("Ping", nullptr);
  EXPECT_FALSE(m->HandlesMessage("Ping"));
  // An int where the receiver expects a string: any_cast throws before anything is added to the
  // list. With the earlier failing handler this makes two logged exceptions, and the unregistered
  // handler adds none.
  go->SendMessage("Ping", 5);
  EXPECT_EQ(log.Count(LogType::Exception), 2);
  // A handler destroying its object stops the delivery there.
  m->OnMessage("Ping", [go](const std::any&) { DestroyImmediate(go); });
  // Taken before the message is sent, because the raw pointer must not be used once the handler
  // has destroyed the object.
  Ref<GameObject> ref(go);
  go->BroadcastMessage("Ping", std::string("2"));
  EXPECT_FALSE(ref);
}

// ---------------------------------------------------------------- hierarchy

::testing::AssertionResult Near(Vector3 got, Vector3 want, float tol = 1e-4f) {
  // Absolute tolerance for each coordinate, which leaves room for float rounding through rotation
  // and scale. A coordinate that is not a number fails too, since its comparison is false.
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ") want (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

TEST_F(WorldHierarchy, SetParentKeepsWorldOrLocalValues) {
  struct Case {
    const char* what;
    bool worldPositionStays;
  };
  for (const Case& c : {Case{"world stays", true}, Case{"local stays", false}}) {
    SCOPED_TRACE(c.what);
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->set_localPosition({10, 0, 0});
    parent->transform()->set_localRotation(Quaternion::Euler(0, 90, 0));
    parent->transform()->set_localScale({2, 2, 2});
    GameObject* child = GameObject::Create("Child");
    Transform* t = child->transform();
    t->set_localPosition({1, 2, 3});
    t->set_localRotation(Quaternion::Euler(0, 0, 30));
    t->set_localScale({1, 1, 1});
    // The child is still a root here, so these world values equal the local ones set above.
    Vector3 pos = t->position();
    Quaternion rot = t->rotation();

    t->SetParent(parent->transform(), c.worldPositionStays);
    EXPECT_EQ(t->parent(), parent->transform());
    EXPECT_EQ(child->scene(), parent->scene());
    // Keeping the world values means rewriting the local ones: under a parent of scale 2 the local
    // scale has to become 0.5 for the world scale to stay 1.
    if (c.worldPositionStays) {
      EXPECT_TRUE(Near(t->position(), pos));
      EXPECT_TRUE(t->rotation() == rot);
      EXPECT_TRUE(Near(t->lossyScale(), {1, 1, 1}));
    } else {
      // The local values are untouched, so the world position moves: (1, 2, 3) doubled is (2, 4,
      // 6), the turn makes it (6, 4, -2), and the parent's offset gives (16, 4, -2).
      EXPECT_TRUE(Near(t->localPosition(), {1, 2, 3}));
      EXPECT_TRUE(Near(t->localScale(), {1, 1, 1}));
      // Parent: scale 2, turned 90 degrees about y (x goes to -z), at x = 10.
      EXPECT_TRUE(Near(t->position(), {10 + 2 * 3, 4, -2}));
      EXPECT_TRUE(Near(t->lossyScale(), {2, 2, 2}));
    }
    // Back to the root: again with both modes.
    Vector3 before = t->position();
    t->SetParent(nullptr, true);
    EXPECT_EQ(t->parent(), nullptr);
    EXPECT_TRUE(Near(t->position(), before));
    EXPECT_EQ(parent->transform()->childCount(), 0);
    // Both rows share one world, so each removes its objects. The child was detached above and
    // does not go with the parent, so it needs its own call.
    DestroyImmediate(parent);
    DestroyImmediate(child);
  }
}

TEST_F(WorldHierarchy, RefusesCyclesAndOrdersSiblings) {
  LogCapture log;
  GameObject* root = GameObject::Create("Root");
  GameObject* a = GameObject::Create("A", root);
  GameObject* b = GameObject::Create("B", root);
  GameObject* c = GameObject::Create("C", root);
  // A is a child of Root, so this would close a loop. The call is refused with a log message and
  // Root stays without a parent.
  root->transform()->SetParent(a->transform());
  EXPECT_TRUE(log.Contains("child of itself"));
  EXPECT_EQ(root->transform()->parent(), nullptr);

  // Reads the children afresh on each call and joins their names, so "CAB" means that C is now
  // first.
  auto order = [&] {
    std::string s;
    for (Transform* t : root->transform()->children()) s += t->gameObject()->name();
    return s;
  };
  EXPECT_EQ(order(), "ABC");
  c->transform()->SetAsFirstSibling();
  EXPECT_EQ(order(), "CAB");
  c->transform()->SetAsLastSibling();
  EXPECT_EQ(order(), "ABC");
  // The index counts in the list without the moved child: taking A out of "ABC" leaves "BC", and
  // putting it back at 1 gives "BAC".
  a->transform()->SetSiblingIndex(1);
  EXPECT_EQ(order(), "BAC");
  a->transform()->SetSiblingIndex(99);  // clamped
  EXPECT_EQ(order(), "BCA");
  EXPECT_EQ(a->transform()->GetSiblingIndex(), 2);
  EXPECT_EQ(root->transform()->GetChild(0), b->transform());
  // Three children have indices 0 to 2, so 3 is the first one out of range. It gives null and a
  // log message.
  EXPECT_EQ(root->transform()->GetChild(3), nullptr);
  EXPECT_TRUE(log.Contains("child out of bounds"));

  // Roots are ordered within their scene.
  GameObject* other = GameObject::Create("Other");
  EXPECT_EQ(other->transform()->GetSiblingIndex(), 1);
  other->transform()->SetAsFirstSibling();
  EXPECT_EQ(root->scene()->GetRootGameObjects().front(), other);

  root->transform()->DetachChildren();
  EXPECT_EQ(root->transform()->childCount(), 0);
  // The three detached children become roots next to Root and Other, which makes five.
  EXPECT_EQ(root->scene()->rootCount(), 5);
}

TEST_F(WorldHierarchy, FindByNamePathAndType) {
  GameObject* root = GameObject::Create("Root");
  GameObject* mid = GameObject::Create("Mid", root);
  GameObject* leaf = GameObject::Create("Leaf", mid);
  // Shares its name with the first leaf and comes after it, so lookups by name must return the
  // earlier one.
  GameObject* twin = GameObject::Create("Leaf", mid);
  GameObject* hidden = GameObject::Create("Hidden", root);
  hidden->SetActive(false);
  // Its own flag is on, but the inactive parent makes it inactive in the hierarchy, so the global
  // search must skip it as well.
  GameObject* under = GameObject::Create("Under", hidden);
  leaf->tag = "Player";

  struct Case {
    std::string query;
    GameObject* expected;
  };
  const std::vector<Case> byGlobalName = {
      {"Root", root},      {"Leaf", leaf},           {"Root/Mid/Leaf", leaf},        {"/Root/Mid", mid},
      {"Root/Mid", mid},   {"Mid/Leaf", nullptr},  // a path starts at a root
      {"Hidden", nullptr}, {"Root/Hidden", nullptr}, {"Root/Hidden/Under", nullptr}, {"Nobody", nullptr},
      {"", nullptr},
  };
  // A plain name matches an active object at any depth, while a path with slashes has to begin at
  // a root.
  for (const Case& c : byGlobalName) EXPECT_EQ(GameObject::Find(c.query), c.expected) << c.query;

  const std::vector<Case> byTransformPath = {
      {"Mid", mid}, {"Mid/Leaf", leaf}, {"Hidden/Under", under}, {"Leaf", nullptr}, {"Mid/None", nullptr},
  };
  // These paths start at the children of Root, so "Leaf" alone finds nothing because it lies one
  // level deeper. Unlike the global search, this one also returns inactive objects.
  for (const Case& c : byTransformPath) {
    Transform* t = root->transform()->Find(c.query);
    EXPECT_EQ(t ? t->gameObject() : nullptr, c.expected) << c.query;
  }
  EXPECT_EQ(GameObject::FindWithTag("Player"), leaf);
  EXPECT_EQ(GameObject::FindWithTag("Nobody"), nullptr);

  // Type searches: active objects first, inactive ones on request.
  Marker* mHidden = under->AddComponent<Marker>();
  EXPECT_EQ(FindObjectOfType<Marker>(), nullptr);
  EXPECT_EQ(FindObjectOfType<Marker>(true), mHidden);
  Marker* mTwin = twin->AddComponent<Marker>();
  // The marker on the twin was added later, yet it is returned because active objects come before
  // inactive ones.
  EXPECT_EQ(FindObjectOfType<Marker>(true), mTwin);
  EXPECT_EQ(FindObjectsOfType<Marker>(), (std::vector<Marker*>{mTwin}));
  EXPECT_EQ(FindObjectsOfType<Marker>(true), (std::vector<Marker*>{mTwin, mHidden}));

  EXPECT_EQ(root->GetComponentInChildren<Marker>(), mTwin);
  // The object that is searched from is inactive itself, so without the flag nothing below it
  // counts either.
  EXPECT_EQ(hidden->GetComponentInChildren<Marker>(), nullptr);
  EXPECT_EQ(hidden->GetComponentInChildren<Marker>(true), mHidden);
  EXPECT_EQ(root->GetComponentsInChildren<Marker>(true), (std::vector<Marker*>{mTwin, mHidden}));
  Marker* mMid = mid->AddComponent<Marker>();
  // The upward search begins with the object itself: the twin finds its own marker, while the leaf
  // has none and gets the one on its parent.
  EXPECT_EQ(twin->GetComponentInParent<Marker>(), mTwin);
  EXPECT_EQ(leaf->GetComponentInParent<Marker>(), mMid);
  EXPECT_EQ(root->GetComponentInParent<Marker>(), nullptr);
  EXPECT_EQ(leaf->GetComponentInParent<Transform>(), leaf->transform());

  // A component being destroyed is not found any more.
  Destroy(mMid);
  // No frame has run since the Destroy call, so the searches must already skip a component that is
  // only queued.
  EXPECT_EQ(leaf->GetComponentInParent<Marker>(), nullptr);
  EXPECT_EQ(mid->GetComponents<Marker>().size(), 0u);
}

// ---------------------------------------------------------------- fixed steps

TEST_F(WorldFixedStep, StepsPerFrame) {
  struct Case {
    const char* what;
    float timeScale;
    // A value of 0 leaves the default cap in place.
    float maximumDelta;  // 0: default
    std::vector<float> deltas;
    // One entry for each delta. The 1 s frame is cut to 16 steps, or 0.32 s, and the following
    // 0.01 s frame still gets one step because the unused rest of the capped frame is kept. At
    // double speed, 0.04 s counts as 0.08 s, hence four steps.
    std::vector<int> steps;  // fixed steps in each frame
  };
  const std::vector<Case> cases = {
      {"a short frame has none, the next catches up", 1.f, 0.f, {0.01f, 0.01f, 0.01f, 0.01f}, {0, 1, 0, 1}},
      {"exactly one", 1.f, 0.f, {0.02f, 0.02f}, {1, 1}},
      {"several", 1.f, 0.f, {0.08f, 0.04f}, {4, 2}},
      {"the frame is capped by maximumDeltaTime", 1.f, 0.f, {1.f}, {16}},
      {"the remainder carries over after a capped frame", 1.f, 0.f, {1.f, 0.01f}, {16, 1}},
      {"a larger maximumDeltaTime allows more", 1.f, 1.f, {1.f}, {50}},
      {"paused time has no fixed steps", 0.f, 0.f, {0.08f, 0.08f}, {0, 0}},
      {"double speed doubles them", 2.f, 0.f, {0.04f}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Time::set_timeScale(c.timeScale);
    if (c.maximumDelta > 0.f) Time::set_maximumDeltaTime(c.maximumDelta);
    Probe* p = GameObject::Create("A")->AddComponent<Probe>("p");
    // A frame of zero length gets the probe past Start without moving the clock. Without it, the
    // fixed steps of the first measured frame would come before Start and go uncounted.
    Step(1, 0.f);  // Start
    int fixed = 0;
    p->onFixedUpdate = [&](Probe&) { ++fixed; };
    std::vector<int> got;
    for (float d : c.deltas) {
      // Reset for each frame, so the list holds steps per frame and not a running total.
      fixed = 0;
      Step(1, d);
      got.push_back(fixed);
    }
    EXPECT_EQ(got, c.steps);
    // Fixed time may lag behind the game time but not run ahead of it; the small margin is for
    // float rounding.
    EXPECT_LE(Time::fixedTime(), Time::time() + 1e-5f);
  }
}

TEST_F(WorldFixedStep, FixedTimeFollowsTime) {
  int fixed = 0;
  Probe* p = GameObject::Create("A")->AddComponent<Probe>("p");
  p->onFixedUpdate = [&](Probe&) { ++fixed; };
  // Ten seconds in frames slightly shorter than the fixed step, so some frames have no fixed step
  // at all.
  Step(600, 1.f / 60.f);
  EXPECT_NEAR(Time::time(), 10.f, 1e-3f);
  EXPECT_LE(Time::fixedTime(), Time::time() + 1e-4f);
  // With the bound above, this keeps the lag below one fixed step, even after 600 frames of
  // accumulated rounding.
  EXPECT_GT(Time::fixedTime(), Time::time() - Time::fixedDeltaTime() - 1e-4f);
  // Ten seconds at 0.02 s are 500 steps; the bound allows for a step or two lost to rounding at
  // the ends.
  EXPECT_GE(fixed, 498);
  EXPECT_EQ(Time::frameCount(), 600);
}

}  // namespace
