// The named-state machine: requests take effect at the next tick (exit,
// then enter, no update in that tick), locking, "None", re-requesting the
// current state, unknown names, and the parameter tables.
#include "toolkit/LiteSM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/testing/WorldTest.h"

namespace lite_sm_test {

using engine::testing::LogCapture;
using TAMSEL::LiteSM;
using TAMSEL::LiteState;

// Each test starts with states A and B registered and an empty event list, so the list shows which
// callbacks ran and in what order.
class LiteSMTest : public engine::testing::WorldTest {
 protected:
  // Registers a state that notes "<name>.enter", "<name>.update", "<name>.exit".
  void AddNoted(const std::string& name) {
    // The callbacks are given in the order enter, update, exit. They take the name from the state
    // they receive, which also shows that Add has filled it in.
    sm.Add(
        name, [this](LiteState& s) { events.push_back(s.Name + ".enter"); },
        [this](LiteState& s) { events.push_back(s.Name + ".update"); },
        [this](LiteState& s) { events.push_back(s.Name + ".exit"); });
  }
  void SetUp() override {
    WorldTest::SetUp();
    AddNoted("A");
    AddNoted("B");
  }
  LiteSM sm;
  std::vector<std::string> events;
};

// A request only stores a name; Update carries it out. The 0.5 s of the changing tick is not
// credited to the new state, so TickTime is 0 after it and reaches 0.25 + 0.25 = 0.5 over the two
// ticks that follow.
TEST_F(LiteSMTest, RequestTakesEffectAtTheNextTickWithExitBeforeEnter) {
  EXPECT_EQ(sm.CurState(), nullptr);
  EXPECT_EQ(sm.NextState(), "None");
  sm.SetNextState("A");
  EXPECT_EQ(sm.CurState(), nullptr) << "nothing changes before the tick";
  EXPECT_EQ(sm.NextState(), "A");

  sm.Update(0.5f);
  ASSERT_NE(sm.CurState(), nullptr);
  EXPECT_EQ(sm.CurState()->Name, "A");
  EXPECT_EQ(sm.CurState()->LastState, "None");
  EXPECT_EQ(sm.NextState(), "None");
  EXPECT_EQ(events, (std::vector<std::string>{"A.enter"})) << "no update in the tick of the change";
  EXPECT_FLOAT_EQ(sm.CurState()->TickTime, 0.f);

  sm.Update(0.25f);
  sm.Update(0.25f);
  EXPECT_EQ(sm.CurState()->LoopTimes, 2);
  EXPECT_FLOAT_EQ(sm.CurState()->TickTime, 0.5f);

  sm.SetNextState("B");
  // The tick that changes state gives A no last update: its exit follows directly on the second
  // update, and B is only entered.
  sm.Update(1.f);
  EXPECT_EQ(events, (std::vector<std::string>{"A.enter", "A.update", "A.update", "A.exit", "B.enter"}));
  EXPECT_EQ(sm.CurState()->Name, "B");
  EXPECT_EQ(sm.CurState()->LastState, "A");
  EXPECT_EQ(sm.CurState()->LoopTimes, 0);
  sm.Update(1.f);
  EXPECT_EQ(sm.CurState()->LoopTimes, 1) << "counts from 1 at the first update after a change";
}

// A has collected 2 s and one loop before it is left. Entering it again must start from zero,
// although it is the same state object as before.
TEST_F(LiteSMTest, ReEnteringAStateRestartsItsCounters) {
  sm.SetNextState("A");
  sm.Update(0.f);
  sm.Update(2.f);
  sm.SetNextState("B");
  sm.Update(0.f);
  sm.SetNextState("A");
  sm.Update(0.f);
  EXPECT_EQ(sm.CurState()->LastState, "B");
  EXPECT_FLOAT_EQ(sm.CurState()->TickTime, 0.f);
  EXPECT_EQ(sm.CurState()->LoopTimes, 0);
}

// The lock refuses "None" as well, which would otherwise leave the state on the spot. Refused
// requests are not kept: after unlocking, B has to be asked for again.
TEST_F(LiteSMTest, LockedMachineIgnoresRequests) {
  sm.SetNextState("A");
  sm.Update(0.f);
  sm.StateLocked = true;
  sm.SetNextState("B");
  sm.SetNextState("None");
  EXPECT_EQ(sm.NextState(), "None");
  sm.Update(0.f);
  EXPECT_EQ(sm.CurState()->Name, "A");
  sm.StateLocked = false;
  sm.SetNextState("B");
  sm.Update(0.f);
  EXPECT_EQ(sm.CurState()->Name, "B");
}

// "None" is the one request that does not wait: the exit runs inside SetNextState. B entered
// afterwards has LastState "None", not A, because the machine was empty in between.
TEST_F(LiteSMTest, NoneLeavesTheCurrentStateAtOnce) {
  sm.SetNextState("A");
  sm.Update(0.f);
  events.clear();
  sm.SetNextState("None");
  EXPECT_EQ(events, (std::vector<std::string>{"A.exit"})) << "without waiting for a tick";
  EXPECT_EQ(sm.CurState(), nullptr);
  sm.Update(1.f);
  EXPECT_EQ(events.size(), 1u) << "an empty machine does nothing";
  sm.SetNextState("B");
  sm.Update(0.f);
  EXPECT_EQ(sm.CurState()->LastState, "None");
}

// Asking for the state already running means staying there, so it cancels the pending B. The next
// tick is then an ordinary update of A.
TEST_F(LiteSMTest, RequestingTheCurrentStateDropsAPendingRequest) {
  sm.SetNextState("A");
  sm.Update(0.f);
  sm.SetNextState("B");
  sm.SetNextState("A");
  EXPECT_EQ(sm.NextState(), "None");
  events.clear();
  sm.Update(0.f);
  EXPECT_EQ(events, (std::vector<std::string>{"A.update"})) << "A stays, no exit and enter";
}

// A wrong name costs one logged error and nothing else: the running state gets its update in the
// same tick. A machine without states behaves alike and simply stays empty.
TEST_F(LiteSMTest, UnknownNameIsLoggedAndIgnored) {
  LogCapture log;
  sm.SetNextState("A");
  sm.Update(0.f);
  events.clear();
  sm.SetNextState("Nowhere");
  sm.Update(0.5f);
  EXPECT_TRUE(log.Contains("LiteSM: no state is named \"Nowhere\"; the request is ignored"));
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
  ASSERT_NE(sm.CurState(), nullptr);
  EXPECT_EQ(sm.CurState()->Name, "A");
  EXPECT_EQ(sm.NextState(), "None");
  EXPECT_EQ(events, (std::vector<std::string>{"A.update"})) << "the current state goes on";

  LiteSM empty;
  empty.SetNextState("Nowhere");
  empty.Update(0.f);
  EXPECT_EQ(empty.CurState(), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Error), 2);
}

// Add returns the state it stored, or null when it refuses one. A refused state must stay
// untouched, with no Performer, since it does not belong to the machine.
TEST_F(LiteSMTest, AddSetsNameAndPerformerAndRefusesDuplicates) {
  LogCapture log;
  auto own = std::make_shared<LiteState>();
  EXPECT_EQ(sm.Add("C", own), own);
  EXPECT_EQ(own->Name, "C");
  EXPECT_EQ(own->Performer, &sm);

  auto again = std::make_shared<LiteState>();
  EXPECT_EQ(sm.Add("C", again), nullptr);
  EXPECT_TRUE(log.Contains("LiteSM.Add: a state named \"C\" is registered already"));
  EXPECT_EQ(again->Performer, nullptr);
  // A null state is refused with an error too, which together with the duplicate makes the two
  // counted below.
  EXPECT_EQ(sm.Add("D", nullptr), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Error), 2);

  // A state without callbacks still counts.
  sm.SetNextState("C");
  sm.Update(0.f);
  // The first tick only enters C and this one updates it, so LoopTimes is 1 although the state has
  // no callback to run.
  sm.Update(0.f);
  EXPECT_EQ(own->LoopTimes, 1);
}

// The test keeps its own shared pointer to C, so the state lives on after Clear. Its Performer
// must be reset, as it would otherwise point to a machine that no longer holds the state.
TEST_F(LiteSMTest, ClearForgetsStatesButKeepsParameters) {
  auto own = std::make_shared<LiteState>();
  sm.Add("C", own);
  sm.SetIntParam("lives", 3);
  sm.SetNextState("A");
  sm.Update(0.f);
  sm.Clear();
  EXPECT_EQ(sm.CurState(), nullptr);
  EXPECT_EQ(own->Performer, nullptr) << "a state outliving its machine has no dangling owner";
  EXPECT_EQ(sm.GetIntParam("lives", 0), 3);
  LogCapture log;
  sm.SetNextState("A");
  sm.Update(0.f);
  EXPECT_TRUE(log.Contains("no state is named \"A\""));
}

// First asks for Second from its enter callback, in the middle of Update. The pending name
// therefore has to be cleared before enter runs; clearing it afterwards would lose the new
// request.
TEST_F(LiteSMTest, CallbacksMayRequestTheNextState) {
  LiteSM chain;
  chain.Add("First", [&](LiteState&) { chain.SetNextState("Second"); }, nullptr, nullptr);
  chain.Add("Second", nullptr, nullptr, nullptr);
  chain.SetNextState("First");
  chain.Update(0.f);
  EXPECT_EQ(chain.CurState()->Name, "First");
  EXPECT_EQ(chain.NextState(), "Second") << "a request made on enter waits for the next tick";
  chain.Update(0.f);
  EXPECT_EQ(chain.CurState()->Name, "Second");
}

// The exit callback asks for "None" while "None" is already being carried out. The nested request
// must not run the exit again, or the two would call each other without end.
TEST_F(LiteSMTest, ExitAskingForNoneAgainLeavesOnce) {
  LiteSM m;
  int exits = 0;
  m.Add("Only", nullptr, nullptr, [&](LiteState&) {
    ++exits;
    m.SetNextState("None");
  });
  m.SetNextState("Only");
  m.Update(0.f);
  m.SetNextState("None");
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(m.CurState(), nullptr);
}

// What an exit handler may ask for while a change leaves its state: each
// row runs a change from A to B whose A.exit does one thing.
TEST_F(LiteSMTest, ExitHandlerActingDuringAChange) {
  struct Row {
    const char* what;
    // Receives the machine of the current row, so that one table can serve a new machine each
    // time.
    std::function<void(LiteSM&)> inExit;
    const char* current;  // "" for none
    const char* next;
  };
  const Row rows[] = {
      {"asks for None", [](LiteSM& m) { m.SetNextState("None"); }, "B", "None"},
      {"asks for the state being entered", [](LiteSM& m) { m.SetNextState("B"); }, "B", "None"},
      {"asks for a third state", [](LiteSM& m) { m.SetNextState("C"); }, "B", "None"},
      {"asks for itself", [](LiteSM& m) { m.SetNextState("A"); }, "B", "None"},
      {"clears the machine", [](LiteSM& m) { m.Clear(); }, "", "None"},
  };
  // In the first four rows the change to B has already been decided, so whatever A.exit asks for
  // is dropped. Clear is the exception: B is gone with the other states, and the machine ends up
  // empty.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LiteSM m;
    std::vector<std::string> notes;
    auto noted = [&](const std::string& name) {
      m.Add(
          name, [&](LiteState& s) { notes.push_back(s.Name + ".enter"); }, nullptr,
          [&](LiteState& s) {
            notes.push_back(s.Name + ".exit");
            // Only A's exit acts. If B or C also did so, a wrong follow-up change could hide
            // behind their requests.
            if (s.Name == "A") row.inExit(m);
          });
    };
    noted("A");
    noted("B");
    noted("C");
    m.SetNextState("A");
    m.Update(0.f);
    m.SetNextState("B");
    m.Update(0.f);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "A.exit"), 1) << "the exit runs once";
    EXPECT_EQ(m.CurState() ? m.CurState()->Name : "", row.current);
    EXPECT_EQ(m.NextState(), row.next);
    // One more tick brings out a request that was kept by mistake: a stored "C", for example,
    // would show up as the current state only now.
    m.Update(0.f);
    EXPECT_EQ(m.CurState() ? m.CurState()->Name : "", row.current) << "nothing changes on the tick after";
  }
}

// Each type has its own table, and each setter returns the value it stored. The getters take a
// fallback for missing names, except those for vectors and objects, which give zero and null.
TEST_F(LiteSMTest, ParameterTablesStoreAndFallBack) {
  EXPECT_EQ(sm.SetIntParam("i", 7), 7);
  EXPECT_FLOAT_EQ(sm.SetFloatParam("f", 1.5f), 1.5f);
  // 1 << 40 does not fit in 32 bits, so a table that narrowed the value would be caught here.
  EXPECT_EQ(sm.SetLongParam("l", 1LL << 40), 1LL << 40);
  EXPECT_TRUE(sm.SetBoolParam("b", true));
  EXPECT_EQ(sm.SetStringParam("s", "text"), "text");
  EXPECT_EQ(sm.SetVec3Param("v", {1, 2, 3}), engine::Vector3(1, 2, 3));
  engine::GameObject* go = engine::GameObject::Create("Target");
  EXPECT_EQ(sm.SetGameObjParam("g", go), go);

  EXPECT_EQ(sm.GetIntParam("i", 0), 7);
  EXPECT_FLOAT_EQ(sm.GetFloatParam("f", 0.f), 1.5f);
  EXPECT_EQ(sm.GetLongParam("l", 0), 1LL << 40);
  EXPECT_TRUE(sm.GetBoolParam("b", false));
  EXPECT_EQ(sm.GetStringParam("s", ""), "text");
  EXPECT_EQ(sm.GetVec3Param("v"), engine::Vector3(1, 2, 3));
  EXPECT_EQ(sm.GetGameObjParam("g"), go);

  // Replacing, and the defaults of missing names; a name in one table is
  // not in another.
  sm.SetIntParam("i", 8);
  EXPECT_EQ(sm.GetIntParam("i", 0), 8);
  EXPECT_EQ(sm.GetIntParam("f", -1), -1);
  EXPECT_FLOAT_EQ(sm.GetFloatParam("none", 2.5f), 2.5f);
  EXPECT_EQ(sm.GetLongParam("none", -5), -5);
  EXPECT_FALSE(sm.GetBoolParam("none", false));
  EXPECT_EQ(sm.GetStringParam("none", "dflt"), "dflt");
  EXPECT_EQ(sm.GetVec3Param("none"), engine::Vector3(0, 0, 0));
  EXPECT_EQ(sm.GetGameObjParam("none"), nullptr);

  // The table must not hand out a pointer to a destroyed object. The name is still registered, but
  // reading it gives null, so callers have to expect null even for a parameter they have set.
  engine::DestroyImmediate(go);
  EXPECT_EQ(sm.GetGameObjParam("g"), nullptr) << "a destroyed object reads as empty";
}

}  // namespace lite_sm_test
