// The toolkit from real Lua: scene variables, random clones, schedules (the
// same Lua function unschedules) and the named-state machine.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/ScheduleManager.h"
#include "toolkit/lua/ToolkitBindings.h"

namespace toolkit_lua_test {

using engine::testing::LogCapture;

// Fixture for tests whose checks are made in two languages: a script does the work and leaves its
// results in Lua globals, since its locals end with the chunk, and C++ then reads them with
// Global. One Lua state lasts for the whole test, so a later Run can use functions and objects
// that an earlier one stored in globals.
class ToolkitLuaTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterToolkitTypes();
    RegisterToolkitBindings();
    lua = std::make_unique<engine::lua::State>();
  }
  // The Lua state goes first, so that whatever its values still refer to is released while the
  // world exists.
  void TearDown() override {
    lua.reset();
    WorldTest::TearDown();
  }
  // The ASSERT returns only from Run, not from the test, so after a script error the checks that
  // follow still run and may fail as well.
  void Run(const std::string& code) {
    auto r = lua->DoString(code, "test");
    ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  }
  // A failed read is a non-fatal failure and yields T{}, so the remaining checks still report.
  template <typename T>
  T Global(const std::string& name) {
    auto r = lua->Get<T>(name);
    EXPECT_TRUE(r.ok()) << name << ": " << r.error().message;
    return r.ok() ? r.value() : T{};
  }
  std::unique_ptr<engine::lua::State> lua;
};

TEST_F(ToolkitLuaTest, SceneVariablesByKey) {
  LogCapture log;
  Run(R"lua(
    local go = host.engine.GameObject.Create("Level")
    local vars = go:AddComponent("SceneVariables")
    vars.SceneVariablesList = {{Key = "speed", Value = "2.5"}, {Remark = "a note", Key = "name", Value = "boat"}}
    Speed = vars:GetValueFloatByKey("speed")
    Name = vars:GetValueStringByKey("name")
    Missing = vars:GetValueStringByKey("nope")
    MissingNumber = vars:GetValueFloatByKey("nope")
    Count = #vars.SceneVariablesList
    local ok, err = pcall(function() return vars:GetValueFloatByKey("name") end)
    Failed = not ok
    Message = tostring(err)
  )lua");
  EXPECT_FLOAT_EQ(Global<float>("Speed"), 2.5f);
  EXPECT_EQ(Global<std::string>("Name"), "boat");
  // A missing key raises no error: it answers "-1" as a string and -1 as a number, the same as a
  // stored -1 would.
  EXPECT_EQ(Global<std::string>("Missing"), "-1");
  EXPECT_FLOAT_EQ(Global<float>("MissingNumber"), -1.f);
  EXPECT_EQ(Global<int>("Count"), 2);
  // The key "name" exists but holds "boat", so reading it as a number raises a Lua error, which
  // the script catches with pcall.
  EXPECT_TRUE(Global<bool>("Failed"));
  EXPECT_NE(Global<std::string>("Message").find("is not a number"), std::string::npos);
}

TEST_F(ToolkitLuaTest, RandomInstanceMakesCopies) {
  LogCapture log;
  Run(R"lua(
    Sky = host.engine.GameObject.Create("Sky")
    local star = host.engine.GameObject.Create("Star", Sky)
    local ri = Sky:AddComponent("RandomInstance")
    ri.Templet = host.engine.GameObject.Create("Stranger")
    Refused = IsNull(ri.Templet)
    ri.Templet = star
    ri.RandomTime = 0.5
    ri.Num = 2
    ri.PosQuater = 1
    ri.RandomPos1 = {x = 4, y = 0, z = 0}
    RI = ri
  )lua");
  // "Stranger" is not a child of Sky, so the assignment is logged and the property stays null;
  // "Star", created under Sky, is accepted afterwards.
  EXPECT_TRUE(Global<bool>("Refused"));
  EXPECT_TRUE(log.Contains("templet必须是当前GameObject的子节点"));
  // 20 steps of 0.25 s make 5 s, far more than two waits of 0.5 s, so a count of 2 shows that Num
  // ends the copying.
  Step(20, 0.25f);
  Run("Made = RI.timeNow; LastX = RI.lastPos.x; Children = Sky.transform.childCount");
  EXPECT_EQ(Global<int>("Made"), 2);
  // The template itself plus its two copies.
  EXPECT_EQ(Global<int>("Children"), 3);
  const float lastX = Global<float>("LastX");
  // A RandomPos1.x of 4 is the full width of the range, so positions lie between -2 and 2.
  EXPECT_LE(std::fabs(lastX), 2.f);
  EXPECT_EQ(lastX, std::trunc(lastX)) << "a multiple of the step";
}

TEST_F(ToolkitLuaTest, ScheduleAndUnScheduleTheSameFunction) {
  // Tick is a named global because the later UnSchedule has to pass the very same function value;
  // the anonymous one could not be cancelled this way.
  Run(R"lua(
    Ticks = 0
    Once = 0
    function Tick() Ticks = Ticks + 1 end
    host.ScheduleManager.Schedule(Tick, 0.5, true, 0.5)
    host.ScheduleManager.Schedule(function() Once = Once + 1 end, 0.25)
    Name = host.ScheduleManager.inst.gameObject.name
  )lua");
  EXPECT_EQ(Global<std::string>("Name"), "[Schedule]");
  Step(5, 0.25f);  // 1.25 s: runs at 0.5 and 1.0
  EXPECT_EQ(Global<int>("Ticks"), 2);
  // Scheduled with a delay alone, the function runs once and does not repeat.
  EXPECT_EQ(Global<int>("Once"), 1);
  Run("host.ScheduleManager.UnSchedule(Tick)");
  // Another 2 s, enough for four more ticks had the schedule survived.
  Step(8, 0.25f);
  EXPECT_EQ(Global<int>("Ticks"), 2);
  // Both entries are gone: the cancelled one and the one that had finished.
  EXPECT_TRUE(ScheduleManager::inst()->schedules.empty());
}

TEST_F(ToolkitLuaTest, StateMachineFromLua) {
  LogCapture log;
  Run(R"lua(
    local notes = {}
    local function note(s) table.insert(notes, s) end
    local sm = host.TAMSEL.LiteSM.New()
    sm:Add("Idle", function(s) note("enter " .. s.Name) end,
                   function(s) note("update " .. s.LoopTimes) end,
                   function(s) note("exit " .. s.Name) end)
    local run = host.TAMSEL.LiteState.New()
    run.OnEnter = function(s) note("enter " .. s.Name .. " from " .. s.LastState) end
    HasEnter, HasExit = run.OnEnter, run.OnExit
    sm:Add("Run", run)
    Duplicate = sm:Add("Run", host.TAMSEL.LiteState.New())
    sm:SetIntParam("lives", 3)
    sm:SetVec3Param("home", {x = 1, y = 2, z = 3})
    sm.NextState = "Idle"
    sm:Update(0.25)
    sm:Update(0.25)
    IdleTime = sm.CurState.TickTime
    sm.NextState = "Run"
    sm:Update(0.25)
    sm.StateLocked = true
    sm.NextState = "None"
    Locked = sm.CurState.Name
    sm.StateLocked = false
    sm.NextState = "Nowhere"
    sm:Update(0.25)
    Current = sm.CurState.Name
    Lives = run.Performer:GetIntParam("lives", 0)
    HomeY = sm:GetVec3Param("home").y
    Fallback = sm:GetStringParam("missing", "dflt")
    Notes = table.concat(notes, ",")
  )lua");
  // A switch takes a whole Update: the first only enters Idle, the second runs its update with
  // LoopTimes 1, and the third exits Idle before entering Run.
  EXPECT_EQ(Global<std::string>("Notes"), "enter Idle,update 1,exit Idle,enter Run from Idle");
  EXPECT_TRUE(Global<bool>("HasEnter"));
  // OnExit was never set, so the global is nil, which has to read as false without an error.
  EXPECT_FALSE(Global<bool>("HasExit"));
  // Compared inside Lua, because a bool read from C++ cannot tell nil from false.
  EXPECT_TRUE(lua->Eval<bool>("return Duplicate == nil").value_or(false));
  // Two updates of 0.25 s have passed, but the one that entered Idle does not count towards its
  // time.
  EXPECT_FLOAT_EQ(Global<float>("IdleTime"), 0.25f);
  EXPECT_EQ(Global<std::string>("Locked"), "Run");
  EXPECT_EQ(Global<std::string>("Current"), "Run");
  EXPECT_TRUE(log.Contains("LiteSM: no state is named \"Nowhere\"; the request is ignored"));
  // Set on the machine and read through the state's Performer, so both see the same parameters.
  EXPECT_EQ(Global<int>("Lives"), 3);
  EXPECT_FLOAT_EQ(Global<float>("HomeY"), 2.f);
  EXPECT_EQ(Global<std::string>("Fallback"), "dflt");
}

}  // namespace toolkit_lua_test
