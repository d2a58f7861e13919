// The hidden tap switch: scripted taps on a 1000 x 500 screen (tap radius
// 100 pixels) against the switch state, frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RuntimeDebug.h"
#include "core/lua/CoreBindings.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"

namespace {

using Pos = RuntimeDebug::CommandPosEnum;

// Drives RuntimeDebug with touches and mouse clicks and watches its progress index, its callback
// and its log. On this screen LeftTop is (0, 500), Right is (1000, 250), Bottom is (500, 0) and
// RightBottom is (1000, 0). A press near the expected anchor advances currentInx, and a wrong one
// sets it back to 0. After the last match, the next frame flips the switch and reports the new
// state.
class RuntimeDebugTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Screen::SetResolution(1000, 500);
  }
  // One tap per frame: down, then up the next frame.
  void Tap(engine::Vector2 at) {
    engine::Input::QueueTouch(0, engine::TouchPhase::Began, at);
    Step();
    engine::Input::QueueTouch(0, engine::TouchPhase::Ended, at);
    Step();
  }
};

TEST_F(RuntimeDebugTest, TheWholeSequenceFlipsTheSwitchTheFrameAfterItsLastTap) {
  std::vector<bool> changes;
  auto* rd = RuntimeDebug::CreateRuntimeCommand("LogSwitch", {Pos::LeftTop, Pos::Right, Pos::Bottom},
                                                [&](bool on) { changes.push_back(on); });
  // Gives the new component its first frame, after which the tap radius is set.
  Step();
  EXPECT_EQ(rd->gameObject()->name(), "LogSwitch");
  EXPECT_EQ(rd->areaInPixel, 100);
  struct Row {
    const char* what;
    std::vector<engine::Vector2> taps;
    int matched;
  } rows[] = {
      {"exactly the radius away counts", {{0, 400}}, 1},
      {"one pixel farther does not, and restarts", {{0, 500}, {1000, 351}}, 0},
      {"after a wrong tap the sequence starts from its first anchor", {{0, 500}, {0, 0}, {0, 500}}, 1},
      {"a wrong tap on the first anchor is not itself a first tap", {{0, 500}, {0, 500}}, 0},
      {"two of three", {{0, 500}, {1070, 250}}, 2},
  };
  for (const Row& row : rows) {
    // Puts the sequence back to its start, so a row does not inherit progress from the one before.
    rd->currentInx = 0;
    for (auto at : row.taps) Tap(at);
    EXPECT_EQ(rd->currentInx, row.matched) << row.what;
  }
  EXPECT_TRUE(changes.empty());

  // Rotating the screen after the start keeps the radius of 100.
  engine::Screen::SetResolution(500, 1000);
  Step();
  EXPECT_EQ(rd->areaInPixel, 100);
  engine::Screen::SetResolution(1000, 500);

  engine::testing::LogCapture log;
  rd->currentInx = 0;
  Tap({10, 490});
  Tap({990, 260});
  // The last press is queued without Tap, so the test can look at the frame between the final
  // match and the flip.
  engine::Input::QueueTouch(0, engine::TouchPhase::Began, {500, 0});
  Step();  // the last tap: counted, not yet flipped
  EXPECT_EQ(rd->currentInx, 3);
  EXPECT_TRUE(changes.empty());
  // The number at the end is the zero-based place in the sequence: Bottom is the third anchor, so
  // 2.
  EXPECT_TRUE(log.Contains("Passed: LogSwitch     Bottom    <----2"));
  Step();
  EXPECT_EQ(changes, std::vector<bool>{true});
  EXPECT_TRUE(rd->IsSomethingEnabled);
  EXPECT_EQ(rd->currentInx, 0);
  EXPECT_TRUE(log.Contains("Succeed: LogSwitchenabled True"));
  // Lifts the finger, so the mouse part starts with no touch held down.
  engine::Input::QueueTouch(0, engine::TouchPhase::Ended, {500, 0});
  Step();

  // The mouse counts as the primary pointer too; a second sequence turns it off.
  for (engine::Vector2 at : {engine::Vector2{0, 500}, engine::Vector2{1000, 250}, engine::Vector2{500, 0}}) {
    engine::Input::QueueMouseButton(0, true, at);
    Step();
    engine::Input::QueueMouseButton(0, false, at);
    Step();
  }
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(rd->IsSomethingEnabled);
  EXPECT_TRUE(log.Contains("Succeed: LogSwitchenabled False"));
}

// With no anchors the index equals the sequence length from the start, so a plain end-of-sequence
// test would flip on each frame. Neither a tap nor idle frames may do so.
TEST_F(RuntimeDebugTest, AnEmptySequenceNeverFlipsAndScriptsCreateSwitches) {
  int changes = 0;
  auto* rd = RuntimeDebug::CreateRuntimeCommand("Empty", {}, [&](bool) { ++changes; });
  Step();
  Tap({0, 500});
  Step(3);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(rd->currentInx, 0);

  RegisterCoreBindings();
  engine::lua::State lua;
  ASSERT_TRUE(lua.DoString(R"(
    local P = host.RuntimeDebug.CommandPosEnum
    states = {}
    sw = host.RuntimeDebug.CreateRuntimeCommand("Console", {P.RightBottom}, function(on) states[#states + 1] = on end)
  )", "switch").ok());
  Step();
  Tap({1000, 0});
  Step();
  // Lua lists start at 1, so states[1] is the first reported state. A count of 1 shows that the
  // extra frame after the tap did not flip the switch again.
  ASSERT_TRUE(lua.DoString("first = states[1]; count = #states; on = sw.IsSomethingEnabled", "switch").ok());
  EXPECT_EQ(lua.Get<int>("count").value(), 1);
  EXPECT_TRUE(lua.Get<bool>("first").value());
  EXPECT_TRUE(lua.Get<bool>("on").value());
}

}  // namespace
