// Events, the log across threads, scripted input, frame time and the
// application's pause, focus and quit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/testing/WorldTest.h"

using namespace engine;
using engine::testing::LogCapture;

namespace {

using LogThread = engine::testing::WorldTest;
using InputScript = engine::testing::WorldTest;
using WorldTime = engine::testing::WorldTest;
using ApplicationState = engine::testing::WorldTest;

// ---------------------------------------------------------------- Event

TEST(EventHandlers, AddRemoveById) {
  // Both handlers write their own letter before the arguments, so got shows which ran, in what
  // order and with what. Raise(1, "x") must give a1x and then b1x, the order in which they were
  // added.
  Event<int, const std::string&> e;
  std::vector<std::string> got;
  HandlerId a = e.Add([&](int n, const std::string& s) { got.push_back("a" + std::to_string(n) + s); });
  HandlerId b = e += [&](int n, const std::string& s) { got.push_back("b" + std::to_string(n) + s); };
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  // Zero stands for "no handler": Add returns it for an empty function, real ids differ from it,
  // and Remove(0) finds nothing.
  EXPECT_EQ(e.Add(nullptr), 0u) << "an empty handler is not added";
  EXPECT_EQ(e.Count(), 2u);
  e.Raise(1, "x");
  e(2, "y");
  EXPECT_EQ(got, (std::vector<std::string>{"a1x", "b1x", "a2y", "b2y"}));

  EXPECT_TRUE(e.Remove(a));
  // Remove tells whether it took a handler out, so the second try with the same id is false, as is
  // one with an id that was not handed out here.
  EXPECT_FALSE(e.Remove(a));
  EXPECT_FALSE(e.Remove(0));
  EXPECT_FALSE(e -= 12345);
  got.clear();
  e.Raise(3, "z");
  EXPECT_EQ(got, (std::vector<std::string>{"b3z"}));
  // Ids are never reused, so an old id cannot remove a new handler.
  HandlerId c = e.Add([](int, const std::string&) {});
  EXPECT_NE(c, a);
  EXPECT_TRUE(e -= b);
  e.Clear();
  EXPECT_TRUE(e.Empty());
}

// Handlers change the event's list while Raise is walking it. Each case raises twice: the first
// raise shows what the change does to the walk in progress, the second shows the list it leaves
// behind.
TEST(EventHandlers, ChangesDuringARaise) {
  Event<> e;
  std::vector<std::string> heard;
  // An id exists only once Add has returned, so the handlers capture these variables by reference
  // and read them when they run. Captured by value, both would still be 0 and remove nothing.
  HandlerId self = 0, later = 0;
  bool added = false;
  struct Case {
    const char* what;
    std::function<void()> setUp;  // adds the handlers
    std::vector<std::string> afterFirst, afterSecond;
  };
  const std::vector<Case> cases = {
      {"a handler removing itself",
       [&] {
         self = e.Add([&] {
           heard.push_back("self");
           // The running handler drops out of the list under the walk. "next" must still be heard
           // in this raise, so a removal may not make the walk skip the handler behind it.
           e.Remove(self);
         });
         e.Add([&] { heard.push_back("next"); });
       },
       {"self", "next"},
       {"self", "next", "next"}},
      {"a handler removing a later one",
       [&] {
         e.Add([&] {
           heard.push_back("remover");
           // The removed handler has not had its turn yet, and it must not get one: "later" is
           // missing even from the first raise.
           e.Remove(later);
         });
         later = e.Add([&] { heard.push_back("later"); });
       },
       {"remover"},
       {"remover", "remover"}},
      {"a handler adding another runs it from the next raise",
       [&] {
         e.Add([&] {
           heard.push_back("adder");
           // Without the flag every raise would add one more handler. With it the second raise
           // hears "adder" and then "added", while the raise that did the adding hears "adder"
           // alone.
           if (!added) e.Add([&] { heard.push_back("added"); });
           added = true;
         });
       },
       {"adder"},
       {"adder", "adder", "added"}},
      {"a handler clearing the event",
       [&] {
         e.Add([&] {
           heard.push_back("clearer");
           // Clearing stops the handlers still to come in this raise. The second raise finds an
           // empty event, so the list stays at the single "clearer".
           e.Clear();
         });
         e.Add([&] { heard.push_back("skipped"); });
       },
       {"clearer"},
       {"clearer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one event, so handlers left by the case before must go first. heard is
    // emptied here but not between the two raises, which makes afterSecond the running total:
    // "self", "next" grows to "self", "next", "next".
    e.Clear();
    heard.clear();
    c.setUp();
    e.Raise();
    EXPECT_EQ(heard, c.afterFirst);
    e.Raise();
    EXPECT_EQ(heard, c.afterSecond);
  }
}

// ---------------------------------------------------------------- log across threads

TEST_F(LogThread, OtherThreadsReachHooksOnlyWhenTheFrameDrains) {
  const std::thread::id mainId = std::this_thread::get_id();
  struct Heard {
    std::string message;
    LogType type;
    bool onMain;
  };
  std::vector<Heard> heard;
  // heard has no lock. That holds only because hooks run on the main thread, and onMain records
  // for each message whether they did.
  Log::MessageReceived().Add([&](const std::string& m, const std::string&, LogType t) {
    heard.push_back({m, t, std::this_thread::get_id() == mainId});
  });
  // The counter may already stand above zero, so the test compares against this value. Of the
  // worker's three messages only the error moves it, hence the + 1 below.
  std::uint64_t errorsBefore = Log::ErrorCount();
  std::thread worker([] {
    EXPECT_FALSE(Log::IsMainThread());
    Log::Info("from worker");
    Log::Error("worker error");
    Log::Warningf("worker {} {}", "warning", 3);
  });
  // After the join all three messages have surely been logged, so an empty heard means they are
  // held back and not merely late.
  worker.join();
  EXPECT_TRUE(heard.empty()) << "nothing reaches the hooks before the frame drains";
  EXPECT_EQ(Log::ErrorCount(), errorsBefore + 1) << "counters move at once";
  // A message from the main thread goes straight to the hooks. It overtakes the three older ones
  // still queued, which is why it sits at index 0 and the worker's follow at 1 to 3.
  Log::Info("from main");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].message, "from main");

  // The frame drains the queue: one message already heard plus three from the worker makes 4, in
  // the order the worker logged them.
  Step();
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[1].message, "from worker");
  EXPECT_EQ(heard[1].type, LogType::Log);
  EXPECT_EQ(heard[2].message, "worker error");
  EXPECT_EQ(heard[2].type, LogType::Error);
  EXPECT_EQ(heard[3].message, "worker warning 3");
  EXPECT_EQ(heard[3].type, LogType::Warning);
  for (const Heard& h : heard) EXPECT_TRUE(h.onMain) << h.message;
}

// Only the order within each thread is promised. How the threads' messages interleave is left
// open, so they are sorted by thread before the check.
TEST_F(LogThread, ManyThreadsKeepTheirOrder) {
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::vector<int>> seen(kThreads);
  Log::MessageReceived().Add([&](const std::string& m, const std::string&, LogType) {
    int thread = 0, n = 0;
    // A message counts only if both numbers can be read from it, which keeps other log lines out.
    // "t3 n17" appends 17 to seen[3].
    if (std::sscanf(m.c_str(), "t%d n%d", &thread, &n) == 2) seen[static_cast<std::size_t>(thread)].push_back(n);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int n = 0; n < kEach; ++n) Log::Infof("t{} n{}", t, n);
    });
  for (auto& th : threads) th.join();
  Step();
  for (int t = 0; t < kThreads; ++t) {
    // The size is asserted first so that the indexing below stays in range. With exactly 200
    // entries, each equal to its index, a lost, doubled or swapped message would fail.
    ASSERT_EQ(seen[static_cast<std::size_t>(t)].size(), static_cast<std::size_t>(kEach)) << "thread " << t;
    for (int n = 0; n < kEach; ++n) EXPECT_EQ(seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(n)], n);
  }
}

TEST_F(LogThread, TheSwitchSilencesHooks) {
  LogCapture log;
  Log::SetEnabled(false);
  EXPECT_FALSE(Log::Enabled());
  Log::Error("silenced on main");
  std::thread([] { Log::Error("silenced on a worker"); }).join();
  Step();
  EXPECT_TRUE(log.lines().empty());

  // Queued while on, drained while off: still silent.
  Log::SetEnabled(true);
  std::thread([] { Log::Error("queued before the switch"); }).join();
  // The switch is read when the queue drains as well as when a message is logged, so a message
  // queued while logging was on is still dropped.
  Log::SetEnabled(false);
  Step();
  EXPECT_TRUE(log.lines().empty());

  // Switching back on brings only the new warning. A count of 1 shows that the capture is still
  // attached and that the silenced messages were dropped, not postponed.
  Log::SetEnabled(true);
  Log::Warning("heard");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message, "heard");
}

TEST_F(LogThread, PostedWorkRunsAtTheDrain) {
  LogCapture log;
  std::vector<int> ran;
  // The posted functions hold ran by reference and run on the main thread inside Step, after the
  // worker has been joined, so the vector is not touched by two threads at once.
  std::thread([&] {
    MainThread::Post([&] { ran.push_back(1); });
    // The exception must stop neither the drain nor the frame: it becomes a log line, and the work
    // posted after it still adds its 2.
    MainThread::Post([] { throw std::runtime_error("posted work broke"); });
    MainThread::Post([&] {
      ran.push_back(2);
      MainThread::Post([&] { ran.push_back(3); });  // waits for the next drain
    });
    // An empty function may be posted; it neither adds to ran nor keeps the other work from
    // running.
    MainThread::Post(nullptr);
  }).join();
  EXPECT_TRUE(ran.empty());
  Step();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(log.Contains("posted work failed: posted work broke"));
  Step();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------------- input

std::string Touches() {
  // The phase's integer value is the index here, so the names must stay in the order of the
  // TouchPhase values.
  static const char* names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
  // Each touch becomes finger:phase@position+delta, joined by spaces. "0:Moved@15,12+5,2" is
  // finger 0 at (15, 12) after moving by (5, 2). The casts drop fractions, so scripts should use
  // whole numbers.
  std::string out;
  for (const Touch& t : Input::touches()) {
    if (!out.empty()) out += " ";
    out += std::to_string(t.fingerId) + ":" + names[static_cast<int>(t.phase)] + "@" +
           std::to_string(static_cast<int>(t.position.x)) + "," + std::to_string(static_cast<int>(t.position.y)) + "+" +
           std::to_string(static_cast<int>(t.deltaPosition.x)) + "," +
           std::to_string(static_cast<int>(t.deltaPosition.y));
  }
  return out;
}

TEST_F(InputScript, TouchesOverFrames) {
  struct Frame {
    // Runs before the frame is stepped; expected is the touch list after it. The rows are
    // consecutive frames of one script, so each depends on the fingers left down by those above
    // it.
    std::function<void()> queue;
    std::string expected;
  };
  auto touch = [](int id, TouchPhase phase, float x, float y) { Input::QueueTouch(id, phase, {x, y}); };
  const std::vector<Frame> frames = {
      {[&] { touch(0, TouchPhase::Began, 10, 10); }, "0:Began@10,10+0,0"},
      {[&] { touch(0, TouchPhase::Moved, 15, 12); }, "0:Moved@15,12+5,2"},
      {[] {}, "0:Stationary@15,12+0,0"},
      {[&] { touch(1, TouchPhase::Began, 50, 50); }, "0:Stationary@15,12+0,0 1:Began@50,50+0,0"},
      {[&] {
         // Finger 1 is queued before finger 0, yet the list still shows 0 first: its order does
         // not follow the order of the events.
         touch(1, TouchPhase::Moved, 55, 50);
         touch(0, TouchPhase::Ended, 15, 12);
       },
       "0:Ended@15,12+0,0 1:Moved@55,50+5,0"},
      {[] {}, "1:Stationary@55,50+0,0"},
      // Began and moved in one frame: still Began, at the new place.
      {[&] {
         touch(2, TouchPhase::Began, 1, 1);
         // The delta counts from where the finger began in this frame: from (1, 1) to (2, 2) gives
         // +1,1, although the phase stays Began.
         touch(2, TouchPhase::Moved, 2, 2);
       },
       "1:Stationary@55,50+0,0 2:Began@2,2+1,1"},
      {[&] {
         touch(1, TouchPhase::Canceled, 55, 50);
         touch(2, TouchPhase::Ended, 2, 2);
       },
       "1:Canceled@55,50+0,0 2:Ended@2,2+0,0"},
      {[] {}, ""},
      {[&] {
         touch(3, TouchPhase::Began, 5, 5);
         // A tap that fits in one frame shows up once, as Ended. Code that waits for Began would
         // not see it.
         touch(3, TouchPhase::Ended, 5, 5);
       },
       "3:Ended@5,5+0,0"},
      {[] {}, ""},
  };
  int n = 0;
  std::string previous;
  for (const Frame& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(++n));
    f.queue();
    // Checked between queueing and stepping, so the list must still be the one from the frame
    // before, and empty ahead of the first frame.
    EXPECT_EQ(Touches(), previous) << "queued input waits for the frame";
    Step();
    previous = f.expected;
    EXPECT_EQ(Touches(), f.expected);
    EXPECT_EQ(Input::touchCount(), static_cast<int>(Input::touches().size()));
  }
}

TEST_F(InputScript, SingleTouchModeAndBadScripts) {
  LogCapture log;
  Input::set_multiTouchEnabled(false);
  EXPECT_FALSE(Input::multiTouchEnabled());
  Input::QueueTouch(4, TouchPhase::Began, {1, 1});
  // This finger is hidden while finger 4 is down but is still followed, so it can take over later.
  Input::QueueTouch(2, TouchPhase::Began, {2, 2});
  Step();
  EXPECT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 4) << "the first finger down, not the lowest id";
  Input::QueueTouch(4, TouchPhase::Ended, {1, 1});
  // Two frames are needed: in the first, finger 4 is still listed as Ended; in the second it is
  // gone and finger 2 appears. It shows as Stationary, not Began, because it went down earlier.
  Step();
  Step();
  EXPECT_EQ(Touches(), "2:Stationary@2,2+0,0");
  Input::set_multiTouchEnabled(true);

  // Finger 9 is not down, so its move is logged and dropped. The one touch still counted is finger
  // 2.
  Input::QueueTouch(9, TouchPhase::Moved, {3, 3});
  Step();
  EXPECT_TRUE(log.Contains("Scripted touch 9 moved or ended without beginning"));
  EXPECT_EQ(Input::touchCount(), 1);
  // An index past the end logs a message and gives a touch whose fingerId is 0. That is also a
  // valid finger id, so callers should check touchCount first.
  Touch none = Input::GetTouch(5);
  EXPECT_EQ(none.fingerId, 0);
  EXPECT_TRUE(log.Contains("Input.GetTouch index out of bounds: 5"));
}

TEST_F(InputScript, ButtonsAndKeysAreDownAndUpForOneFrame) {
  struct Frame {
    std::function<void()> queue;
    // mouse button 0: held, down, up; Space: held, down, up; anyKey, anyKeyDown
    std::string expected;
  };
  // Packs eight flags into ten characters. "110 000 11" reads: button held and just pressed, Space
  // idle, something held and something just pressed. The last pair shows that a mouse button
  // counts for anyKey too.
  auto state = [] {
    auto b = [](bool v) { return v ? '1' : '0'; };
    return std::string{b(Input::GetMouseButton(0)),
                       b(Input::GetMouseButtonDown(0)),
                       b(Input::GetMouseButtonUp(0)),
                       ' ',
                       b(Input::GetKey(KeyCode::Space)),
                       b(Input::GetKeyDown(KeyCode::Space)),
                       b(Input::GetKeyUp(KeyCode::Space)),
                       ' ',
                       b(Input::anyKey()),
                       b(Input::anyKeyDown())};
  };
  const std::vector<Frame> frames = {
      {[] {
         Input::QueueMouseButton(0, true, {30, 40});
       },
       "110 000 11"},
      {[] {}, "100 000 10"},
      {[] {
         Input::QueueMouseButton(0, true, {31, 41});
       },
       "100 000 10"},  // already held: no second down
      {[] {
         Input::QueueMouseButton(0, false, {32, 42});
       },
       "001 000 00"},
      {[] {}, "000 000 00"},
      {[] { Input::QueueKey(KeyCode::Space, true); }, "000 110 11"},
      {[] {}, "000 100 10"},
      {[] { Input::QueueKey(KeyCode::Space, false); }, "000 001 00"},
      {[] {}, "000 000 00"},
      {[] {
         // Press and release within one frame leave both edges visible but nothing held: Space
         // reads 011, and anyKeyDown is 1 while anyKey is 0.
         Input::QueueKey(KeyCode::Space, true);
         Input::QueueKey(KeyCode::Space, false);
       },
       "000 011 01"},
      {[] {
         Input::QueueMouseButton(1, false, {0, 0});
       },
       "000 000 00"},  // up without down: nothing
  };
  int n = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(++n));
    f.queue();
    Step();
    EXPECT_EQ(state(), f.expected);
  }
  // The queued position has two values; it is read back as a Vector3 with z at 0.
  Input::QueueMouseMove({7, 8});
  Step();
  EXPECT_TRUE(Input::mousePosition() == Vector3(7, 8, 0));
  EXPECT_FALSE(Input::GetMouseButtonUp(1));
}

TEST_F(InputScript, ComponentsSeeTheFramesInput) {
  // Counting inside Update shows that a frame's queued input is applied before its components run.
  // If it were applied after them, these counts would come out a frame late.
  struct Reader : public Component {
    int downs = 0, helds = 0;
    void Update() override {
      if (Input::GetKeyDown(KeyCode::Return)) ++downs;
      if (Input::GetKey(KeyCode::Return)) ++helds;
    }
  };
  auto* r = GameObject::Create("Reader")->AddComponent<Reader>();
  Step();
  Input::QueueKey(KeyCode::Return, true);
  // The key is down for three frames, giving one down and three helds. In the two frames after the
  // release neither count moves.
  Step(3);
  Input::QueueKey(KeyCode::Return, false);
  Step(2);
  EXPECT_EQ(r->downs, 1);
  EXPECT_EQ(r->helds, 3);
}

// ---------------------------------------------------------------- time

TEST_F(WorldTime, FrameTimeScaleAndClock) {
  struct Case {
    float timeScale;
    float delta;
    float deltaTime, unscaledDeltaTime;  // expected
  };
  // The scale touches deltaTime alone: 0.5 x 0.02 gives 0.01 while the unscaled value stays 0.02.
  // The cap cuts both, so a frame of 5 seconds counts as a third of a second.
  const std::vector<Case> cases = {
      {1.f, 0.02f, 0.02f, 0.02f}, {0.5f, 0.02f, 0.01f, 0.02f},      {0.f, 0.02f, 0.f, 0.02f},
      {2.f, 0.02f, 0.04f, 0.02f}, {1.f, 5.f, 1.f / 3.f, 1.f / 3.f},  // capped by maximumDeltaTime
      {1.f, -1.f, 0.f, 0.f},                                         // a clock going backwards moves nothing
  };
  // Running sums of the expected steps, kept over all cases because the clocks are not reset
  // between them. At the end time is about 0.403 and unscaled about 0.413. The frame count must
  // start at 0 for the comparison to hold.
  double time = 0, unscaled = 0;
  int frames = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.timeScale) + " delta " + std::to_string(c.delta));
    Time::set_timeScale(c.timeScale);
    Step(1, c.delta);
    ++frames;
    time += c.deltaTime;
    unscaled += c.unscaledDeltaTime;
    EXPECT_FLOAT_EQ(Time::deltaTime(), c.deltaTime);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), c.unscaledDeltaTime);
    EXPECT_NEAR(Time::time(), time, 1e-5);
    EXPECT_NEAR(Time::unscaledTime(), unscaled, 1e-5);
    EXPECT_EQ(Time::frameCount(), frames);
  }
  // A negative scale is stored as 0, so game time cannot run backwards. A fixed step of 0 does not
  // take effect either, since the value must stay positive.
  Time::set_timeScale(-3.f);
  EXPECT_EQ(Time::timeScale(), 0.f);
  Time::set_fixedDeltaTime(0.f);
  EXPECT_GT(Time::fixedDeltaTime(), 0.f);

  // The real-time clock is the test's manual one; null brings back the system clock.
  double before = Time::realtimeSinceStartup();
  // No frame is stepped here, so real time follows its clock directly, unlike time and
  // unscaledTime, which move with frames.
  clock.Advance(2.5);
  EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), before + 2.5);
  Time::SetClock(nullptr);
  double a = Time::realtimeSinceStartup();
  double b = Time::realtimeSinceStartup();
  // Two reads of the system clock may fall on the same value, so only "not earlier" can be asked.
  EXPECT_GE(b, a);
  EXPECT_GE(a, 0.0);
}

// ---------------------------------------------------------------- application

class AppListener : public Component {
 public:
  // Points at the test's own list. It must be set before the first application message arrives,
  // because Hear uses it without a check.
  std::vector<std::string>* heard = nullptr;
  bool throws = false;
  void OnApplicationPause(bool paused) override { Hear(paused ? "pause" : "resume"); }
  void OnApplicationFocus(bool focused) override { Hear(focused ? "focus" : "blur"); }
  void OnApplicationQuit() override { Hear("quit"); }

 private:
  void Hear(const std::string& what) {
    // The entry is written before the throw, so a listener that breaks still shows that it was
    // reached.
    heard->push_back(gameObject()->name() + ":" + what);
    if (throws) throw std::runtime_error("listener broke");
  }
};

TEST_F(ApplicationState, PauseFocusAndQuitReachComponents) {
  std::vector<std::string> heard;
  auto listen = [&](const char* name) {
    auto* l = GameObject::Create(name)->AddComponent<AppListener>();
    l->heard = &heard;
    return l;
  };
  AppListener* first = listen("First");
  first->throws = true;  // the others still hear it
  listen("Second");
  AppListener* sleeping = listen("Sleeping");
  // The object is switched off only after its component was added to it while active, so the
  // component has already woken. It misses pause and focus but still hears quit.
  sleeping->gameObject()->SetActive(false);
  std::vector<std::string> events;
  Application::pauseChanged().Add([&](bool p) { events.push_back(p ? "paused" : "resumed"); });
  Application::focusChanged().Add([&](bool f) { events.push_back(f ? "focused" : "blurred"); });
  Application::quitting().Add([&] { events.push_back("quitting"); });
  LogCapture log;

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> heard, events;
  };
  const std::vector<Case> cases = {
      {"pause", [] { Application::SetPaused(true); }, {"First:pause", "Second:pause"}, {"paused"}},
      {"pause again is quiet", [] { Application::SetPaused(true); }, {}, {}},
      {"resume", [] { Application::SetPaused(false); }, {"First:resume", "Second:resume"}, {"resumed"}},
      {"blur", [] { Application::SetFocused(false); }, {"First:blur", "Second:blur"}, {"blurred"}},
      {"focus", [] { Application::SetFocused(true); }, {"First:focus", "Second:focus"}, {"focused"}},
      {"quit: once, every woken component",
       [] { Application::RunQuit(); },
       {"First:quit", "Second:quit", "Sleeping:quit"},
       {"quitting"}},
      {"quit again is quiet", [] { Application::RunQuit(); }, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the two lists start afresh; the application's state carries over. "pause again" is
    // quiet because the row before has already paused, so the rows cannot be reordered freely.
    heard.clear();
    events.clear();
    c.act();
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(events, c.events);
  }
  // "First" throws on pause, resume, blur, focus and quit, which makes 5. The two repeated calls
  // reach no listener and add nothing.
  EXPECT_EQ(log.Count("listener broke"), 5);
  EXPECT_TRUE(Application::isQuitting());
  EXPECT_TRUE(Application::isFocused());
  EXPECT_FALSE(Application::isPaused());
}

TEST_F(ApplicationState, PauseSavesThePreferencesAndQuitIsRequested) {
  Prefs::SetInt("score", 7);
  Application::SetPaused(true);
  bool saved = false;
  // Any regular file counts, whatever its name, so the test does not depend on how the preferences
  // are stored.
  for (auto& entry : std::filesystem::directory_iterator(persistent)) saved |= entry.is_regular_file();
  EXPECT_TRUE(saved) << "pausing writes the preferences to the persistent folder";
  EXPECT_FALSE(Application::quitRequested());
  Application::Quit();
  EXPECT_TRUE(Application::quitRequested());
  EXPECT_FALSE(Application::isQuitting()) << "Quit only asks; the player runs the quit sequence";
}

}  // namespace
