// Lua-bound components: the class a script returns bound to its object, the
// named values handed to it, the forwarded life, focus, background and
// contact events, SetScript, script failures, destroyed objects seen from
// Lua, and components whose environment was closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Lua.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"
#include "shell/lua/Injection.h"
#include "shell/lua/LuaBehaviour.h"
#include "shell/lua/LuaBehaviourMain.h"
#include "shell/lua/LuaBehaviourMessage.h"
#include "shell/lua/LuaExtensions.h"
#include "shell/lua/LuaHostBindings.h"
#include "shell/lua/LuaScriptSource.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"

namespace lua_behaviour_test {

using engine::GameObject;
using engine::LogType;
using engine::testing::LogCapture;

// Prefab text that SetUp stores as LuaEnvStarter.prefab: one object with one component. The
// component is named by a string, so a rename of that type has to be repeated here.
constexpr const char* kStarter = R"({"objects": [{"name": "LuaEnvStarter", "components": [{"type": "QualaEnvStarter"}]}]})";

// Globals every script of these tests writes to.
constexpr const char* kCommonMain = R"lua(
Events = {}
Results = {}
function Note(what) table.insert(Events, what) end
)lua";
// The smallest module with a Start to call. Its Start is empty, so the entries in Events come from
// the scripts under test and not from the game's own start.
constexpr const char* kGameMain = "GameMain = {}\nfunction GameMain.Start() end\nreturn GameMain\n";

// A class that notes every handler it gets.
constexpr const char* kBall = R"lua(
local Ball = {}
Ball.__index = Ball
function Ball.New() return setmetatable({kind = 'ball'}, Ball) end
Speed = 3  -- stays in the script's own table
local function note(self, what)
  assert(self.this == this, 'the instance carries the component')
  Note(what)
end
function Ball:Awake() note(self, 'Awake') end
function Ball:Start() note(self, 'Start') end
function Ball:OnEnable() note(self, 'OnEnable') end
function Ball:OnDisable() note(self, 'OnDisable') end
function Ball:OnApplicationFocus(focused) note(self, 'Focus:' .. tostring(focused)) end
function Ball:ApplicationDidEnterBackground() note(self, 'Background') end
function Ball:ApplicationWillEnterForeground() note(self, 'Foreground') end
function Ball:Bounce() note(self, 'Bounce') end
function Ball:Delete() note(self, 'Delete') end
function Ball:OnDestroy() note(self, 'OnDestroy') end
return Ball
)lua";

// Adds errors and exceptions together, so an expected count of 0 or 1 does not depend on which of
// the two types a script failure is logged as. Warnings and plain messages stay out of the sum.
int ErrorLines(const LogCapture& log) { return log.Count(LogType::Error) + log.Count(LogType::Exception); }

// Fixture that runs a world with Lua environments whose script lookups end in memory. The
// LuaScriptSource hooks read the maps below, so a test decides what a path yields by filling a
// map; scripts named by a prefab are written as resources instead, through Script and Spawn.
class LuaBehaviourTest : public engine::testing::WorldTest {
 protected:
  // The base fixture goes first, then the Lua types, because the prefabs the tests instantiate
  // name components by type. The resources written here are the ones every test may rely on; a
  // test adds its own before it spawns.
  void SetUp() override {
    WorldTest::SetUp();
    RegisterLuaHostTypes();
    WriteResource("LuaEnvStarter.prefab", kStarter);
    WriteResource("LuaScripts/CommonMain.lua.txt", kCommonMain);
    WriteResource("LuaScripts/GameMain.lua.txt", kGameMain);
    WriteResource("Scripts/Ball.lua.txt", kBall);
    // Builds a lookup over one map. The map is captured by reference, so scripts added by a test
    // after SetUp are found, and the map has to live as long as the hook that uses it. An unknown
    // path gives null, which is how the missing-script case is produced.
    auto serve = [](std::map<std::string, std::string>& pack) {
      return [&pack](const std::string& path) -> std::shared_ptr<engine::TextAsset> {
        auto it = pack.find(path);
        if (it == pack.end()) return nullptr;
        auto asset = std::make_shared<engine::TextAsset>(it->second);
        // Names the asset after the last path segment: "Scripts/Ball.lua" becomes "Ball.lua".
        // Without a slash rfind gives npos, npos + 1 wraps to 0, and the whole path is the name.
        asset->set_name(path.substr(path.rfind('/') + 1));
        return asset;
      };
    };
    // The two kinds of component get separate maps, so a script registered for one kind cannot be
    // found by accident through the other.
    LuaScriptSource::loadByRelativePath = serve(gameScripts);
    LuaScriptSource::loadMainAppResource = serve(mainScripts);
    // Looks up the full path as key, such as "Assets/Game/other/LuaScripts/CommonMain.lua.txt",
    // and ignores the second argument. A miss gives null. Unlike the assets from serve, these
    // carry no name.
    LuaScriptSource::load = [this](const std::string& path, bool) -> std::shared_ptr<engine::TextAsset> {
      auto it = packFiles.find(path);
      return it == packFiles.end() ? nullptr : std::make_shared<engine::TextAsset>(it->second);
    };
    // Reads the member at each call instead of fixing its value now, so a test can switch folders
    // by assigning gameFolder before it restarts the game.
    LuaScriptSource::gameFolder = [this] { return gameFolder; };
  }
  // The hooks hold references to this fixture, and in one test to a local variable that is already
  // gone by now. They are therefore cleared before the base class takes the world down.
  void TearDown() override {
    LuaScriptSource::Clear();
    WorldTest::TearDown();
  }

  // An object template with a Lua-bound component; `extra` is more JSON for
  // the component, `children` more objects under the root.
  GameObject* Spawn(const std::string& script, const std::string& extra = "", const std::string& children = "",
                    const std::string& type = "LuaBehaviour") {
    // Pastes the pieces into one JSON text. The extra part lands directly behind the luaScript
    // value, so it must begin with a comma, as in ', "injections": [...]'. The children part lands
    // inside an array and needs commas only between its objects.
    WriteResource("Prefabs/Spawned.prefab", R"({"objects": [{"name": "Ball", "components": [{"type": ")" + type +
                                                R"(", "luaScript": {"$asset": ")" + script + "\"}" + extra +
                                                "}], \"children\": [" + children + "]}]}");
    // Every call writes to the same prefab path, and tests also rewrite scripts under a name
    // already used. Whatever Resources still holds from an earlier load has to be dropped, or a
    // second Spawn could get the first one's content.
    engine::Resources::Reset();
    auto prefab = engine::Resources::Load<engine::ObjectTemplate>("Prefabs/Spawned");
    // A prefab that does not load gives null, not a failed check here, so callers assert on the
    // result before they use it.
    if (!prefab) return nullptr;
    return engine::Instantiate(*prefab);
  }
  // A script of its own, as a built-in resource.
  std::string Script(const std::string& name, const std::string& text) {
    // The file is stored with an added ".txt" while the returned path stops at ".lua": "Plain" is
    // written to Scripts/Plain.lua.txt and referred to as Scripts/Plain.lua. Using a name twice
    // overwrites the earlier text.
    WriteResource("Scripts/" + name + ".lua.txt", text);
    return "Scripts/" + name + ".lua";
  }
  // Reads the list from the current sub-game environment. It goes through
  // QualaManager::Instance(), so a test that checks that no manager exists must not call it before
  // that check. A read that fails also gives an empty list.
  static std::vector<std::string> Events() {
    return QualaManager::Instance()->GetLuaEnv()->state().Eval<std::vector<std::string>>("return Events").value_or({});
  }
  // Same read for an environment the caller picks, needed for the main application's environment
  // and for one that is about to be replaced.
  static std::vector<std::string> EventsOf(engine::lua::State& state) {
    return state.Eval<std::vector<std::string>>("return Events").value_or({});
  }
  // Asks the manager again on every call, so after a restart this is the new environment's state.
  // A reference kept from before the restart belongs to the old one.
  static engine::lua::State& GameState() { return QualaManager::Instance()->GetLuaEnv()->state(); }

  // Script texts by path, one map for each hook set in SetUp: gameScripts behind
  // loadByRelativePath, mainScripts behind loadMainAppResource, packFiles behind load.
  std::map<std::string, std::string> gameScripts, mainScripts, packFiles;
  std::string gameFolder = "colorbook";
};

using Names = std::vector<std::string>;

// ---- the bound class and its life events ------------------------------------

TEST_F(LuaBehaviourTest, TheReturnedClassIsBoundAndGetsTheComponentsLifeEvents) {
  GameObject* ball = Spawn("Scripts/Ball.lua");
  ASSERT_NE(ball, nullptr);
  auto* behaviour = ball->GetComponent<LuaBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  EXPECT_EQ(behaviour->luaEnv, QualaManager::Instance()->GetLuaEnv());
  // Awake and OnEnable have already run when Instantiate returns. Start is still absent because it
  // waits for the first frame.
  EXPECT_EQ(Events(), (Names{"Awake", "OnEnable"}));

  // The instance, the component in `this`, and the script's own table.
  ASSERT_TRUE(behaviour->GetTable().has_value());
  EXPECT_EQ(behaviour->GetTable()->Get<std::string>("kind").value_or(""), "ball");
  // Speed is assigned without "local" in the script, yet it must land in the script's own table.
  // The next check makes sure that the shared globals did not get it.
  EXPECT_EQ(behaviour->scriptEnv.Get<int>("Speed").value_or(0), 3);
  EXPECT_FALSE(GameState().Get<int>("Speed").ok());
  // A plain Lua table has to count as not null for host.IsNull, so the expression falls through to
  // 'ok'.
  EXPECT_EQ(GameState().Eval<std::string>("return host.IsNull(Results) and '' or 'ok'").value_or(""), "ok");

  // Two frames, although Start may appear once only in the final list; the second frame would
  // expose a repeated call. Switching the object off and on afterwards must add OnDisable and
  // OnEnable but no further Start.
  Step(2);
  ball->SetActive(false);
  ball->SetActive(true);
  engine::Application::SetFocused(false);
  ball->SendMessage("ApplicationDidEnterBackground");
  ball->SendMessage("ApplicationWillEnterForeground");
  // AnimationCallback takes the name of a script function as its argument and calls it on the
  // instance: "Bounce" leaves an entry. The unknown name that follows must leave none.
  ball->SendMessage("AnimationCallback", std::string("Bounce"));
  ball->SendMessage("AnimationCallback", std::string("NoSuchFunction"));
  // Destroying an active object adds OnDisable, Delete and OnDestroy, in that order. The list is
  // read after one more frame so that the destruction has run to its end.
  engine::Destroy(ball);
  Step(1);
  EXPECT_EQ(Events(), (Names{"Awake", "OnEnable", "Start", "OnDisable", "OnEnable", "Focus:false", "Background",
                             "Foreground", "Bounce", "OnDisable", "Delete", "OnDestroy"}));
}

TEST_F(LuaBehaviourTest, AScriptThatReturnsNothingRunsForItsSideEffectsOnly) {
  LogCapture log;
  GameObject* go = Spawn(Script("Plain", "Note('ran')"));
  auto* behaviour = go->GetComponent<LuaBehaviour>();
  // Without a returned class there is no instance, so GetTable is empty. The later events then
  // have nothing to call, and that must pass without an error.
  EXPECT_FALSE(behaviour->GetTable().has_value());
  Step(1);
  engine::Destroy(go);
  Step(1);
  // Exactly one entry shows that the text ran once, at creation, and was not run again by the
  // first frame or by the destruction.
  EXPECT_EQ(Events(), Names{"ran"});
  EXPECT_EQ(ErrorLines(log), 0);
}

TEST_F(LuaBehaviourTest, AComponentWithoutAScriptDoesNothing) {
  LogCapture log;
  GameObject* go = GameObject::Create("Empty");
  auto* behaviour = go->AddComponent<LuaBehaviour>();
  Step(1);
  go->SetActive(false);
  go->SetActive(true);
  engine::Application::SetFocused(false);
  go->SendMessage("ApplicationDidEnterBackground");
  go->SendMessage("AnimationCallback", std::string("Bounce"));
  // The environment pointer stays null through the life, focus and message events, so each of
  // those handlers has to cope with a component that was never started.
  EXPECT_EQ(behaviour->luaEnv, nullptr);
  engine::Destroy(go);
  Step(1);
  EXPECT_EQ(engine::FindObjectOfType<QualaManager>(), nullptr);  // nothing even asked for an environment
  EXPECT_EQ(ErrorLines(log), 0);
}

// ---- named values -------------------------------------------------------------

TEST_F(LuaBehaviourTest, InjectionsOfEveryKindReachTheScriptAndTheInstance) {
  WriteResource("Atlas/ui.txt", "atlas");
  // Begins with a comma because Spawn appends it to the luaScript value. There is one entry for
  // each value type from 0 to 8. The name "speed" is also in the shared list below, with 9 instead
  // of 1.5, to show which list wins.
  const std::string injections = R"(,
    "sceneInjections": {"$ref": "Ball/Shared:SceneInjections"},
    "injections": [
      {"name": "speed", "valueType": 0, "floatValue": 1.5},
      {"name": "count", "valueType": 1, "intValue": 7},
      {"name": "label", "valueType": 2, "strValue": "hello", "remark": "shown in the corner"},
      {"name": "offset", "valueType": 3, "vec2Value": [1, 2]},
      {"name": "spot", "valueType": 4, "vec3Value": [3, 4, 5]},
      {"name": "atlas", "valueType": 5, "atlasValue": {"$asset": "Atlas/ui"}},
      {"name": "curve", "valueType": 6, "aniCurve": {"keys": [{"time": 0, "value": 0}, {"time": 1, "value": 2}]}},
      {"name": "target", "valueType": 7, "objValue": {"$ref": "Ball/Target"}},
      {"name": "targets", "valueType": 8, "listObjValue": [{"$ref": "Ball/Target"}, {"$ref": "Ball/Shared"}],
       "listStrValue": ["a", "b"]}
    ])";
  const std::string children = R"({"name": "Target"},
    {"name": "Shared", "components": [{"type": "SceneInjections", "variables": [
      {"name": "speed", "valueType": 0, "floatValue": 9},
      {"name": "extra", "valueType": 2, "strValue": "shared"}]}]})";
  // Awake copies self.speed into Results, which works only if the named values are on the instance
  // before Awake is called.
  const std::string script = Script("Probe", R"lua(
local Probe = {}
function Probe.New() return setmetatable({}, {__index = Probe}) end
function Probe.Awake(self) Results.instanceSpeed = self.speed.floatValue end
function Probe.Delete(self) end
return Probe
)lua");
  GameObject* go = Spawn(script, injections, children);
  ASSERT_NE(go, nullptr);
  auto* behaviour = go->GetComponent<LuaBehaviour>();
  ASSERT_TRUE(behaviour->GetTable().has_value());

  // Each name is read in the script's environment, then on the instance.
  struct Probe {
    const char* expression;
    const char* expected;
  };
  // "$" stands for the place the names are read from.
  const Probe probes[] = {
      {"$speed.floatValue", "9.0"},  // the shared list comes later and wins
      {"$speed.valueType == host.ValueType.FloatValue", "true"},
      {"$count.intValue", "7"},
      {"$count.valueType == host.ValueType.IntValue", "true"},
      {"$label.strValue .. '/' .. $label.remark", "hello/shown in the corner"},
      {"$offset.vec2Value.x + $offset.vec2Value.y", "3.0"},
      {"$spot.vec3Value.z", "5.0"},
      {"$atlas.atlasValue.text", "atlas"},
      {"$curve.aniCurve:Evaluate(0.5) .. '/' .. $curve.aniCurve.length", "1.0/2"},
      {"$target.objValue.name", "Target"},
      {"#$targets.listObjValue .. $targets.listObjValue[2].name", "2Shared"},
      {"table.concat($targets.listStrValue, ',')", "a,b"},
      {"$targets.valueType == host.ValueType.ListObjectValue", "true"},
      {"$extra.strValue", "shared"},
      {"$this.gameObject.name", "Ball(Clone)"},
  };
  // Puts the root in place of each "$". With "self.", "$offset.vec2Value.x" becomes
  // "self.offset.vec2Value.x"; with an empty root the sign just disappears. The search resumes
  // behind the inserted text, at + root.size(), so a replacement is not scanned again.
  auto from = [](std::string expression, const std::string& root) {
    for (std::size_t at = expression.find('$'); at != std::string::npos; at = expression.find('$', at + root.size()))
      expression.replace(at, 1, root);
    return expression;
  };
  engine::lua::State& state = GameState();
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.expression);
    // Passing scriptEnv as the environment is what lets bare names such as speed or this resolve.
    // tostring makes all results comparable as text, and a failed evaluation shows up as
    // "(failed)", which no row expects.
    EXPECT_EQ(state.Eval<std::string>("return tostring(" + from(p.expression, "") + ")", "probe", &behaviour->scriptEnv)
                  .value_or("(failed)"),
              p.expected);
    // Runs the same expression on the instance, which it reaches through this:GetTable(). Both
    // places must give the same answer for every row.
    EXPECT_EQ(state
                  .Eval<std::string>("local self = this:GetTable()\nreturn tostring(" + from(p.expression, "self.") + ")",
                                     "probe", &behaviour->scriptEnv)
                  .value_or("(failed)"),
              p.expected);
  }
  // Awake already saw 9, the shared value, so the lists were merged before the call and not after
  // it.
  EXPECT_FLOAT_EQ(state.Get<float>("Results.instanceSpeed").value_or(0.f), 9.f);
  // The component's own list stays as the content set it.
  ASSERT_EQ(behaviour->injections.size(), 9u);
  // The shared 9 wins in Lua by being set later; it must not be written back into the component's
  // own record, which keeps 1.5. The size check before it likewise shows that the shared "extra"
  // did not become a tenth entry.
  EXPECT_FLOAT_EQ(behaviour->injections[0].floatValue, 1.5f);
}

// The records are the components' own: what one script writes into a shared
// record, the other script sharing the list reads, and the component keeps.
TEST_F(LuaBehaviourTest, InjectionRecordsAreSharedNotCopied) {
  const std::string plain = Script("Plain", "Note('ran')");
  const std::string shared = R"(, "sceneInjections": {"$ref": "Ball/Shared:SceneInjections"},
    "injections": [{"name": "count", "valueType": 1, "intValue": 7}])";
  // Reader is a second Lua component that refers to the same SceneInjections as the root, so the
  // two scripts have separate environments but one list in common.
  const std::string children = R"({"name": "Shared", "components": [{"type": "SceneInjections", "variables": [
      {"name": "extra", "valueType": 2, "strValue": "shared"}]}]},
    {"name": "Reader", "components": [{"type": "LuaBehaviour", "luaScript": {"$asset": ")" + plain + R"("},
      "sceneInjections": {"$ref": "Ball/Shared:SceneInjections"}}]})";
  GameObject* go = Spawn(plain, shared, children);
  ASSERT_NE(go, nullptr);
  auto* writer = go->GetComponent<LuaBehaviour>();
  auto* reader = go->transform()->Find("Reader")->gameObject()->GetComponent<LuaBehaviour>();
  auto* list = go->transform()->Find("Shared")->gameObject()->GetComponent<SceneInjections>();
  ASSERT_TRUE(writer && reader && list);
  engine::lua::State& state = GameState();
  // The write goes through the writer's environment, where extra comes from the shared list and
  // count from the component's own. The checks then look from three sides: the reader's script,
  // the shared list, and the writer's own record, where 7 + 1 gives 8.
  ASSERT_TRUE(state.DoString("extra.strValue = 'written'; count.intValue = count.intValue + 1", "write", &writer->scriptEnv).ok());
  EXPECT_EQ(state.Eval<std::string>("return extra.strValue", "read", &reader->scriptEnv).value_or(""), "written");
  EXPECT_EQ(list->variables[0].strValue, "written");
  EXPECT_EQ(writer->injections[0].intValue, 8);
  // Once the list's object is gone the script gets an error, not a stale record.
  engine::DestroyImmediate(list->gameObject());
  auto r = state.DoString("return extra.strValue", "late", &reader->scriptEnv);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("destroyed"), std::string::npos) << r.error().message;
}

// ---- SetScript ------------------------------------------------------------------

TEST_F(LuaBehaviourTest, SetScriptStartsAScriptOnceAndRunsAwakeAndStartAtOnce) {
  gameScripts["Scripts/Ball.lua"] = kBall;
  GameObject* go = GameObject::Create("Late");
  auto* behaviour = go->AddComponent<LuaBehaviour>();
  // Lets the first frame pass while the component has no script, so any Start that comes later
  // must be the work of SetScript.
  Step(1);

  LogCapture log;
  // A path that finds nothing logs one line and leaves the component unstarted. That is why the
  // call with the right path below can still succeed.
  behaviour->SetScript("Scripts/Missing.lua");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message, "your script path is error!please check filepath : Scripts/Missing.lua");
  EXPECT_EQ(behaviour->luaEnv, nullptr);  // still unstarted: another path may follow

  behaviour->SetScript("Scripts/Ball.lua");
  EXPECT_TRUE(behaviour->isManualSetScript);
  // SetScript itself runs both handlers, with no frame in between. OnEnable is missing because the
  // component was enabled before it had a script.
  EXPECT_EQ(Events(), (Names{"Awake", "Start"}));
  Step(2);
  EXPECT_EQ(Events(), (Names{"Awake", "Start"}));  // no second Start on a first frame

  auto instance = behaviour->GetTable();
  log.Clear();
  gameScripts["Scripts/Other.lua"] = "return {}";
  // Once a script runs, a second call is refused whether or not its path exists. Each of the two
  // calls logs the same message, and the missing file adds no line of its own, so the total stays
  // at 2.
  behaviour->SetScript("Scripts/Other.lua");
  behaviour->SetScript("Scripts/Missing.lua");
  EXPECT_EQ(log.Count("the script was setup!Don't set again"), 2);
  EXPECT_EQ(ErrorLines(log), 2);
  EXPECT_EQ(behaviour->luaScript, nullptr);  // only the script field follows the calls
  // The instance is still the first one: the script of Other.lua returns an empty table, which
  // would have no kind.
  EXPECT_EQ(behaviour->GetTable()->Get<std::string>("kind"), instance->Get<std::string>("kind"));
}

TEST_F(LuaBehaviourTest, SetScriptIsReachableFromLua) {
  gameScripts["Scripts/Ball.lua"] = kBall;
  GameObject* go = GameObject::Create("FromLua");
  go->AddComponent<LuaBehaviour>();
  QualaManager::Instance();
  // A failing assert raises in Lua and makes the DoString result not ok, so the single check in
  // C++ covers every step of the script.
  EXPECT_TRUE(GameState().DoString("local b = host.engine.GameObject.Find('FromLua'):GetComponent('LuaBehaviour')\n"
                                   "b:SetScript('Scripts/Ball.lua')\n"
                                   "assert(b:GetTable().kind == 'ball')\n"
                                   "assert(b.isManualSetScript)")
                  .ok());
  EXPECT_EQ(Events(), (Names{"Awake", "Start"}));
}

// ---- the two environments -------------------------------------------------------

TEST_F(LuaBehaviourTest, EachKindRunsInItsOwnEnvironment) {
  // The script calls Note as it loads and returns an instance with Delete alone, so "main" is the
  // one entry it can leave. Its text is registered in mainScripts only.
  mainScripts["Scripts/Menu.lua"] = "Note('main')\nreturn {New = function() return {Delete = function() end} end}";
  QualaManager* game = QualaManager::Instance();  // a sub-game is running
  GameObject* inGame = Spawn("Scripts/Ball.lua");
  GameObject* inMain = GameObject::Create("Menu");
  auto* menu = inMain->AddComponent<LuaBehaviourMain>();
  menu->SetScript("Scripts/Menu.lua");

  EXPECT_EQ(inGame->GetComponent<LuaBehaviour>()->luaEnv, game->GetLuaEnv());
  ASSERT_NE(QualaManagerMain::Instance(), nullptr);
  EXPECT_EQ(menu->luaEnv, QualaManagerMain::Instance()->GetLuaEnv());
  EXPECT_NE(menu->luaEnv, game->GetLuaEnv());
  // Each environment has its own Events table: "main" shows up here and must not show up among the
  // ball's events checked next.
  EXPECT_EQ(EventsOf(QualaManagerMain::Instance()->GetLuaEnv()->state()), Names{"main"});
  EXPECT_EQ(Events(), (Names{"Awake", "OnEnable"}));
}

TEST_F(LuaBehaviourTest, ANotReadySubGamePackIsReportedAndTheStartGoesOn) {
  bool ready = false;
  // The hook captures the local by reference, so setting ready to true further down changes its
  // answer without installing it again.
  LuaScriptSource::subGamePackReady = [&] { return ready; };
  LuaScriptSource::packsOnly = [] { return true; };
  LogCapture log;
  Spawn("Scripts/Ball.lua");
  EXPECT_EQ(log.Count("Error script started, as subapp's AssetBundle manager is not ready : Ball(Clone)"), 1);
  // The report does not stop the start: the script still gets its first two events. This is read
  // before the second Spawn, which would add two more.
  EXPECT_EQ(Events(), (Names{"Awake", "OnEnable"}));
  ready = true;
  log.Clear();
  Spawn("Scripts/Ball.lua");
  EXPECT_EQ(ErrorLines(log), 0);
}

// ---- contact events -------------------------------------------------------------

struct ContactCase {
  const char* handler;    // the only contact handler the instance has
  const char* sibling;    // another event of the same forwarder: calls nothing
  const char* forwarder;  // the forwarder's type name
  // Builds the argument a message carries for this event. It is a plain function pointer, so the
  // lambdas in the table must not capture anything; the collider is handed in when the test runs.
  std::any (*argument)(engine::Collider* wall);
  const char* seen;  // what the handler notes
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ContactCase. A failing case is then shown by its handler name instead of raw bytes.
void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.handler; }

// One contact and a relative velocity with y = 2, which the handler turns into "Wall:1:2.0".
// Changing either value means changing the expected text in the table.
CollisionInfo Collision3D(engine::Collider* wall) {
  return CollisionInfo{wall->gameObject(), wall, engine::Vector3(1, 2, 3), {{engine::Vector3(0, 0, 0), engine::Vector3(0, 1, 0)}}};
}
// Two contacts, left at their default values, and y = 5, giving "Wall:2:5.0". The different count
// keeps a mix-up of the 2D and 3D types visible.
Collision2DInfo Collision2D(engine::Collider* wall) {
  return Collision2DInfo{wall->gameObject(), wall, engine::Vector2(4, 5), {{}, {}}};
}

// std::any matches the exact type only, so the 2D trigger rows cast to engine::Component* while
// the 3D ones pass engine::Collider*; without the cast the argument would count as another type.
// Collision stay events have forwarders of their own, whereas OnTriggerStay shares one with
// OnTriggerEnter.
const ContactCase kContactCases[] = {
    {"OnTriggerEnter2D", "OnTriggerStay2D", "LuaTriggerBehaviour2D",
     [](engine::Collider* w) { return std::any(static_cast<engine::Component*>(w)); }, "Wall"},
    {"OnTriggerExit2D", "OnTriggerEnter2D", "LuaTriggerBehaviour2D",
     [](engine::Collider* w) { return std::any(static_cast<engine::Component*>(w)); }, "Wall"},
    {"OnTriggerEnter", "OnTriggerExit", "LuaTriggerBehaviour", [](engine::Collider* w) { return std::any(w); }, "Wall"},
    {"OnTriggerStay", "OnTriggerEnter", "LuaTriggerBehaviour", [](engine::Collider* w) { return std::any(w); }, "Wall"},
    {"OnCollisionEnter2D", "OnCollisionExit2D", "LuaCollisionBehaviour2D",
     [](engine::Collider* w) { return std::any(Collision2D(w)); }, "Wall:2:5.0"},
    {"OnCollisionEnter", "OnCollisionExit", "LuaCollisionBehaviour",
     [](engine::Collider* w) { return std::any(Collision3D(w)); }, "Wall:1:2.0"},
    {"OnCollisionStay", "OnCollisionEnter", "LuaCollisionStayBehaviour",
     [](engine::Collider* w) { return std::any(Collision3D(w)); }, "Wall:1:2.0"},
    {"OnCollisionStay2D", "OnCollisionEnter2D", "LuaCollisionStayBehaviour2D",
     [](engine::Collider* w) { return std::any(Collision2D(w)); }, "Wall:2:5.0"},
};

class LuaBehaviourContactTest : public LuaBehaviourTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(LuaBehaviourContactTest, OnlyTheMatchingForwarderIsAddedAndItCallsTheHandler) {
  const ContactCase& c = GetParam();
  // The handler name is spliced between two raw strings, so the class has exactly one contact
  // handler, for example "function Toucher:OnTriggerEnter(info)". The body appends count and
  // velocity only where info has contacts, so triggers note just "Wall".
  const std::string script = Script("Toucher", std::string(R"lua(
local Toucher = {}
Toucher.__index = Toucher
function Toucher.New() return setmetatable({}, Toucher) end
function Toucher:Delete() end
function Toucher:)lua") + c.handler + R"lua((info)
  assert(self.this == this)
  local seen = info.gameObject.name
  if info.contacts then seen = seen .. ':' .. #info.contacts .. ':' .. tostring(info.relativeVelocity.y) end
  Note(seen)
end
return Toucher
)lua");
  GameObject* go = Spawn(script);
  ASSERT_NE(go, nullptr);
  GameObject* wall = GameObject::Create("Wall");
  auto* box = wall->AddComponent<engine::BoxCollider>();

  // Asks by the common base type, so a forwarder of any kind would be counted. Exactly one is
  // expected, for the one handler the instance has.
  std::vector<LuaBehaviourMessageBase*> forwarders = go->GetComponents<LuaBehaviourMessageBase>();
  ASSERT_EQ(forwarders.size(), 1u);
  EXPECT_EQ(forwarders[0]->TypeName(), c.forwarder);
  EXPECT_EQ(forwarders[0]->mLuaBehaviour.get(), go->GetComponent<LuaBehaviour>());

  LogCapture log;
  go->SendMessage(c.handler, c.argument(box));
  // The forwarder receives this event too, but the instance has no function for it. That must be
  // silent: no entry in Events and no error line.
  go->SendMessage(c.sibling, c.argument(box));
  EXPECT_EQ(Events(), Names{c.seen});
  EXPECT_EQ(ErrorLines(log), 0);

  // Contact information of another type is reported, not forwarded.
  go->SendMessage(c.handler, std::any(42));
  EXPECT_EQ(log.Count(std::string(c.handler) + " on \"Ball(Clone)\": the contact information is missing or of another type"),
            1);
  // Still the one entry from the valid message, so the handler was not called with the wrong
  // argument.
  EXPECT_EQ(Events().size(), 1u);
}

// The handler names become the test names. GoogleTest requires these to be unique and made of
// letters, digits and underscores, so a second row for the same handler would need another naming
// rule.
INSTANTIATE_TEST_SUITE_P(Contacts, LuaBehaviourContactTest, ::testing::ValuesIn(kContactCases),
                         [](const auto& info) { return std::string(info.param.handler); });

TEST_F(LuaBehaviourTest, ThePhysicsStepSendsItsContactsToTheScript) {
  engine::RegisterPhysicsTypes();
  // Matches the frame length passed to Step below, so physics steps and frames keep the same pace:
  // 100 frames of 0.02 s make 2 s of falling and resting.
  engine::Time::set_fixedDeltaTime(0.02f);
  const std::string script = Script("Faller", R"lua(
local Faller = {}
Faller.__index = Faller
function Faller.New() return setmetatable({}, Faller) end
function Faller:Delete() end
function Faller:OnTriggerEnter(other) Note('through ' .. other.gameObject.name) end
function Faller:OnCollisionEnter(info)
  Note('landed on ' .. info.gameObject.name .. ' ' .. tostring(#info.contacts > 0) .. ' ' .. tostring(info.relativeVelocity.y > 1))
end
return Faller
)lua");
  GameObject* ball = Spawn(script);
  ASSERT_NE(ball, nullptr);
  ball->transform()->set_position(engine::Vector3(0, 3, 0));
  ball->AddComponent<engine::SphereCollider>();
  ball->AddComponent<engine::Rigidbody>();
  GameObject* zone = GameObject::Create("Zone");
  auto* trigger = zone->AddComponent<engine::BoxCollider>();
  // As a trigger the zone reports the ball without stopping it. That puts its entry before the
  // landing, since the ball starts at height 3 and passes 1.5 on the way down.
  trigger->isTrigger = true;
  zone->transform()->set_position(engine::Vector3(0, 1.5f, 0));
  GameObject* floor = GameObject::Create("Floor");
  // The box is 1 high and centred at y = -0.5, so its upper face lies at y = 0.
  floor->AddComponent<engine::BoxCollider>()->size = engine::Vector3(10, 1, 10);
  floor->transform()->set_position(engine::Vector3(0, -0.5f, 0));
  Step(100, 0.02f);
  // Two entries in the whole run mean one entry into the zone and one landing. The last "true"
  // also fixes a sign: relativeVelocity.y is above 1 although the ball itself moves down.
  EXPECT_EQ(Events(), (Names{"through Zone", "landed on Floor true true"}));
}

TEST_F(LuaBehaviourTest, ForwardersCanBeCalledDirectlyAndAnInstanceWithoutContactsGetsNone) {
  GameObject* plain = Spawn("Scripts/Ball.lua");
  EXPECT_TRUE(plain->GetComponents<LuaBehaviourMessageBase>().empty());

  const std::string script = Script("Both", R"lua(
local Both = {}
Both.__index = Both
function Both.New() return setmetatable({}, Both) end
function Both:Delete() end
function Both:OnTriggerEnter2D(other) Note('2D ' .. other.gameObject.name) end
function Both:OnCollisionStay(info) Note('stay ' .. info.gameObject.name) end
return Both
)lua");
  GameObject* go = Spawn(script);
  GameObject* wall = GameObject::Create("Wall");
  auto* box = wall->AddComponent<engine::BoxCollider>();
  // The two handlers belong to different forwarder types, so the component adds one of each.
  ASSERT_EQ(go->GetComponents<LuaBehaviourMessageBase>().size(), 2u);
  go->GetComponent<LuaTriggerBehaviour2D>()->OnTriggerEnter2D(box);
  go->GetComponent<LuaCollisionStayBehaviour>()->OnCollisionStay(Collision3D(box));
  // The first two entries come from the plain ball spawned at the top, which shares the
  // environment. Its Start is absent because no frame runs in this test.
  EXPECT_EQ(Events(), (Names{"Awake", "OnEnable", "2D Wall", "stay Wall"}));
}

// ---- failures -------------------------------------------------------------------

TEST_F(LuaBehaviourTest, ScriptFailuresReachTheEnginesReportAndStopTheirEvent) {
  // One broken script and what must remain of its events. Failures before an instance exists leave
  // nothing further to call. A raising Awake does not hold back Start, but a raising or absent
  // Delete does keep OnDestroy from running.
  struct Case {
    const char* what;
    const char* text;
    const char* reported;     // part of the one line logged
    std::vector<std::string> events;  // after creation, one frame and destruction
  };
  // Locations name the script file as it is written.
  const Case cases[] = {
      {"text does not compile", "return {", "LuaBehaviour.Awake on \"Ball(Clone)\": Bad.lua.txt:1:", {}},
      {"text raises", "Note('ran') error('top level')", "Bad.lua.txt:1: top level", {"ran"}},
      {"not a class table", "return 42", "the script returned a number, not its class table", {}},
      {"no New", "return {}", "the script's class has no New()", {}},
      {"New raises", "return {New = function() error('no instance') end}", "Bad.lua.txt:1: no instance", {}},
      {"Awake raises",
       "local C = {}\nfunction C.New() return {Awake = function() Note('awake') error('awake failed') end,"
       " Start = function() Note('start') end, Delete = function() end} end\nreturn C",
       "awake failed", {"awake", "start"}},
      {"Delete raises: OnDestroy does not run",
       "local C = {}\nfunction C.New() return {Delete = function() Note('delete') error('delete failed') end,"
       " OnDestroy = function() Note('destroy') end} end\nreturn C",
       "LuaBehaviour.OnDestroy on \"Ball(Clone)\": Bad.lua.txt:2: delete failed", {"delete"}},
      {"no Delete: OnDestroy does not run",
       "local C = {}\nfunction C.New() return {OnDestroy = function() Note('destroy') end} end\nreturn C",
       "script has no Delete(self)", {}},
  };
  QualaManager::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one environment, so the list is replaced by an empty one before each script
    // runs.
    GameState().DoString("Events = {}");
    const std::string script = Script("Bad", c.text);
    LogCapture log;
    // The script's failure must not stop the instantiation: the object exists and goes through its
    // frame and destruction like any other.
    GameObject* go = Spawn(script);
    ASSERT_NE(go, nullptr);
    Step(1);
    engine::Destroy(go);
    Step(1);
    // One line for the whole life of the object. A component whose start failed must therefore
    // stay quiet in the later frame and on destruction instead of reporting again.
    EXPECT_EQ(ErrorLines(log), 1);
    EXPECT_EQ(log.Count(c.reported), 1) << (log.lines().empty() ? "" : log.lines()[0].message);
    EXPECT_EQ(Events(), c.events);
  }
}

// ---- destroyed objects and closed environments ------------------------------------

TEST_F(LuaBehaviourTest, ADestroyedObjectSeenFromLuaTestsNullAndRaisesOnUse) {
  // Stores the component and its object in the global Results table, so Lua keeps its handles
  // after the C++ objects are destroyed.
  const std::string script = Script("Keeper", R"lua(
Results.component = this
Results.object = this.gameObject
return {New = function() return {Delete = function() end} end}
)lua");
  GameObject* go = Spawn(script);
  engine::lua::State& state = GameState();
  // The fallback is the answer the check does not want, true here and false in the checks below,
  // so an expression that fails to evaluate cannot pass as a result.
  EXPECT_FALSE(state.Eval<bool>("return IsNull(Results.component)").value_or(true));
  EXPECT_FALSE(state.Eval<bool>("return host.OrvaneEngineObjectExtention.IsNull(Results.object)").value_or(true));

  engine::Destroy(go);
  // Holds directly after Destroy, before any frame has run: a handle turns null when the object is
  // marked, not when its memory is released.
  EXPECT_TRUE(state.Eval<bool>("return IsNull(Results.component) and IsNull(Results.object)").value_or(false));
  EXPECT_TRUE(state.Eval<bool>("return host.OrvaneEngineObjectExtention.IsNull(Results.component)").value_or(false));
  EXPECT_TRUE(state.Eval<bool>("return host.OrvaneEngineObjectExtention.IsNull(nil)").value_or(false));
  struct Use {
    const char* code;
  };
  // Covers a property read on the component, one on the object, and two method calls. pcall
  // catches the error inside Lua, so its text comes back as the result and a use that raises
  // nothing is reported as 'no error'.
  for (const Use& u : {Use{"return Results.component.gameObject"}, Use{"return Results.object.name"},
                       Use{"return Results.component:GetTable()"}, Use{"Results.component:SetScript('x')"}}) {
    SCOPED_TRACE(u.code);
    std::string error = state
                            .Eval<std::string>(std::string("local ok, e = pcall(function() ") + u.code +
                                               " end)\nreturn ok and 'no error' or tostring(e)")
                            .value_or("");
    EXPECT_NE(error.find("has been destroyed (test it with IsNull)"), std::string::npos) << error;
  }
  Step(1);  // the memory goes; Lua still holds its handles
  EXPECT_TRUE(state.Eval<bool>("return IsNull(Results.component)").value_or(false));
}

TEST_F(LuaBehaviourTest, AComponentWhoseEnvironmentWasClosedDoesNothing) {
  // The path contains "other", the folder name that gameFolder gets before the restart. The text
  // defines Events and Note for the new environment, so that a stray event would have a list to
  // land in.
  packFiles["Assets/Game/other/LuaScripts/CommonMain.lua.txt"] = kCommonMain;
  QualaManager* game = QualaManager::Instance();
  GameObject* go = Spawn("Scripts/Ball.lua");
  Step(1);
  // Holds a shared pointer of its own, so the old environment object can still be asked whether it
  // is open after the manager has replaced it.
  std::shared_ptr<LuaEnv> old = game->GetLuaEnv();
  EXPECT_EQ(EventsOf(old->state()), (Names{"Awake", "OnEnable", "Start"}));

  gameFolder = "other";
  // The routine gets far enough inside StartRoutine to close the old environment, as the check on
  // the next line runs without a frame in between.
  game->StartRoutine(game->RestartGame());
  ASSERT_FALSE(old->IsOpen());
  LogCapture log;
  // From here on, the component gets the same kinds of events that reached the ball's script in
  // the first test. With its environment closed, each must return without calling Lua and without
  // logging.
  go->SetActive(false);
  go->SetActive(true);
  engine::Application::SetFocused(false);
  go->SendMessage("ApplicationDidEnterBackground");
  go->SendMessage("AnimationCallback", std::string("Bounce"));
  engine::Destroy(go);
  Step(2);
  EXPECT_EQ(ErrorLines(log), 0);
  EXPECT_TRUE(Events().empty());  // the new environment heard nothing either
}

// ---- script utilities -----------------------------------------------------------

TEST_F(LuaBehaviourTest, ToTextureArrayKeepsThePositionsOfTheTextures) {
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  GameObject* go = GameObject::Create("NotATexture");
  // The raw pointers stay owned elsewhere: the texture by the shared pointer above, the object by
  // the world. Three items go in and three slots come out, with null where an item is no texture,
  // so positions still match the input.
  std::vector<engine::Texture*> textures = LuaExtensions::ToTextureArray({texture.get(), go, nullptr});
  EXPECT_EQ(textures, (std::vector<engine::Texture*>{texture.get(), nullptr, nullptr}));
  EXPECT_TRUE(LuaExtensions::ToTextureArray({}).empty());

  QualaManager::Instance();
  // Reads the slots by index because the length of a Lua table with nil entries is not reliable.
  // The results keep the outcomes apart: 2 when both slots are nil, -1 when one is filled, 0 when
  // the script fails.
  EXPECT_EQ(GameState()
                .Eval<int>("local go = host.engine.GameObject.Find('NotATexture')\n"
                           "local t = host.LuaExtensions.ToTextureArray({go, go})\n"
                           "return (t[1] == nil and t[2] == nil) and 2 or -1")
                .value_or(0),
            2);
}

}  // namespace lua_behaviour_test
