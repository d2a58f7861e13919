// The Lua bindings of the content subsystem and of the sub-game switcher: a
// table of every script-facing (class, member) row, and calls from Lua that
// show the front doors, load patterns, pack managers, catalogue records and
// local game state work end to end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/LocalGameStateInfo.h"
#include "content/ResourcesManager.h"
#include "content/SceneResourcesManager.h"
#include "content/SummaryModel.h"
#include "engine/lua/Lua.h"
#include "shell/lua/LuaHostBindings.h"
#include "shell/lua/QualaManagerMain.h"
#include "tests/start/start_test_support.h"

namespace {

using engine::lua::BindingRow;

// Each row is a class and a member as scripts spell them under host. A nested type is written with
// a dot, as in "GameDownloader.emState", and "new" is the constructor call, as in
// host.DefaultLoadPattern.new(). The same rows feed the lookup check and the wrong-call check, so
// a member that is renamed or dropped in the bindings has to change here too.
const std::vector<BindingRow> kScriptFacing = {
    // ---- front doors
    {"ResourcesManager", "SetGameFolderName"},
    {"ResourcesManager", "Load"},
    {"ResourcesManager", "LoadResources"},
    {"ResourcesManager", "LoadTextFile"},
    {"ResourcesManager", "LoadByteFile"},
    {"ResourcesManager", "LoadByRelativePath"},
    {"ResourcesManager", "LoadMainAppResource"},
    {"ResourcesManager", "LoadContainerResource"},
    {"ResourcesManager", "LoadPattern"},
    {"ResourcesManager", "GAME_FOLDER"},
    {"ResourcesManager", "SUBGAME_RESOURCES_DIRECTORY"},
    {"ResourcesManager", "MAINGAME_RESOURCES_DIRECTORY"},
    {"SceneResourcesManager", "LoadSceneAsync"},
    {"SceneResourcesManager", "MAIN_APP_SCENE_PREFIX"},
    {"SceneResourcesManager", "LoadPattern"},
    {"ILoadPattern", "ResourcesLoadPatternEnum"},
    {"ILoadPattern", "SceneLoadPatternEnum"},
    {"AssetBundleLoadPattern", "new"},
    {"DefaultLoadPattern", "new"},
    {"OriginalResourcesLoadPattern", "new"},
    {"StreamingResourcesLoadPattern", "new"},
    {"LoadPatternEnum", "AssetBundle"},
    {"LoadPatternEnum", "All"},
    // ---- pack managers
    {"AssetBundleManager", "Instance"},
    {"AssetBundleManager", "Launch"},
    {"AssetBundleManager", "Relaunch"},
    {"AssetBundleManager", "WaitForLaunch"},
    {"AssetBundleManager", "IsReady"},
    {"AssetBundleManager", "ErrorCode"},
    {"AssetBundleManager", "IsFailed"},
    {"AssetBundleManager", "GamePackName"},
    {"AssetBundleManager", "Version"},
    {"AssetBundleManager", "ResRoot"},
    {"AssetBundleManager", "LoadAsset"},
    {"AssetBundleManager", "LoadSceneAsync"},
    {"AssetBundleManager", "CheckIsSceneReady"},
    {"AssetBundleManager", "HasAsset"},
    {"AssetBundleManager", "IsExist"},
    {"AssetBundleManager", "ShouldFallbackFromMain"},
    {"AssetBundleSubGameManager", "Instance"},
    {"AssetBundleSubGameManager", "Launch"},
    {"AssetBundleSubGameManager", "Relaunch"},
    {"AssetBundleSubGameManager", "WaitForLaunch"},
    {"AssetBundleSubGameManager", "IsReady"},
    {"emErrorCode", "None"},
    {"emErrorCode", "LoadMainManifestFailed"},
    {"emErrorCode", "InvalidPackageName"},
    // ---- catalogue
    {"SummaryModel", "Instance"},
    {"SummaryModel", "isLoadFinish"},
    {"SummaryModel", "Load"},
    {"SummaryModel", "DisabledThisInReview"},
    {"SummaryModel", "banner"},
    {"SummaryModel", "gamelist"},
    {"SummaryModel", "appver"},
    {"SummaryModel", "forceUpdate"},
    {"SummaryModel", "disableInReview"},
    {"SummaryModel", "upurl"},
    {"SummaryModel", "img_prefix"},
    {"SummaryModel", "mainapp"},
    {"SummaryModel", "gameconfig"},
    {"SummaryModel", "hotfixInfo"},
    {"SummaryModel", "extendResInfo"},
    {"SummaryModel", "otherinfo"},
    {"SummaryModel", "infoVersion"},
    // ---- local game state
    {"LocalGameStateInfo", "Instance"},
    {"LocalGameStateInfo", "Load"},
    {"LocalGameStateInfo", "Save"},
    {"LocalGameStateInfo", "GetGameList"},
    {"LocalGameStateInfo", "GetGameStateInfo"},
    {"LocalGameStateInfo", "GetBannerInfo"},
    {"LocalGameStateInfo", "mLocalGameStateInfo"},
    {"LocalGameStateInfo", "mLocalBannerInfoDic"},
    {"LocalGameStateInfo", "mLocalMainAppStateInfo"},
    {"LocalGameStateInfo", "MainResourcesManifest"},
    {"LocalGameStateInfo", "SugGameResourcesManifest"},
    {"LocalGameStateInfo", "ResAssetBundleInfo"},
    {"LocalGameStateInfo", "OnBannerDownloadCallback"},
    {"GameStateInfo", "gameName"},
    {"GameStateInfo", "gameState"},
    {"GameStateInfo", "isNewGame"},
    {"GameStateInfo", "showName"},
    {"GameStateInfo", "version"},
    {"GameStateInfo", "iconInfo"},
    {"GameStateInfo", "adPic"},
    {"GameStateInfo", "GetGameState"},
    {"GameStateInfo", "SetGameState"},
    {"GameStateInfo", "OnIconDownloadCallback"},
    {"GameStateInfo", "OnAdPicDownloadCallback"},
    {"GameStateInfo", "OnGameStateChangeCallback"},
    {"GameState", "NotInstall"},
    {"GameState", "Latest"},
    // ---- local game state: pictures and their downloads
    {"LocalGameStateInfo", "GetBannerTexture"},
    {"LocalGameStateInfo", "GetAdPicTexture"},
    {"LocalGameStateInfo", "DownloadBanner"},
    {"GameStateInfo", "GetIcon"},
    {"GameStateInfo", "DownloadIcon"},
    {"GameStateInfo", "DownloadAdPic"},
    // ---- pack update
    {"GameDownloaderManager", "Instance"},
    {"GameDownloaderManager", "StartDownload"},
    {"GameDownloaderManager", "StartCheckDownloadSize"},
    {"GameDownloaderManager", "CancelDownload"},
    {"GameDownloaderManager", "AbortDownload"},
    {"GameDownloaderManager", "Reset"},
    {"GameDownloaderManager", "GetDownloader"},
    {"GameDownloaderManager", "DownloadingCount"},
    {"GameDownloaderManager", "OnUpdate"},
    {"GameDownloaderManager", "OnDone"},
    {"GameDownloaderManager", "OnError"},
    {"GameDownloader", "IsDone"},
    {"GameDownloader", "IsDownload"},
    {"GameDownloader", "IsFailed"},
    {"GameDownloader", "ErrorCode"},
    {"GameDownloader", "CurrentState"},
    {"GameDownloader", "CurrentStateCompleteValue"},
    {"GameDownloader", "CurrentStateTotalValue"},
    {"GameDownloader", "CurrentStateProgress"},
    {"GameDownloader", "CurrentProgress"},
    {"GameDownloader", "GamePackName"},
    {"GameDownloader", "TotalSize"},
    {"GameDownloader", "OnUpdate"},
    {"GameDownloader", "OnDone"},
    {"GameDownloader", "OnError"},
    {"GameDownloader.emState", "DownloadAssetBundle"},
    {"GameDownloader.emState", "Completed"},
    // ---- download side components
    {"PackageDownloader", "StartDownload"},
    {"PackageDownloader", "CancelDownload"},
    {"PackageDownloader", "AbortDownload"},
    {"PackageDownloader", "Reset"},
    {"PackageDownloader", "IsDone"},
    {"PackageDownloader", "IsFailed"},
    {"PackageDownloader", "ErrorCode"},
    {"PackageDownloader", "CurrentState"},
    {"PackageDownloader", "CurrentStateCompleteValue"},
    {"PackageDownloader", "CurrentStateTotalValue"},
    {"PackageDownloader", "OnUpdate"},
    {"PackageDownloader", "OnDone"},
    {"PackageDownloader.emState", "VerifyURL"},
    {"PackageDownloader.emState", "DownloadAssetBundle"},
    {"PackageDownloader.emState", "Completed"},
    {"PackageDownloader.emState", "Failed"},
    {"PackageDownloader.emState", "Cancel"},
    {"PackageDownloader.emState", "Abort"},
    {"ExtendResManager", "Instance"},
    {"ExtendResManager", "ExtendResInfoDic"},
    {"ExtendResManager", "DownloadOne"},
    {"ExtendResManager", "MergeInfo"},
    {"ExtendResInfo", "url"},
    {"ExtendResInfo", "localPath"},
    {"GameResourceManager", "RES_ROOT"},
    {"GameResourceManager", "GetAssetBundlePath"},
    {"GameResourceManager", "CheckAssetBundleIsReady"},
    {"GameResourceManager", "LoadScene"},
    {"GameResourceManager", "CheckIsSceneReady"},
    {"GameResourceManager", "GetSceneAssetBundles"},
    {"WebRequestDownloadTest", "url"},
    // ---- sub-game switching
    {"GameManager", "Instance"},
    {"GameManager", "SummaryInfo"},
    {"GameManager", "StartGame"},
    {"GameManager", "onStartGameCallback"},
    {"GameManager", "GetGameStateInfo"},
    {"GameManager", "GetAppResInfo"},
    {"GameManager", "CalcAssetBundleDownloadURLBySubGame"},
    {"GameManager", "localGameStateInfo"},
};

// Adds the Lua bindings on top of the start-up fixture. Tests set up packs or C++ records first,
// then let a script assert on them through Run, and some read the outcome back from C++.
class StartBindings : public start_test::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    RegisterAllLuaBindings();
  }
  void TearDown() override {
    // The catalogue instance is static and outlives a test. Without this reset, the "paint"
    // catalogue set by one test would still be there for the next.
    SummaryModel::Instance.reset();
    StartTest::TearDown();
  }
  // This is the environment of the running application, not a fresh state, so scripts see the same
  // managers that the C++ side steps. Globals set by one Run stay visible to a later one in the
  // same test.
  engine::lua::State& State() { return QualaManagerMain::Instance()->GetLuaEnv()->state(); }
  // A failed Lua assert comes back as an error result, and its message becomes the test failure.
  // ASSERT_TRUE leaves only this helper: the calling test is marked failed but carries on after
  // Run, so checks placed there must cope with a script that stopped halfway.
  void Run(const std::string& script) {
    auto result = State().DoString(script);
    ASSERT_TRUE(result.ok()) << result.error().message;
  }
};

TEST_F(StartBindings, EveryScriptFacingMemberIsReachableAndRefusesAWrongCallByName) {
  // A separate state is enough here, because the rows are looked up on the registered bindings and
  // need no running application. SetUp has registered them before this state is created.
  engine::lua::State lua;
  // ADD_FAILURE does not stop the test, so one run lists the missing rows together with the
  // members that accept a wrong call or refuse it without a clear error.
  for (const auto& row : engine::lua::MissingBindings(lua, kScriptFacing)) ADD_FAILURE() << engine::lua::Describe(row);
  for (const auto& problem : engine::lua::UncleanRefusals(lua, kScriptFacing)) ADD_FAILURE() << problem;
}

// Every function bound for scripts, of every subsystem: a call with values of
// a type none of them takes is refused with an error naming it.
TEST_F(StartBindings, EveryBoundFunctionRefusesAWrongCallByName) {
  engine::lua::State lua;
  const auto all = engine::lua::BindingTable();
  // Guards the loop below: with an empty or half-filled table it would have little or nothing to
  // check and would pass. The bound is a floor, so adding bindings does not require changing it.
  ASSERT_GT(all.size(), 1000u);
  for (const auto& problem : engine::lua::UncleanRefusals(lua, all)) ADD_FAILURE() << problem;
}

TEST_F(StartBindings, FrontDoorsAndLoadPatternsFromLua) {
  // The pack has to be in the packaged folder before the manager is stepped. Its name "mainapp"
  // and version 3, asserted at the end of the script, come from kMainPack.
  MainPack();
  // WaitForLaunch is polled between steps, because the launch moves on as the world is stepped.
  ASSERT_TRUE(StepUntil([] { return AssetBundleManager::Instance()->WaitForLaunch(); }));
  // This file is in no bundle. The script asks for it by its full path,
  // Assets/Resources/Texts/Note.txt, while the packs-only pattern is set, so LoadResources has to
  // reach built-in files whatever the pattern says.
  WriteResource("Texts/Note.txt", "built-in note");
  // LoadMainAppResource takes a path below Assets/MainApp/, so "LuaScripts/Launch.lua.txt" finds
  // the script in mainapp/scripts.bundle, and asking for it as an AudioClip gives nil instead of
  // an error. SetGameFolderName lowers the case: "Paint" is stored as "paint". LoadSceneAsync
  // hands Lua two values, and an unknown scene yields false and nil. HasAsset, in contrast, wants
  // the full asset path.
  Run(R"(
    local R = host.ResourcesManager
    R.LoadPattern = host.AssetBundleLoadPattern.new()
    assert(R.LoadPattern:ResourcesLoadPatternEnum() == host.LoadPatternEnum.AssetBundle)
    local script = R.LoadMainAppResource("TextAsset", "LuaScripts/Launch.lua.txt")
    assert(script ~= nil and script.text:find("launch script Start"), "main pack script")
    assert(R.LoadMainAppResource("AudioClip", "LuaScripts/Launch.lua.txt") == nil)  -- wrong type
    assert(R.LoadResources("TextAsset", "Assets/Resources/Texts/Note.txt").text == "built-in note")
    assert(R.Load("NoSuchType", "x", true) == nil)                                  -- logged, nil
    R.SetGameFolderName("Paint")
    assert(R.GAME_FOLDER == "paint")
    host.SceneResourcesManager.MAIN_APP_SCENE_PREFIX = "Menu_"
    assert(host.SceneResourcesManager.MAIN_APP_SCENE_PREFIX == "Menu_")
    local started, op = host.SceneResourcesManager.LoadSceneAsync(nil, "Menu_Nowhere", function() end)
    assert(started == false and op == nil)
    local packs = host.AssetBundleManager.Instance
    assert(packs.IsReady and packs.GamePackName == "mainapp" and packs.Version == 3)
    assert(packs.ErrorCode == host.emErrorCode.None)
    assert(packs:HasAsset("Assets/MainApp/Prefabs/GameLaunch.prefab"))
  )");
  // Read from C++ to prove that the assignment in Lua changed the static itself and did not just
  // put a field on the Lua table.
  EXPECT_EQ(SceneResourcesManager::MAIN_APP_SCENE_PREFIX, "Menu_");
}

// Scripts compare a pack manager's error with the numbers of the codes, and
// the log names the code.
TEST_F(StartBindings, AFailedPacksErrorReachesScriptsByNumberAndTheLogByName) {
  // Has to exist before the stepping below, since the launch error is logged during those steps.
  engine::testing::LogCapture log;
  // WaitForLaunch also returns true when the launch has ended in failure. A true result means
  // "finished", so callers still have to look at IsReady or ErrorCode.
  ASSERT_TRUE(StepUntil([] { return AssetBundleManager::Instance()->WaitForLaunch(); }));  // nothing shipped
  EXPECT_TRUE(log.Contains("[AssetBundleError] - LoadMainManifestFailed"));
  // The numbers are written out because scripts may compare against them directly, which makes
  // renumbering a code a breaking change. The last assert compares ErrorCode with both 101 and the
  // enum member. In Lua, values of different types are never equal, so this also shows that codes
  // reach scripts as plain numbers.
  Run(R"(
    local codes = {None = 0, ParameterError = 1, TimeOut = 2, PreprocessError = 3, LoadMainManifestFailed = 101,
      LoadResourcesManiFestFailed = 102, LoadResourcesPackagesFailed = 103, LoadNewMainManifestFailed = 104,
      LoadNewResourcesManiFestFailed = 105, NotFindAssetBundle = 201, InvalidURL = 1001, ServerNoResponse = 1002,
      DownloadFailed = 1003, DownloadMainConfigFileFailed = 1004, DownloadAssetBundleFailed = 1005,
      SpaceNotEnough = 1006, InvalidPackageName = 2001}
    for name, number in pairs(codes) do
      assert(host.emErrorCode[name] == number, name .. " is " .. tostring(host.emErrorCode[name]))
    end
    local packs = host.AssetBundleManager.Instance
    assert(packs.ErrorCode == 101 and packs.ErrorCode == host.emErrorCode.LoadMainManifestFailed)
  )");
}

// Goes both ways across the language border: a catalogue filled in C++ is read from Lua, then a
// game state built in Lua is saved and read back in C++.
TEST_F(StartBindings, CatalogueAndLocalStateFromLua) {
  auto summary = std::make_shared<SummaryModel>();
  // Lists are indexed from 1 in Lua, so this first element is gamelist[1] in the script. Maps keep
  // their string keys, which is why gameconfig.paint works there.
  summary->gamelist = {"paint"};
  // Names are matched as part of the text, not as whole entries: "games" counts as disabled
  // because it occurs inside "moregames", while "album" occurs nowhere.
  summary->disableInReview = "moregames,rate";
  AppResInfo paint;
  paint.version = 5;
  paint.icon.filename = "icon.png";
  summary->gameconfig["paint"] = paint;
  // Must be set before Run, because the script starts by reading SummaryModel.Instance.
  SummaryModel::Instance = summary;
  // The order inside the script matters. gameName is set first because the change callback is
  // passed that name, and the callback is added before SetGameState so that it sees the change.
  // Plain Lua tables are accepted for iconInfo and for the whole mLocalGameStateInfo map, whose
  // key "paint" is what GetGameList and GetGameStateInfo work from. GameState.Latest is the number
  // 2.
  Run(R"(
    local s = host.SummaryModel.Instance
    assert(s.gamelist[1] == "paint")
    assert(s.gameconfig.paint.version == 5 and s.gameconfig.paint.icon.filename == "icon.png")
    assert(s:DisabledThisInReview("games") and not s:DisabledThisInReview("album"))
    local state = host.LocalGameStateInfo.Instance
    local game = host.GameStateInfo.new()
    game.gameName = "paint"
    game.iconInfo = {filename = "icon.png", version = 2}
    Changed = ""
    game.OnGameStateChangeCallback:Add(function(name) Changed = name end)
    state.mLocalGameStateInfo = {paint = game}
    game:SetGameState(host.GameState.Latest)
    assert(Changed == "paint" and game:GetGameState() == 2)
    assert(state:GetGameList()[1] == "paint")
    assert(state:GetGameStateInfo("paint").iconInfo.version == 2)
    assert(state:Save())
  )");
  // Parses the file that the script's Save wrote, rather than asking the live instance, so the
  // values below must have survived the trip through JSON.
  auto saved = LocalGameStateInfo::FromJson(Read(LocalGameStateInfo::FilePath()));
  // This assert and the next stop the test before a missing record is dereferenced by the checks
  // that follow.
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->GetGameStateInfo("paint"));
  // 2 is GameState.Latest, set through SetGameState in Lua; the icon file name came in through a
  // plain Lua table.
  EXPECT_EQ(saved->GetGameStateInfo("paint")->gameState, 2);
  EXPECT_EQ(saved->GetGameStateInfo("paint")->iconInfo.filename, "icon.png");
}

}  // namespace
