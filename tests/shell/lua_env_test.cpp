// The two Lua environments: their script loaders and lookup order, the start
// sequence (CommonMain, the per-frame globals, GameMain, GameMain.Start()),
// per-frame calls and their failures, garbage collection every 100th frame,
// scene loads and quit forwarded to GameMain, SafeDoString, the sub-game
// switch, and callbacks left behind by a closed state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "core/Delegates.h"
#include "shell/lua/LuaEnv.h"
#include "shell/lua/LuaHostBindings.h"
#include "shell/lua/LuaScriptSource.h"
#include "shell/lua/LuaUpdater.h"
#include "shell/lua/QualaEnvStarter.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"

namespace lua_env_test {

using engine::LogType;
using engine::testing::LogCapture;

// An object list in the shape the engine loads as a prefab. SetUp writes it for each test, and the
// missing-starter test deletes the file again.
constexpr const char* kStarter = R"({"objects": [{"name": "LuaEnvStarter", "components": [{"type": "QualaEnvStarter"}]}]})";
// The neutral GameMain: it loads, returns its table and has a Start to call, so a test that is
// about something else sees no errors from it.
constexpr const char* kGameMain = "GameMain = {}\nfunction GameMain.Start() end\nreturn GameMain\n";

// Counts both failure types, so a test need not know which of the two the host used. Warnings are
// left out and must be counted separately.
int ErrorLines(const LogCapture& log) { return log.Count(LogType::Error) + log.Count(LogType::Exception); }

// The packs as the asset front door would serve them, from memory.
class LuaEnvTest : public engine::testing::WorldTest {
 protected:
  // Writes working default scripts before a test body runs, because the first Instance() call
  // already executes CommonMain and GameMain. A test that wants other scripts has to overwrite the
  // files before that call.
  void SetUp() override {
    WorldTest::SetUp();
    RegisterLuaHostTypes();
    WriteResource("LuaEnvStarter.prefab", kStarter);
    WriteResource("LuaScripts/CommonMain.lua.txt", "Calls = {}\n");
    WriteResource("LuaScripts/GameMain.lua.txt", kGameMain);
    // Looks the path up exactly as the loader built it, so the keys a test puts in a pack must
    // match in full. A miss gives null rather than an empty asset, which lets the loader go on to
    // its next place.
    LuaScriptSource::load = [this](const std::string& path, bool isMainApp) -> std::shared_ptr<engine::TextAsset> {
      auto& pack = isMainApp ? mainPack : gamePack;
      auto it = pack.find(path);
      if (it == pack.end()) return nullptr;
      return std::make_shared<engine::TextAsset>(it->second);
    };
    LuaScriptSource::gameFolder = [this] { return gameFolder; };
    // Stores the name in lower case, so "ColorBook" becomes "colorbook", the spelling used in the
    // pack paths. The unsigned char parameter matters because tolower is undefined for negative
    // char values.
    LuaScriptSource::setGameFolderName = [this](const std::string& name) {
      gameFolder = name;
      std::transform(gameFolder.begin(), gameFolder.end(), gameFolder.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    };
    // Reads the flag at the time of the call, so a test can hold a running RestartGame back and
    // release it some frames later.
    LuaScriptSource::subGamePackLaunched = [this] { return packLaunched; };
    // Answers any scene name with an empty scene, so tests can load made-up names, even ones full
    // of quotes and brackets.
    scenes = engine::SceneManager::AddSceneSource([](const std::string& name) {
      return std::shared_ptr<const engine::Document>(engine::Document::Parse(R"({"objects": []})", name));
    });
  }
  // The script hooks capture this fixture by pointer, so they are cleared while it still exists.
  // The scene source is process-wide and is removed by the id that SetUp kept.
  void TearDown() override {
    engine::SceneManager::RemoveSceneSource(scenes);
    LuaScriptSource::Clear();
    WorldTest::TearDown();
  }

  // Replaces both entry scripts. It takes effect only if called before the environment is first
  // created or before a restart reads the files again. An empty string is a valid chunk that does
  // nothing.
  void Scripts(const std::string& commonMain, const std::string& gameMain) {
    WriteResource("LuaScripts/CommonMain.lua.txt", commonMain);
    WriteResource("LuaScripts/GameMain.lua.txt", gameMain);
  }
  // Creates the environment if it does not exist yet. After Dispose, GetLuaEnv() is null and this
  // must not be called. Fetch the reference again after a restart, since it belongs to the state
  // that was current at the time of the call.
  static engine::lua::State& MainState() { return QualaManagerMain::Instance()->GetLuaEnv()->state(); }
  static engine::lua::State& GameState() { return QualaManager::Instance()->GetLuaEnv()->state(); }
  // Reads a global by dotted path, such as "Calls.update". Callers pass a fallback that the script
  // could not produce, often -1, so a missing value fails the check instead of looking like a zero
  // count.
  template <typename T>
  static T Global(engine::lua::State& state, const std::string& path, T fallback) {
    return state.Get<T>(path).value_or(fallback);
  }
  // A failed ASSERT returns from this helper only. The failure is recorded, but the calling test
  // carries on with its next line.
  static void LoadScene(const std::string& name) {
    ASSERT_NE(engine::SceneManager::LoadScene(name, engine::LoadSceneMode::Additive), nullptr) << name;
  }

  // Script text by full path, one map for each environment. The loader hook picks the map by its
  // isMainApp argument.
  std::map<std::string, std::string> mainPack, gamePack;
  // Stands for the game that is currently launched. Changing it does nothing to a running
  // environment until RestartGame compares it with the folder in use.
  std::string gameFolder = "colorbook";
  bool packLaunched = true;
  int scenes = 0;
};

// ---- loaders ------------------------------------------------------------------

TEST_F(LuaEnvTest, EachEnvironmentLooksForModulesInItsOwnOrder) {
  // Where a copy of the module exists; the first place of each loader's order wins.
  struct Case {
    const char* what;
    bool container;
    // Which of the three places hold a copy. Each copy returns the name of its own place, so the
    // text alone shows which one won.
    bool builtIn, packFolder, bare;
    const char* found;
    // What the loader leaves in its in-out argument: the slash path without extension for a
    // built-in script, and with ".lua.txt" for one from a pack. The pack folder is not part of it,
    // as rows m1 and m3 show.
    const char* chunk;
  };
  // Within each environment a row takes away the winner of the row before, which exposes the next
  // place in the order. Container: built-in, folder, bare. Sub-game: folder, built-in, bare.
  const Case cases[] = {
      {"container: built-in before the main pack", true, true, true, true, "builtin", "m0/menu"},
      {"container: main pack folder", true, false, true, true, "folder", "m1/menu.lua.txt"},
      {"container: main pack, bare path", true, false, false, true, "bare", "m2/menu.lua.txt"},
      {"sub-game: its pack before the built-in", false, true, true, true, "folder", "m3/menu.lua.txt"},
      {"sub-game: built-in", false, true, false, true, "builtin", "m4/menu.lua.txt"},
      {"sub-game: pack, bare path", false, false, false, true, "bare", "m5/menu.lua.txt"},
  };
  QualaManager::Instance();  // the sub-game loader looks in the folder of the running game
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own module name, m0 to m5. With a shared name, files from earlier rows or
    // the table of modules that require has already loaded could answer for a later row.
    const std::string m = "m" + std::to_string(i++) + "/menu";
    auto& pack = c.container ? mainPack : gamePack;
    const std::string folder = c.container ? "Assets/MainApp/LuaScripts/" : "Assets/Game/colorbook/LuaScripts/";
    if (c.builtIn) WriteResource("LuaScripts/" + m + ".lua.txt", "return 'builtin'");
    if (c.packFolder) pack[folder + m + ".lua.txt"] = "return 'folder'";
    if (c.bare) pack[m + ".lua.txt"] = "return 'bare'";

    // The counter has already moved on, hence i - 1. The name is dotted here, so row 3 passes
    // "m3.menu" and the loader has to turn it into "m3/menu".
    std::string filepath = "m" + std::to_string(i - 1) + ".menu";
    std::optional<std::string> text =
        c.container ? QualaManagerMain::CustomLoader(filepath) : QualaManager::CustomLoader(filepath);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, std::string("return '") + c.found + "'");
    EXPECT_EQ(filepath, c.chunk);

    // The same through require in the running environment.
    engine::lua::State& state = c.container ? MainState() : GameState();
    EXPECT_EQ(state.Eval<std::string>("return require('" + m + "')").value_or("?"), c.found);
  }
}

TEST_F(LuaEnvTest, AModuleThatNoLoaderFindsIsLoggedWithItsPath) {
  for (bool container : {true, false}) {
    SCOPED_TRACE(container ? "container" : "sub-game");
    LogCapture log;
    // Declared afresh in each round, because the loader takes it by reference and may rewrite it.
    std::string filepath = "ui.menu";
    EXPECT_FALSE((container ? QualaManagerMain::CustomLoader(filepath) : QualaManager::CustomLoader(filepath)));
    // One line covers the whole search. The places that were tried and missed are not logged one
    // by one.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message, "Load lua script error with all paths:ui/menu.lua.txt");
    EXPECT_EQ(log.lines()[0].type, LogType::Error);

    // A require without logging leaves only the loader's line; with logging the failure follows.
    log.Clear();
    // The logging flag governs only what SafeDoString reports about the failed chunk. The loader
    // writes its line either way.
    if (container) QualaManagerMain::Instance()->SafeDoString("require('ui.menu')", false);
    else QualaManager::Instance()->SafeDoString("require('ui.menu')", false);
    EXPECT_EQ(log.Count("Load lua script error with all paths:ui/menu.lua.txt"), 1);
    EXPECT_EQ(ErrorLines(log), 1);
    log.Clear();
    if (container) QualaManagerMain::Instance()->SafeDoString("require('ui.menu')", true);
    else QualaManager::Instance()->SafeDoString("require('ui.menu')", true);
    // The loader's line plus the exception. A failed require is not remembered as loaded, so the
    // second attempt asks the loader again and its line reappears.
    EXPECT_EQ(ErrorLines(log), 2);
    EXPECT_EQ(log.Count("Quala exception : chunk:1: module 'ui.menu' not found"), 1);
  }
}

// ---- start sequence and per-frame calls -------------------------------------

TEST_F(LuaEnvTest, StartRunsCommonMainThenGameMainThenStart) {
  // Order is created in CommonMain and only appended to afterwards. If GameMain ran first,
  // table.insert would fail on nil, and the joined string also shows a step that ran twice.
  Scripts("Order = {'CommonMain'}\n",
          "table.insert(Order, 'GameMain')\nGameMain = {}\n"
          "function GameMain.Start() table.insert(Order, 'Start') end\nreturn GameMain\n");
  QualaManagerMain* main = QualaManagerMain::Instance();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(QualaManagerMain::HasGameStart);
  // Read through the static member on purpose: calling QualaManager::Instance() here would create
  // the environment whose absence is being checked.
  EXPECT_FALSE(QualaManager::HasGameStart);  // the other environment does not exist yet
  EXPECT_EQ(MainState().Eval<std::string>("return table.concat(Order, ',')").value_or(""), "CommonMain,GameMain,Start");
  EXPECT_NE(main->gameObject()->GetComponent<LuaUpdater>(), nullptr);
  EXPECT_EQ(main->luaUpdater.get(), main->gameObject()->GetComponent<LuaUpdater>());
}

TEST_F(LuaEnvTest, PerFrameGlobalsAreReadOnceRightAfterCommonMain) {
  Scripts(
      "Calls = {update = 0, fixed = 0, late = 0, replaced = 0}\n"
      "function Update(dt, unscaled) Calls.update = Calls.update + 1; Calls.dt = dt; Calls.unscaled = unscaled end\n"
      "function FixedUpdate(dt) Calls.fixed = Calls.fixed + 1; Calls.fixedDt = dt end\n",
      // Defined or replaced after CommonMain: never called.
      "function LateUpdate() Calls.late = Calls.late + 1 end\n"
      "GameMain = {}\n"
      "function GameMain.Start() Update = function() Calls.replaced = Calls.replaced + 1 end end\n"
      "return GameMain\n");
  QualaManagerMain::Instance();
  // Half speed tells the two arguments of Update apart: a 0.02 s frame must arrive as dt 0.01 and
  // unscaled 0.02. At normal speed both would be equal and a swap would go unnoticed.
  engine::Time::set_timeScale(0.5f);
  // The world's step counter may already have moved, so only the difference over the twelve frames
  // is compared.
  const int fixedBefore = engine::World::FixedStepCount();
  Step(12, 0.02f);
  engine::lua::State& state = MainState();
  EXPECT_EQ(Global(state, "Calls.update", -1), 12);
  EXPECT_FLOAT_EQ(Global(state, "Calls.dt", 0.f), 0.01f);
  EXPECT_FLOAT_EQ(Global(state, "Calls.unscaled", 0.f), 0.02f);
  EXPECT_EQ(Global(state, "Calls.fixed", -1), engine::World::FixedStepCount() - fixedBefore);
  // Guards the line above, which would also hold if no fixed step had run at all and both sides
  // were 0.
  EXPECT_GT(Global(state, "Calls.fixed", -1), 0);
  EXPECT_FLOAT_EQ(Global(state, "Calls.fixedDt", 0.f), engine::Time::fixedDeltaTime());
  EXPECT_EQ(Global(state, "Calls.late", -1), 0);
  // GameMain.Start did replace the global Update, but the host kept the function it read earlier.
  // That is why the first function still counts all 12 frames.
  EXPECT_EQ(Global(state, "Calls.replaced", -1), 0);
}

// The default scripts define none of the per-frame functions. An absent global has to be skipped,
// since calling nil would log an error in each frame.
TEST_F(LuaEnvTest, ScriptsWithoutPerFrameGlobalsRunWithoutErrors) {
  LogCapture log;
  QualaManagerMain::Instance();
  QualaManager::Instance();
  Step(5);
  EXPECT_EQ(ErrorLines(log), 0);
}

// One per-frame function and the text the host puts in front of the Lua message when that function
// fails.
struct FailingGlobal {
  const char* global;
  const char* prefix;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailingGlobal. Without it the parameter would be printed as raw bytes.
void PrintTo(const FailingGlobal& g, std::ostream* os) { *os << g.global; }

class LuaEnvFailureTest : public LuaEnvTest, public ::testing::WithParamInterface<FailingGlobal> {};

TEST_P(LuaEnvFailureTest, IsLoggedEveryTimeAndTheNextFrameCallsAgain) {
  const FailingGlobal& c = GetParam();
  // Count goes up before error is raised, so it counts failed calls too. The error sits on the
  // fourth line of the script, which is where "CommonMain:4:" in the expected text comes from.
  // Change the script's line breaks and that number changes with it.
  Scripts(std::string("Count = 0\nfunction ") + c.global + "()\n  Count = Count + 1\n  error('broken " + c.global +
              "')\nend\n",
          kGameMain);
  LogCapture log;
  QualaManagerMain::Instance();
  Step(4, 0.02f);
  const int calls = Global(MainState(), "Count", -1);
  // Not exactly 4, because fixed steps need not match frames one for one. Three calls are enough
  // to show that a failure does not switch the function off.
  EXPECT_GE(calls, 3);
  const std::string line = std::string(c.prefix) + "CommonMain:4: broken " + c.global + "\nstack traceback:";
  EXPECT_EQ(log.Count(line), calls);
  // With the check above, this means one line for each call and no other errors.
  EXPECT_EQ(ErrorLines(log), calls);
}

INSTANTIATE_TEST_SUITE_P(PerFrameGlobals, LuaEnvFailureTest,
                         ::testing::Values(FailingGlobal{"Update", "luaUpdate err : "},
                                           FailingGlobal{"LateUpdate", "luaLateUpdate err : "},
                                           FailingGlobal{"FixedUpdate", "luaFixedUpdate err : "}),
                         [](const auto& info) { return std::string(info.param.global); });

TEST_F(LuaEnvTest, FullCollectionRunsOnEveryHundredthFrameOnly) {
  QualaManagerMain* main = QualaManagerMain::Instance();
  QualaManager* game = QualaManager::Instance();
  struct Mark {
    int frame;
    std::size_t collections;
  };
  // The marks are absolute frame numbers, and Step gets the distance to the next one: from 1 to 99
  // it runs 98 frames. The pairs 99/100 and 199/200 sit on both sides of a collection.
  for (const Mark& m : {Mark{1, 0}, Mark{99, 0}, Mark{100, 1}, Mark{150, 1}, Mark{199, 1}, Mark{200, 2}, Mark{300, 3}}) {
    Step(m.frame - engine::Time::frameCount());
    ASSERT_EQ(engine::Time::frameCount(), m.frame);
    EXPECT_EQ(main->FullCollections(), m.collections) << "frame " << m.frame;
    EXPECT_EQ(game->FullCollections(), m.collections) << "frame " << m.frame;
  }
  // Without a state there is nothing to tick or collect.
  main->Dispose();
  // This passes frame 400, where a fourth collection would have been due. The count stays readable
  // after Dispose and remains at 3.
  Step(100);
  EXPECT_EQ(main->FullCollections(), 3u);
}

// ---- scene loads and quit ------------------------------------------------------

constexpr const char* kRecordingGameMain =
    "Loaded = {}\nQuits = 0\nGameMain = {}\n"
    "function GameMain.Start() end\n"
    "function GameMain.OnLevelWasLoaded(name) table.insert(Loaded, name) end\n"
    "function GameMain.OnApplicationQuit() Quits = Quits + 1 end\n";

TEST_F(LuaEnvTest, EverySceneLoadReachesGameMainWithTheSceneName) {
  // The recording script stops short of its return statement, so a test can insert code into the
  // body of GameMain before adding the return itself.
  Scripts("", std::string(kRecordingGameMain) + "return GameMain\n");
  QualaManagerMain::Instance();
  QualaManager::Instance();
  // The name is an argument, never pasted into Lua text.
  const std::vector<std::string> names = {"Menu", "It's \"odd\"') error('pasted", "]]--"};
  // The second name would end a quoted string and call error, and the third would close a long
  // bracket. Built into source text, either would break the chunk or run as code, while as
  // arguments they arrive unchanged and in order.
  for (const std::string& name : names) LoadScene(name);
  for (engine::lua::State* state : {&MainState(), &GameState()}) {
    EXPECT_EQ(state->Eval<std::vector<std::string>>("return Loaded").value_or({}), names);
  }
}

TEST_F(LuaEnvTest, ASceneLoadBeforeGameMainStartCallsNothing) {
  // GameMain's body loads a scene: its handler exists, but Start has not run.
  Scripts("", std::string(kRecordingGameMain) +
                  "host.engine.SceneManager.LoadScene('Early', host.engine.LoadSceneMode.Additive)\nreturn GameMain\n");
  // The early load happens inside this call, while the body of GameMain is still running.
  QualaManagerMain* main = QualaManagerMain::Instance();
  LoadScene("Late");
  EXPECT_EQ(MainState().Eval<std::vector<std::string>>("return Loaded").value_or({}), std::vector<std::string>{"Late"});

  // A rebuilt state keeps the subscription, yet its own early load is not forwarded either.
  main->Restart();
  EXPECT_TRUE(QualaManagerMain::HasGameStart);
  // The fallback holds one element, so a failed Eval cannot pass for an empty list. "Late" is gone
  // as well, because Loaded belongs to the new state.
  EXPECT_TRUE(MainState().Eval<std::vector<std::string>>("return Loaded").value_or({"?"}).empty());
  LoadScene("Again");
  // Exactly one entry: had the restart subscribed a second time, "Again" would be listed twice.
  EXPECT_EQ(MainState().Eval<std::vector<std::string>>("return Loaded").value_or({}),
            std::vector<std::string>{"Again"});
}

TEST_F(LuaEnvTest, QuitRunsOnApplicationQuitAndEndsTheSceneForwarding) {
  Scripts("", std::string(kRecordingGameMain) + "return GameMain\n");
  QualaManagerMain::Instance();
  QualaManager::Instance();
  // Quit comes before the load, so the empty lists below show that forwarding has ended, while a
  // Quits value of 1 shows that each state heard the quit once.
  engine::Application::RunQuit();
  LoadScene("AfterQuit");
  for (engine::lua::State* state : {&MainState(), &GameState()}) {
    EXPECT_EQ(Global(*state, "Quits", -1), 1);
    EXPECT_TRUE(state->Eval<std::vector<std::string>>("return Loaded").value_or({"?"}).empty());
  }
}

// ---- SafeDoString and ReloadScript --------------------------------------------

TEST_F(LuaEnvTest, SafeDoStringLogsAFailureOnlyWhenAskedAndNeverRaises) {
  struct Case {
    const char* text;
    bool logging;
    // Only the start of the expected message, because what follows, such as the traceback, is not
    // fixed here.
    const char* line;  // null: nothing logged
  };
  const Case cases[] = {
      {"Ran = true", true, nullptr},
      {"error('boom')", false, nullptr},
      {"error('boom')", true, "Quala exception : chunk:1: boom\n stack traceback:"},
      {"this is not Lua", false, nullptr},
      {"this is not Lua", true, "Quala exception : chunk:1: syntax error near 'is'\n "},
      {"\x1bLua", true, "Quala exception : "},  // bytecode is refused
  };
  QualaManagerMain* main = QualaManagerMain::Instance();
  // All cases share one state, so this also shows that a failed chunk leaves the state usable for
  // the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    main->SafeDoString(c.text, c.logging);
    if (c.line) {
      ASSERT_EQ(ErrorLines(log), 1);
      // rfind with position 0 can match only at the very start, which makes this a prefix test.
      EXPECT_EQ(log.lines()[0].message.rfind(c.line, 0), 0u) << log.lines()[0].message;
    } else {
      EXPECT_EQ(ErrorLines(log), 0);
    }
  }
  EXPECT_TRUE(Global(MainState(), "Ran", false));

  // Without a state it does nothing.
  main->Dispose();
  EXPECT_EQ(main->GetLuaEnv(), nullptr);
  LogCapture log;
  main->SafeDoString("error('boom')", true);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(LuaEnvTest, ReloadScriptRunsTheModuleAgain) {
  // Loads is a global of the state and not a local of the module, so it survives a reload and
  // counts how often the body ran.
  WriteResource("LuaScripts/Counter.lua.txt", "Loads = (Loads or 0) + 1\nreturn Loads\n");
  QualaManagerMain* main = QualaManagerMain::Instance();
  main->SafeDoString("require('Counter')", true);
  main->SafeDoString("require('Counter')", true);
  // Still 1 after two requires: the second one is answered from the table of loaded modules
  // without running the file.
  EXPECT_EQ(Global(MainState(), "Loads", 0), 1);
  main->ReloadScript("Counter");
  EXPECT_EQ(Global(MainState(), "Loads", 0), 2);
}

// ---- the starter ------------------------------------------------------------------

TEST_F(LuaEnvTest, TheStarterRegistersTheBindingsAndRemovesItself) {
  LogCapture log;
  QualaManagerMain::Instance();
  // The starter is still there right after start. It goes away only in the course of the next
  // frame.
  EXPECT_NE(engine::FindObjectOfType<QualaEnvStarter>(), nullptr);
  EXPECT_TRUE(MainState().Eval<bool>("return host.QualaManagerMain.HasGameStart").value_or(false));
  Step(1);
  EXPECT_EQ(engine::FindObjectOfType<QualaEnvStarter>(), nullptr);
  EXPECT_FALSE(log.Contains("You haven't generated quala wrap classes!!!"));
}

TEST_F(LuaEnvTest, AMissingStarterIsLoggedAndTheEnvironmentStillStarts) {
  // Has to come after SetUp, which writes the file, and before the first Instance(), which looks
  // for it.
  std::filesystem::remove(resources / "LuaEnvStarter.prefab");
  LogCapture log;
  QualaManagerMain* main = QualaManagerMain::Instance();
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(log.Count(LogType::Error), 1);
  EXPECT_EQ(log.lines()[0].message, "You haven't generated quala wrap classes!!!");
  EXPECT_TRUE(QualaManagerMain::HasGameStart);
  EXPECT_TRUE(main->GetLuaEnv()->IsOpen());
}

// ---- callbacks the host raises ------------------------------------------------

TEST_F(LuaEnvTest, AFailingScriptHandlerIsLoggedAndTheEventGoesOn) {
  Scripts("", "GameMain = {}\nfunction GameMain.Start()\n"
              "  host.engine.SceneManager.sceneLoaded:Add(function(scene) error('handler failed on ' .. scene.name) end)\n"
              "end\nreturn GameMain\n");
  QualaManagerMain::Instance();
  int heard = 0;
  // Added after the script's handler, so it shows that an error in an earlier handler does not cut
  // the event short for later ones.
  engine::SceneManager::sceneLoaded().Add([&](engine::Scene*, engine::LoadSceneMode) { ++heard; });
  LogCapture log;
  LoadScene("Menu");
  LoadScene("Menu2");
  EXPECT_EQ(heard, 2);
  // "handler failed on Menu" is also contained in the message for "Menu2", so one pattern counts
  // both loads.
  EXPECT_EQ(log.Count("handler failed on Menu"), 2);
}

TEST_F(LuaEnvTest, CallbacksOfAClosedStateDoNothing) {
  Scripts("", "GameMain = {}\nfunction GameMain.Start()\n"
              "  host.engine.SceneManager.sceneLoaded:Add(function() host.engine.Log.Info('old handler ran') end)\n"
              "end\nreturn GameMain\n");
  QualaManager* game = QualaManager::Instance();
  engine::lua::State& old = GameState();
  // Turns Lua functions into native delegates, which can outlive the state they came from. The
  // null fallback lets the assertion below catch a failed conversion.
  auto pick = old.Eval<ED_Void_Go_I>("return function(go, n) Picked = go.name .. n end").value_or(nullptr);
  auto check = old.Eval<ED_Bool_I>("return function(n) return n > 2 end").value_or(nullptr);
  ASSERT_TRUE(pick && check);
  engine::GameObject* ball = engine::GameObject::Create("Ball");
  pick(ball, 7);
  EXPECT_EQ(Global(old, "Picked", std::string()), "Ball7");
  EXPECT_TRUE(check(3));

  // Another game: the old state is closed.
  gamePack["Assets/Game/other/LuaScripts/GameMain.lua.txt"] = kGameMain;
  // Holds the old environment alive after the manager lets go of it, so that IsOpen() can still be
  // asked. Closed and destroyed are two different things here.
  std::shared_ptr<LuaEnv> before = game->GetLuaEnv();
  gameFolder = "other";
  // The routine runs up to its first wait inside StartRoutine, so the old state is closed before
  // any frame has passed.
  game->StartRoutine(game->RestartGame());
  EXPECT_FALSE(before->IsOpen());
  Step(2);
  ASSERT_NE(game->GetLuaEnv(), nullptr);
  EXPECT_NE(game->GetLuaEnv(), before);

  LogCapture log;
  LoadScene("Menu");
  pick(ball, 8);
  // The same call gave true while the state was open, so false cannot have come from the script's
  // n > 2.
  EXPECT_FALSE(check(3));  // the default result
  EXPECT_FALSE(log.Contains("old handler ran"));
  EXPECT_EQ(ErrorLines(log), 0);
}

// ---- the sub-game switch ------------------------------------------------------------

TEST_F(LuaEnvTest, RestartGameKeepsTheStateForTheSameGameAndRebuildsForAnother) {
  // Only CommonMain exists in the pack of "other". Its GameMain is found among the built-in
  // scripts, so one start draws on both places.
  gamePack["Assets/Game/other/LuaScripts/CommonMain.lua.txt"] = "Game = 'other'\n";
  QualaManager* game = QualaManager::Instance();
  EXPECT_EQ(QualaManager::CurrentGameFolder, "colorbook");
  std::shared_ptr<LuaEnv> first = game->GetLuaEnv();

  // Same folder: the state stays, and the routine ends after one frame.
  engine::RoutineHandle same = game->StartRoutine(game->RestartGame());
  EXPECT_TRUE(same.IsRunning());
  Step(1);
  EXPECT_FALSE(same.IsRunning());
  EXPECT_EQ(game->GetLuaEnv(), first);

  // Another folder: disposed at once, rebuilt once the pack has launched, one frame more.
  gameFolder = "other";
  // Holds the routine at its wait for the pack. In the three frames below there is no environment
  // at all, and code that calls GetLuaEnv() in that time must expect null.
  packLaunched = false;
  engine::RoutineHandle other = game->StartRoutine(game->RestartGame());
  EXPECT_EQ(QualaManager::CurrentGameFolder, "other");
  EXPECT_EQ(game->GetLuaEnv(), nullptr);
  EXPECT_FALSE(first->IsOpen());
  Step(3);
  EXPECT_EQ(game->GetLuaEnv(), nullptr);
  EXPECT_TRUE(other.IsRunning());
  packLaunched = true;
  Step(1);
  ASSERT_NE(game->GetLuaEnv(), nullptr);
  EXPECT_TRUE(QualaManager::HasGameStart);
  EXPECT_EQ(Global(GameState(), "Game", std::string()), "other");  // the new game's pack comes first
  EXPECT_TRUE(other.IsRunning());
  Step(1);
  EXPECT_FALSE(other.IsRunning());

  // After QuitGame the same folder rebuilds too; the running state stays until then.
  std::shared_ptr<LuaEnv> second = game->GetLuaEnv();
  // Clears only the folder in use. The launched game is still "other", so RestartGame now compares
  // "" with "other", sees a change and rebuilds.
  game->QuitGame();
  EXPECT_EQ(QualaManager::CurrentGameFolder, "");
  EXPECT_TRUE(second->IsOpen());
  game->StartRoutine(game->RestartGame());
  Step(2);
  EXPECT_FALSE(second->IsOpen());
  EXPECT_NE(game->GetLuaEnv(), second);
  EXPECT_EQ(QualaManager::CurrentGameFolder, "other");
}

TEST_F(LuaEnvTest, TheSubGameEnvironmentTakesItsFolderFromTheSettingsWhenNoneIsSet) {
  // With no folder set, the environment takes GameName from the settings and passes it through
  // setGameFolderName. "ColorBook" is therefore seen in lower case in both places.
  gameFolder.clear();
  WriteResource("SettingAsset.asset", R"({"type": "SettingAsset", "GameName": "ColorBook"})");
  QualaManager::Instance();
  EXPECT_EQ(gameFolder, "colorbook");
  EXPECT_EQ(QualaManager::CurrentGameFolder, "colorbook");
}

// ---- content and bindings ------------------------------------------------------

TEST_F(LuaEnvTest, TheShippedEntryScriptsRun) {
  const char* source = std::getenv("TAMSEL_SOURCE_DIR");
  // Stops here if the variable is not set, because building a path from a null pointer is
  // undefined.
  ASSERT_NE(source, nullptr);
  const std::filesystem::path shipped = std::filesystem::path(source) / "samples" / "resources";
  for (const char* file : {"LuaEnvStarter.prefab", "LuaScripts/CommonMain.lua.txt", "LuaScripts/GameMain.lua.txt"}) {
    std::ifstream in(shipped / file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    // Overwrites the defaults from SetUp, so this test runs the sample scripts and the sample
    // prefab instead.
    WriteResource(file, text.str());
  }
  LogCapture log;
  QualaManagerMain::Instance();
  EXPECT_TRUE(log.Contains("GameMain.Start"));
  Step(5);
  LoadScene("Menu");
  EXPECT_TRUE(log.Contains("GameMain.OnLevelWasLoaded Menu"));
  engine::Application::RunQuit();
  // The script counts its own frames. Step(5) gives 5, and neither the scene load nor the quit
  // adds to it.
  EXPECT_TRUE(log.Contains("GameMain.OnApplicationQuit after 5 frames"));
  // Warnings count here too, unlike in ErrorLines alone: the samples have to run without either.
  EXPECT_EQ(log.Count(LogType::Warning) + ErrorLines(log), 0);
}

TEST_F(LuaEnvTest, ScriptFacingMembersAreBound) {
  // Called directly because this test creates no environment, so no starter registers the bindings
  // for it.
  RegisterLuaHostBindings();
  // Each row names a class, a member and the kind it must be bound as.
  const std::vector<engine::lua::BindingRow> needed = {
      {"QualaManagerMain", "Instance", engine::lua::MemberKind::StaticProperty},
      {"QualaManagerMain", "SafeDoString", engine::lua::MemberKind::Method},
      {"QualaManagerMain", "HasGameStart", engine::lua::MemberKind::StaticProperty},
      {"QualaManagerMain", "containerPathFolder", engine::lua::MemberKind::StaticProperty},
      {"QualaManagerMain", "CustomLoader", engine::lua::MemberKind::StaticMethod},
      {"QualaManager", "Instance", engine::lua::MemberKind::StaticProperty},
      {"QualaManager", "CurrentGameFolder", engine::lua::MemberKind::StaticProperty},
      {"QualaManager", "RestartGame", engine::lua::MemberKind::Method},
      {"QualaManager", "QuitGame", engine::lua::MemberKind::Method},
      {"QualaManager", "CustomLoader", engine::lua::MemberKind::StaticMethod},
      {"LuaBehaviourBase", "SetScript", engine::lua::MemberKind::Method},
      {"LuaBehaviourBase", "GetTable", engine::lua::MemberKind::Method},
      {"LuaBehaviourBase", "AnimationCallback", engine::lua::MemberKind::Method},
      {"LuaBehaviourBase", "injections", engine::lua::MemberKind::Property},
      {"LuaBehaviourMain", "Native_Callback", engine::lua::MemberKind::Method},
      {"Injection", "name", engine::lua::MemberKind::Field},
      {"Injection", "objValue", engine::lua::MemberKind::Property},
      {"SceneInjections", "variables", engine::lua::MemberKind::Field},
      {"OrvaneEngineObjectExtention", "IsNull", engine::lua::MemberKind::StaticMethod},
      {"LuaExtensions", "ToTextureArray", engine::lua::MemberKind::StaticMethod},
  };
  // Reports each missing row as its own failure, so one run shows the whole list instead of
  // stopping at the first.
  for (const auto& row : engine::lua::MissingBindings(needed)) ADD_FAILURE() << engine::lua::Describe(row);
}

TEST_F(LuaEnvTest, CustomLoaderIsReachableFromScripts) {
  WriteResource("LuaScripts/ui/menu.lua.txt", "return 1");
  QualaManagerMain::Instance();
  // The in-out argument of the C++ function comes back to Lua as a second result after the text.
  // The chunk name has no extension because the script is a built-in one.
  EXPECT_EQ(MainState()
                .Eval<std::string>("local text, chunk = host.QualaManagerMain.CustomLoader('ui.menu')\n"
                                   "return text .. '|' .. chunk")
                .value_or(""),
            "return 1|ui/menu");
}

}  // namespace lua_env_test
