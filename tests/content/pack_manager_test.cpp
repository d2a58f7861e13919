// The pack managers on real packs built with packtool: installing the shipped
// copy (first run, updates, interruptions), launching, loading bundles, and
// hostile pack files.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/Common.h"
#include "content_test_support.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Document.h"
#include "engine/assets/Serialization.h"
#include "engine/core/MainThread.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/native/Bridge.h"
#include "engine/assets/Resources.h"
#include "shell/ZNNativeCalls.h"

using namespace content_test;
using engine::testing::LogCapture;
using Json = engine::Json;

namespace {

// Tests drive the two pack managers from outside: a pack is built into the shipped folder, the
// managers are stepped frame by frame, and the installed files, saved preferences, log lines and
// loaded assets are compared with what is expected. The settings and the app version must be in
// place before a test first asks for a manager instance, since the launch works from them. A
// restart is imitated by resetting the engine's global state while the files on disk stay, so a
// test must fetch the manager again afterwards. The descriptions and sources at the top feed the
// pack builder, and several expected values further down follow from their order and dependencies.
const std::vector<std::string> kMainBundles = {"mainapp/lua/base.bundle", "mainapp/lua/menu.bundle",
                                               "mainapp/lua/page.bundle", "mainapp/ui/panel.bundle",
                                               "mainapp/ui/texts.bundle", "mainapp/scenes/menu.bundle"};

// Six bundles in three folders; with `extra`, a seventh in a folder of its own.
std::string MainDescription(unsigned version, bool extra = false) {
  // The text stops inside the still open "bundles" array so that the optional seventh bundle can
  // be appended before the bracket is closed. The dependencies form a chain that tests rely on:
  // scenes/menu needs ui/panel, which needs lua/menu, which needs lua/base; lua/page needs
  // lua/base alone, and ui/texts needs nothing.
  std::string text = R"({"pack": "mainapp", "version": )" + std::to_string(version) + R"(, "bundles": [
    {"name": "mainapp/lua/base.bundle", "assets": ["Assets/MainApp/Lua/Base.lua.txt"]},
    {"name": "mainapp/lua/menu.bundle", "assets": ["Assets/MainApp/Lua/Menu.lua.txt"],
     "dependencies": ["mainapp/lua/base.bundle"]},
    {"name": "mainapp/lua/page.bundle", "assets": ["Assets/MainApp/Lua/Page.lua.txt"],
     "dependencies": ["mainapp/lua/base.bundle"]},
    {"name": "mainapp/ui/panel.bundle", "assets": ["Assets/MainApp/UI/Panel.prefab"],
     "dependencies": ["mainapp/lua/menu.bundle"]},
    {"name": "mainapp/ui/texts.bundle", "assets": ["Assets/MainApp/UI/Hello.txt"]},
    {"name": "mainapp/scenes/menu.bundle",
     "scenes": ["Assets/MainApp/Scenes/MainApp_Menu.scene", "Assets/MainApp/Scenes/Game001_TestScene.scene"],
     "dependencies": ["mainapp/ui/panel.bundle"]})";
  if (extra) text += R"(, {"name": "mainapp/extra/new.bundle", "assets": ["Assets/MainApp/Extra/New.txt"]})";
  // Package "Base" names lua/base twice on purpose. Its four entries map to the bundles base,
  // menu, texts and base again, so a query for the package has to give three bundles from the
  // list, followed by the scenes bundle that holds Game001_TestScene.
  text += R"(], "packages": {"Base": ["assets/mainapp/lua/base.lua.txt", "assets/mainapp/lua/menu.lua.txt",
                                       "assets/mainapp/ui/hello.txt", "assets/mainapp/lua/base.lua.txt"]}})";
  return text;
}

// The same sources go to the builder for both pack versions. Extra/New.txt is in this list even
// when the description leaves its bundle out, so the description alone decides what a pack
// contains.
const std::vector<std::pair<std::string, std::string>> kMainSources = {
    {"Assets/MainApp/Lua/Base.lua.txt", "base = 1"},
    {"Assets/MainApp/Lua/Menu.lua.txt", "menu = 2"},
    {"Assets/MainApp/Lua/Page.lua.txt", "page = 3"},
    {"Assets/MainApp/UI/Panel.prefab", R"({"objects": [{"name": "Panel"}]})"},
    {"Assets/MainApp/UI/Hello.txt", "hello"},
    {"Assets/MainApp/Extra/New.txt", "new in version 2"},
    {"Assets/MainApp/Scenes/MainApp_Menu.scene", R"({"objects": [{"name": "MenuRoot"}]})"},
    {"Assets/MainApp/Scenes/Game001_TestScene.scene", R"({"objects": [{"name": "TestRoot"}]})"},
};

// The pack name is lower case, while tests also launch it as "ColorBook"; that works because the
// manager stores the name in lower case.
const char* kGameDescription = R"({"pack": "colorbook", "version": 1, "bundles": [
    {"name": "colorbook/texts.bundle", "assets": ["Assets/Game/colorbook/Texts/Page.txt"]},
    {"name": "colorbook/scenes.bundle", "scenes": ["Assets/Game/colorbook/Scenes/ColorBook_Page.scene"],
     "dependencies": ["colorbook/texts.bundle"]}]})";

const std::vector<std::pair<std::string, std::string>> kGameSources = {
    {"Assets/Game/colorbook/Texts/Page.txt", "a page"},
    {"Assets/Game/colorbook/Scenes/ColorBook_Page.scene", R"({"objects": [{"name": "PageRoot"}]})"},
};

// Progress mark of the first install: 0 is saved before copying starts and 1 once the copy has
// finished. Tests read it with fallback -1, so a mark that was not saved at all differs from both.
const std::string kCopiedKey = "mainapp_CopyAllInitialFiles_IsFinished";

// Fixture with the app's folders, settings and version under the test's control. Pointers to a
// manager are good only until Restart or Wipe, which reset the world the managers live in; after
// either, tests call Instance() or a launch helper again.
class PackManagerTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    UseSettings({});
    AnswerAppVersion("1.0.0");
  }

  // The settings record: hot fixes on, plus the given fields.
  void UseSettings(const Json& fields) {
    // The record is built from the defaults at each call and not merged with an earlier one, so a
    // field given before is lost unless it is passed again. The given fields are applied last and
    // can override a default, as {"IsNeedHotFix", false} does.
    Json record = {{"type", "SettingAsset"}, {"IsNeedHotFix", true}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    WriteResource("SettingAsset.asset", record.dump());
  }
  void AnswerAppVersion(const std::string& version) {
    // Kept so that Restart can give the native bridge the same answer again; without it a
    // restarted app would depend on whatever the bridge still held.
    appVersion_ = version;
    engine::native::Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 18, version);
  }

  // As after the app was killed and started again: objects, routines and
  // unsaved preferences are gone, files stay.
  void Restart() {
    // These are process-wide objects, so each needs its own reset, or the next Instance() would
    // find the manager of the previous run. Preferences that were set but not saved are lost here,
    // which is what lets tests tell a saved mark from one held in memory.
    engine::World::Reset();
    engine::MainThread::Reset();
    engine::Prefs::Reset();
    engine::Resources::Reset();
    host = nullptr;
    AnswerAppVersion(appVersion_);
  }
  // A device that never ran the app, with nothing shipped either.
  void Wipe() {
    // Restarting comes first so that no routine of the old run is stepped while its folders are
    // emptied. The two folders themselves stay; other folders below temp are not touched, so a
    // test that writes there clears them itself.
    Restart();
    for (const fs::path& folder : {persistent, packaged})
      if (fs::exists(folder))
        for (auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    // The preferences file lies in the persistent folder and has just been deleted, so values that
    // may have been read from it in the meantime must be dropped too.
    engine::Prefs::Reset();
  }

  fs::path Shipped() const { return packaged / "AssetBundle"; }
  // Bundle names begin with the pack name and are placed below the pack's folder, so the name
  // shows up twice in a full path: "mainapp/lua/base.bundle" is installed as
  // AssetBundle/mainapp/mainapp/lua/base.bundle. The bundle manifest is a file called AssetBundle
  // directly in the pack's folder.
  fs::path Installed() const { return persistent / "AssetBundle"; }

  // Building again goes into the same shipped folder, which is how a test replaces the shipped
  // version with another after a restart.
  void ShipMain(unsigned version, bool extra = false) { BuildPack(MainDescription(version, extra), kMainSources, Shipped()); }
  void ShipGame() { BuildPack(kGameDescription, kGameSources, Shipped()); }

  // Asking for the instance is enough to start the main pack's launch. WaitForLaunch also turns
  // true when a launch has failed, so callers still have to check IsReady. The check is an EXPECT
  // because a fatal assertion cannot be used in a function that returns a value.
  AssetBundleManager* LaunchMain() {
    AssetBundleManager* main = AssetBundleManager::Instance();
    EXPECT_TRUE(StepUntil([&] { return main->WaitForLaunch(); }));
    return main;
  }
  // Unlike the main manager, this one has no pack until Launch names one. As with LaunchMain, the
  // wait ends on failure as well, and the failure tests use this helper for that reason.
  AssetBundleSubGameManager* LaunchGame(const std::string& game) {
    AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
    sub->Launch(game);
    EXPECT_TRUE(StepUntil([&] { return sub->WaitForLaunch(); }));
    return sub;
  }

  // Every file below the folder, relative, sorted.
  static std::vector<std::string> Files(const fs::path& root) {
    std::vector<std::string> out;
    // A missing folder gives an empty list instead of an exception from the iterator, so a test
    // for "nothing installed" holds whether the folder is absent or just empty.
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) out.push_back(e.path().lexically_relative(root).generic_string());
    // Directory iteration has no fixed order; sorting makes the result comparable with a written
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }
  int InstalledBundles() const {
    int n = 0;
    // Checks presence and not content, and covers the six standard bundles, so the result runs
    // from 0 to 6 and the extra bundle of version 2 is not counted.
    for (const std::string& b : kMainBundles) n += fs::exists(Installed() / "mainapp" / b);
    return n;
  }
  // The package list is left out on purpose: the install does not copy it, so requiring it would
  // make a complete install look partial.
  bool WholePackInstalled() const {
    return InstalledBundles() == static_cast<int>(kMainBundles.size()) &&
           fs::exists(Installed() / "mainapp" / "AssetBundle") &&
           fs::exists(Installed() / "mainapp" / "ResourcesManifest.cfg");
  }
  // Preferences as the disk has them (a kill loses what was not saved).
  int StoredInt(const std::string& key, int fallback) {
    // Reloading replaces the values in memory with those on disk, so a value that was set but not
    // saved shows up as the fallback.
    engine::Prefs::Reload();
    return engine::Prefs::GetInt(key, fallback);
  }

  std::string appVersion_;
};

// ---------------------------------------------------------------- installing

TEST_F(PackManagerTest, FirstRunInstallsTheShippedPackInOrder) {
  ShipMain(3);
  LogCapture log;
  AssetBundleManager* main = AssetBundleManager::Instance();
  // The mark is stored (and saved) before the first file is copied.
  EXPECT_EQ(StoredInt(kCopiedKey, -1), 0);
  EXPECT_FALSE(main->WaitForLaunch());

  // Collects file names in the order they first appear. Files that turn up in the same frame are
  // added in sorted order, so the list shows the copy order between frames only: if ui/texts and
  // scenes/menu arrived together, scenes would come first and the comparison would fail. A
  // temporary name seen in some frame would stay in the list and fail it as well.
  std::vector<std::string> order;
  auto note = [&] {
    for (const std::string& f : Files(Installed() / "mainapp"))
      if (std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
  };
  ASSERT_TRUE(StepUntil([&] {
    // Noted before the launch is polled, so the files of the last frame are recorded even when
    // that poll ends the loop.
    note();
    return main->WaitForLaunch();
  }));

  EXPECT_TRUE(main->IsReady());
  EXPECT_FALSE(main->IsFailed());
  EXPECT_EQ(main->ErrorCode(), emErrorCode::None);
  EXPECT_EQ(main->GamePackName, "mainapp");
  EXPECT_EQ(main->Version, 3u);
  EXPECT_EQ(main->ResRoot(), Installed().string() + "/mainapp/");
  ASSERT_TRUE(main->MainManifest());
  ASSERT_TRUE(main->ResourcesManifest());
  ASSERT_TRUE(main->ResourcesPackages());

  // Configuration first (bundle manifest, then the pack manifest), then the bundles in manifest order.
  std::vector<std::string> expected = {"AssetBundle", "ResourcesManifest.cfg"};
  expected.insert(expected.end(), kMainBundles.begin(), kMainBundles.end());
  EXPECT_EQ(order, expected);
  // Every shipped file but the package list is installed byte for byte; bundles sharing a folder all stay.
  for (const std::string& f : expected) EXPECT_EQ(Read(Installed() / "mainapp" / f), Read(Shipped() / "mainapp" / f)) << f;
  EXPECT_FALSE(fs::exists(Installed() / "mainapp" / "ResourcesPackage.cfg"));
  EXPECT_FALSE(fs::exists(Installed() / "Cache" / ".launch" / "mainapp" / "ResourcesManifest.cfg"));

  EXPECT_EQ(StoredInt(kCopiedKey, -1), 1);
  EXPECT_EQ(engine::Prefs::GetString("Copied_Version_mainapp"), "1.0.0");
  EXPECT_EQ(main->IsCopiedAllInitialFilesKey(), kCopiedKey);
  EXPECT_EQ(main->CopiedVersionKey(), "Copied_Version_mainapp");
  // This key carries the app version and not the pack name, so a new app version has a key that is
  // not set yet and the clearing step can run again.
  EXPECT_EQ(main->IsCacheClearedKey(), "IsCleared_1.0.0");

  EXPECT_TRUE(log.Contains("mainapp  Start => CopyAllInitialFiles"));
  EXPECT_TRUE(log.Contains("mainapp   => CopyAllInitialFiles : copy assetbundle"));
  EXPECT_TRUE(log.Contains("mainapp    => CopyAllInitialFiles : mainapp/lua/menu.bundle"));
  EXPECT_TRUE(log.Contains("mainapp => CopyAllInitialFiles End"));
  EXPECT_TRUE(log.Contains("mainapp AssetbundleSubGameManager launch finish:mainapp"));
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
}

// The bundles of a first install are copied in batches on the copy thread,
// the first frames a file and then a few: fifty bundles take a handful of
// frames (one bundle took three), every one whole and in place.
TEST_F(PackManagerTest, AFiftyBundleInstallTakesAFewFrames) {
  std::string bundles;
  std::vector<std::pair<std::string, std::string>> sources;
  for (int i = 0; i < 50; ++i) {
    const std::string asset = "Assets/MainApp/Many/S" + std::to_string(i) + ".txt";
    // The comma goes in front of each entry but the first, which keeps the hand-built array valid
    // JSON.
    bundles += std::string(i ? "," : "") + R"({"name": "mainapp/many/b)" + std::to_string(i) + R"(.bundle", "assets": [")" +
               asset + "\"]}";
    sources.emplace_back(asset, Filler("bundle " + std::to_string(i), 500));
  }
  BuildPack(R"({"pack": "mainapp", "version": 1, "bundles": [)" + bundles + "]}", sources, Shipped());
  AssetBundleManager* main = AssetBundleManager::Instance();
  int frames = 0;
  // Steps are counted here, which StepUntil does not report. The limit of 200 ends a stuck launch,
  // and the readiness assertion below then fails instead of the test hanging.
  while (!main->WaitForLaunch() && frames < 200) {
    Step();
    ++frames;
  }
  ASSERT_TRUE(main->IsReady());
  // At three frames a bundle, fifty bundles would need 150 frames, and even one a frame would need
  // 50, so a limit of 8 can be met only by copying in batches.
  EXPECT_LE(frames, 8);
  for (int i = 0; i < 50; ++i) {
    const std::string name = "mainapp/many/b" + std::to_string(i) + ".bundle";
    EXPECT_EQ(Read(Installed() / "mainapp" / name), Read(Shipped() / "mainapp" / name)) << name;
  }
  EXPECT_EQ(Files(Installed() / "mainapp" / "mainapp" / "many").size(), 50u);  // no temporary left
  EXPECT_EQ(StoredInt(kCopiedKey, -1), 1);
}

TEST_F(PackManagerTest, SecondRunCopiesNothing) {
  ShipMain(3);
  LaunchMain();
  Restart();
  // Created after the first launch so that the copy messages of the real install are not captured;
  // any found here belong to the second run.
  LogCapture log;
  AssetBundleManager* main = LaunchMain();
  EXPECT_TRUE(main->IsReady());
  EXPECT_EQ(main->Version, 3u);
  EXPECT_FALSE(log.Contains("CopyAllInitialFiles"));
  EXPECT_FALSE(log.Contains("COPY TRUE"));
  EXPECT_FALSE(fs::exists(Installed() / "Cache" / ".launch" / "mainapp" / "ResourcesManifest.cfg"));  // staged copy removed
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

// Each case installs version 1 under app version 1.0.0, restarts with one thing changed and checks
// whether the pack is copied again. A higher shipped pack version or an unreadable installed
// manifest leads to a copy, a lower or equal version does not, and a new app version counts only
// when isSingleGameApp is set.
TEST_F(PackManagerTest, ReinstallRulesAfterAnUpdate) {
  struct Case {
    std::string name;
    unsigned shippedAgain;
    bool singleGameApp;
    std::string appVersionAgain;
    bool damageInstalledManifest;
    std::string copyLog;  // empty: no copy
  };
  const std::vector<Case> cases = {
      {"same version", 1, false, "1.0.0", false, ""},
      {"higher version", 2, false, "1.0.0", false,
       "mainapp  COPY TRUE: Current Version smaller than Resource Version :1  <  2"},
      {"lower version", 0, false, "1.0.0", false, ""},
      {"single-game app, same app version", 1, true, "1.0.0", false, ""},
      {"single-game app, new app version", 1, true, "1.1.0", false, "mainapp  do_initial_copy ===> Sub true"},
      {"multi-game app, new app version", 1, false, "1.1.0", false, ""},
      {"installed manifest damaged", 1, false, "1.0.0", true, "mainapp  COPY TRUE: ResourcesManifest Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wipe();
    AnswerAppVersion("1.0.0");
    UseSettings({{"isSingleGameApp", c.singleGameApp}});
    ShipMain(1);
    ASSERT_TRUE(LaunchMain()->IsReady());

    Restart();
    // Has to follow Restart, which answers with the remembered version; set before it, the old run
    // would still see the new version.
    AnswerAppVersion(c.appVersionAgain);
    // Version 2 is shipped with the seventh bundle, so that loading its text later proves the new
    // manifest is in use and not the one installed first.
    ShipMain(c.shippedAgain, /*extra=*/c.shippedAgain == 2);
    if (c.damageInstalledManifest) Write(Installed() / "mainapp" / "ResourcesManifest.cfg", "{ not json");
    LogCapture log;
    AssetBundleManager* main = LaunchMain();
    ASSERT_TRUE(main->IsReady());
    const bool copied = !c.copyLog.empty();
    EXPECT_EQ(log.Contains("mainapp  Start => CopyAllInitialFiles"), copied);
    if (copied) {
      EXPECT_TRUE(log.Contains(c.copyLog));
      // The stored value is the app version at the time of the copy, not the pack version: in the
      // single-game case with a new app version it becomes 1.1.0 while the pack stays at version
      // 1.
      EXPECT_EQ(engine::Prefs::GetString("Copied_Version_mainapp"), c.appVersionAgain);
      // Served from the manifest the copy installed: its version, and a bundle only it lists.
      EXPECT_EQ(main->Version, c.shippedAgain);
      EXPECT_EQ(Read(Installed() / "mainapp" / "ResourcesManifest.cfg"), Read(Shipped() / "mainapp" / "ResourcesManifest.cfg"));
    } else {
      // With shipped version 0 over installed version 1 the manager keeps reporting 1, so an older
      // shipped pack does not replace a newer installed one.
      EXPECT_EQ(main->Version, 1u);
    }
    if (c.shippedAgain == 2) {
      EXPECT_TRUE(fs::exists(Installed() / "mainapp" / "mainapp/extra/new.bundle"));
      auto text = main->LoadAsset<engine::TextAsset>("Assets/MainApp/Extra/New.txt");
      ASSERT_TRUE(text);
      EXPECT_EQ(text->text(), "new in version 2");
    }
  }
}

// Stops an install at three points and checks that the next start finishes it. In both runs
// servedHalf watches each frame for a manager that says it is ready while files are still missing.
TEST_F(PackManagerTest, InterruptedInstallIsCompletedByTheNextStart) {
  struct Case {
    std::string name;
    std::function<bool()> killWhen;
  };
  const std::vector<Case> cases = {
      {"after the bundle manifest", [&] { return fs::exists(Installed() / "mainapp" / "AssetBundle"); }},
      {"after one bundle", [&] { return InstalledBundles() >= 1; }},
      {"after four bundles", [&] { return InstalledBundles() >= 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wipe();
    ShipMain(1);
    AssetBundleManager* main = AssetBundleManager::Instance();
    bool servedHalf = false;
    ASSERT_TRUE(StepUntil([&] {
      servedHalf |= main->IsReady() && !WholePackInstalled();
      return c.killWhen();
    }));
    // These two assertions guard the test itself. If the whole pack arrived before the stop
    // condition was seen, there would be no interruption to recover from and the rest would pass
    // without testing anything.
    ASSERT_FALSE(main->IsReady());
    ASSERT_FALSE(WholePackInstalled());

    Restart();  // the kill
    // The fallback is 1, so a missing mark fails here too; 0 means the mark was on disk before the
    // stop.
    EXPECT_EQ(engine::Prefs::GetInt(kCopiedKey, 1), 0);
    LogCapture log;
    main = AssetBundleManager::Instance();
    // In the later two cases bundles are already in the installed folder at this moment, yet
    // nothing may be served until the launch has finished and the pack is known to be whole.
    EXPECT_FALSE(main->LoadAsset<engine::TextAsset>("Assets/MainApp/Lua/Base.lua.txt"));
    ASSERT_TRUE(StepUntil([&] {
      servedHalf |= main->IsReady() && !WholePackInstalled();
      return main->WaitForLaunch();
    }));
    EXPECT_FALSE(servedHalf);
    ASSERT_TRUE(main->IsReady());
    EXPECT_TRUE(WholePackInstalled());
    EXPECT_TRUE(log.Contains("mainapp  Start => CopyAllInitialFiles"));
    EXPECT_EQ(StoredInt(kCopiedKey, -1), 1);
    EXPECT_EQ(Files(Installed() / "mainapp" / "mainapp").size(), kMainBundles.size());  // no temporary left
    auto text = main->LoadAsset<engine::TextAsset>("Assets/MainApp/Lua/Base.lua.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "base = 1");
  }
}

TEST_F(PackManagerTest, InterruptionAfterTheConfigurationCopyIsSeenByTheMark) {
  ShipMain(1);
  AssetBundleManager* main = AssetBundleManager::Instance();
  // Two bundles present means both configuration files are already installed, since they are
  // copied first. The next start therefore compares version 1 with version 1, and the mark, still
  // 0, is the one thing that shows the install is unfinished. The bundle folders are then deleted
  // before copying again.
  ASSERT_TRUE(StepUntil([&] { return InstalledBundles() >= 2; }));
  Restart();
  LogCapture log;
  main = LaunchMain();
  ASSERT_TRUE(main->IsReady());
  EXPECT_TRUE(log.Contains("mainapp  COPY TRUE: Current Version == Resource Version :1  ==  1     " + kCopiedKey + ":0"));
  EXPECT_TRUE(log.Contains("mainapp   Delete directory:" + (Installed() / "mainapp" / "mainapp" / "lua").string()));
  EXPECT_TRUE(WholePackInstalled());
}

TEST_F(PackManagerTest, RealtimeHotFixInstallsBundlesWhenFirstLoaded) {
  UseSettings({{"IsRealtimeHotFix", true}});
  ShipMain(1);
  AssetBundleManager* main = LaunchMain();
  ASSERT_TRUE(main->IsReady());
  EXPECT_EQ(InstalledBundles(), 0);
  EXPECT_TRUE(fs::is_directory(Installed() / "mainapp" / "mainapp" / "ui"));  // folders are made ready
  // In this mode the mark becomes 1 with no bundle installed, so 1 means that the initial step is
  // done and not that the bundles are on disk.
  EXPECT_EQ(StoredInt(kCopiedKey, -1), 1);

  auto panel = main->LoadAsset<engine::ObjectTemplate>("Assets/MainApp/UI/Panel.prefab");
  ASSERT_TRUE(panel);
  // The bundle and what it needs were copied on demand, nothing else.
  EXPECT_EQ(Files(Installed() / "mainapp" / "mainapp"),
            (std::vector<std::string>{"lua/base.bundle", "lua/menu.bundle", "ui/panel.bundle"}));
}

// With hot fixes off, the installed folder has to stay empty both after the launch and after a
// load, although the manager answers and serves assets as usual.
TEST_F(PackManagerTest, WithoutHotFixesThePackIsServedFromTheShippedFolder) {
  UseSettings({{"IsNeedHotFix", false}});
  ShipMain(4);
  LogCapture log;
  AssetBundleManager* main = LaunchMain();
  ASSERT_TRUE(main->IsReady());
  EXPECT_EQ(main->Version, 4u);
  EXPECT_EQ(Files(Installed() / "mainapp"), std::vector<std::string>{});
  auto text = main->LoadAsset<engine::TextAsset>("Assets/MainApp/UI/Hello.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "hello");
  EXPECT_EQ(Files(Installed() / "mainapp"), std::vector<std::string>{});  // nothing copied on demand either
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

TEST_F(PackManagerTest, ClearingStepRemovesInstalledPacksAndPictureCachesOncePerAppVersion) {
  UseSettings({{"IsClearCache", true}});
  ShipMain(1);
  LaunchMain();
  Write(Installed() / "mainapp" / "stale.bin", "old");
  const fs::path cache = temp / "cache";
  Write(cache / "colorbook" / "icon.png", "png");
  Write(cache / "keep" / "icon.png", "png");
  Write(temp / "escape" / "kept.txt", "outside");
  // The game names in this file select the picture caches to delete. "colorbook" is listed and its
  // cache goes, "keep" is not listed and stays. "../escape" would lead from temp/cache to
  // temp/escape, where kept.txt was put to show that the name is refused.
  Write(persistent / "localgamestateinfo.json",
        R"({"mLocalGameStateInfo": {"colorbook": {}, "../escape": {}, "/abs": {}}, "mLocalBannerInfoDic": {}})");
  // The launch above has already used up this version's clearing, so its key is deleted to make
  // the next start clear again. The deletion must be saved, because Restart drops unsaved changes.
  engine::Prefs::DeleteKey("IsCleared_1.0.0");
  engine::Prefs::Save();

  Restart();
  LogCapture log;
  AssetBundleManager* main = LaunchMain();
  ASSERT_TRUE(main->IsReady());
  EXPECT_TRUE(log.Contains("Delete cached assetbundle: True"));
  EXPECT_FALSE(fs::exists(Installed() / "mainapp" / "stale.bin"));
  EXPECT_TRUE(WholePackInstalled());  // installed again from the shipped copy
  EXPECT_FALSE(fs::exists(cache / "colorbook"));
  EXPECT_TRUE(fs::exists(cache / "keep" / "icon.png"));
  EXPECT_TRUE(fs::exists(temp / "escape" / "kept.txt"));
  EXPECT_TRUE(log.Contains("refused game name \"../escape\""));
  EXPECT_EQ(StoredInt("IsCleared_1.0.0", 0), 1);

  // Once per app version.
  Write(Installed() / "mainapp" / "stale.bin", "old");
  // Clearing is still switched on and the stale file is back, but the key for 1.0.0 now holds 1,
  // so this start must leave the file alone.
  Restart();
  LogCapture again;
  LaunchMain();
  EXPECT_FALSE(again.Contains("Delete cached assetbundle"));
  EXPECT_TRUE(fs::exists(Installed() / "mainapp" / "stale.bin"));
}

// ---------------------------------------------------------------- failing launches

TEST_F(PackManagerTest, LaunchFailuresEndInTheirCode) {
  // The ship function runs after the good pack has been built and spoils one file of it. In the
  // first case both manifests are missing and the bundle manifest's code is the one expected; a
  // missing and an empty pack manifest end in the same code.
  struct Case {
    std::string name;
    std::function<void(const fs::path& shippedGame)> ship;
    emErrorCode code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"not shipped and not downloaded", [](const fs::path&) {}, emErrorCode::LoadMainManifestFailed,
       "[AssetBundleError] - LoadMainManifestFailed\ncolorbook Can't load MainManifest file!"},
      {"no pack manifest", [](const fs::path& g) { fs::remove(g / "ResourcesManifest.cfg"); },
       emErrorCode::LoadResourcesManiFestFailed,
       "[AssetBundleError] - LoadResourcesManiFestFailed\ncolorbook Can't load ResourcesInfo file!"},
      {"empty pack manifest", [](const fs::path& g) { Write(g / "ResourcesManifest.cfg", ""); },
       emErrorCode::LoadResourcesManiFestFailed, "colorbook Can't load ResourcesInfo file!"},
      {"empty bundle manifest", [](const fs::path& g) { Write(g / "AssetBundle", ""); },
       emErrorCode::LoadMainManifestFailed, "colorbook Can't load MainManifest file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wipe();
    // The case is recognised by the start of its name, so renaming it would ship the pack and turn
    // the expected failure into a successful launch.
    if (c.name.rfind("not shipped", 0) != 0) ShipGame();
    c.ship(Shipped() / "colorbook");
    LogCapture log;
    AssetBundleSubGameManager* sub = LaunchGame("ColorBook");
    EXPECT_TRUE(sub->WaitForLaunch());
    EXPECT_TRUE(sub->IsFailed());
    EXPECT_FALSE(sub->IsReady());
    EXPECT_EQ(sub->ErrorCode(), c.code);
    EXPECT_EQ(sub->GamePackName, "colorbook");
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_TRUE(log.Contains("colorbook  assetbundle manager Launch Fail!"));
    EXPECT_FALSE(sub->LoadAsset<engine::TextAsset>("Assets/Game/colorbook/Texts/Page.txt"));
    // After a failed launch, loads return null for assets and scenes alike, even where the bundle
    // files themselves are present and whole.
    EXPECT_FALSE(sub->LoadSceneAsync("ColorBook_Page"));
  }
}

// ---------------------------------------------------------------- bundles

TEST_F(PackManagerTest, BundleLoadsKeepToTheirPackAndRepairMissingFiles) {
  ShipMain(1);
  ShipGame();
  AssetBundleManager* main = LaunchMain();
  AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
  EXPECT_FALSE(sub->LoadAssetBundle("colorbook/texts.bundle"));  // no game yet
  sub = LaunchGame("colorbook");
  ASSERT_TRUE(sub->IsReady());

  // A manager accepts bundle names of its own pack only: the main one refuses a colorbook bundle
  // and the game one a mainapp bundle, although both packs are launched and both files exist.
  EXPECT_FALSE(main->LoadAssetBundle("colorbook/texts.bundle"));
  EXPECT_FALSE(main->LoadAssetBundle(""));
  EXPECT_FALSE(sub->LoadAssetBundle("mainapp/ui/texts.bundle"));
  auto texts = main->LoadAssetBundle("mainapp/ui/texts.bundle");
  ASSERT_TRUE(texts);
  EXPECT_EQ(main->LoadAssetBundle("mainapp/ui/texts.bundle"), texts);  // mapped
  // Each manager class has its own static map of loaded bundles, so a bundle loaded by one does
  // not appear in the other's map.
  EXPECT_EQ(AssetBundleManager::assetbundleDic.count("mainapp/ui/texts.bundle"), 1u);
  EXPECT_EQ(AssetBundleSubGameManager::assetbundleDic.count("mainapp/ui/texts.bundle"), 0u);

  // A bundle missing from the installed folder is copied from the shipped one at once.
  fs::remove(Installed() / "colorbook" / "colorbook/texts.bundle");
  auto page = sub->LoadAssetBundle("colorbook/texts.bundle");
  ASSERT_TRUE(page);
  EXPECT_TRUE(fs::exists(Installed() / "colorbook" / "colorbook/texts.bundle"));
  EXPECT_EQ(sub->FindAllAssetNames("colorbook/texts.bundle"),
            std::vector<std::string>{"assets/game/colorbook/texts/page.txt"});
}

TEST_F(PackManagerTest, DependenciesLoadFirstFromEitherPack) {
  ShipMain(1);
  AssetBundleManager* main = LaunchMain();
  auto scenes = main->LoadAssetBundleAndDependencies("mainapp/scenes/menu.bundle", true);
  ASSERT_TRUE(scenes);
  std::vector<std::string> loaded;
  // The list comes back in load order, which shows the whole chain resolved from the far end:
  // base, menu, panel, then the scenes bundle asked for. lua/page and ui/texts are missing from it
  // because nothing in the chain needs them.
  for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles()) loaded.push_back(b->name());
  EXPECT_EQ(loaded, (std::vector<std::string>{"mainapp/lua/base.bundle", "mainapp/lua/menu.bundle",
                                              "mainapp/ui/panel.bundle", "mainapp/scenes/menu.bundle"}));

  LogCapture log;
  EXPECT_FALSE(main->LoadAssetBundleAndDependencies("", true));
  EXPECT_TRUE(log.Contains("assetbundlename is null!"));
  // Both copies have to go, since a bundle missing from the installed folder alone would be copied
  // again from the shipped one and the load would succeed.
  fs::remove(Installed() / "mainapp" / "mainapp/lua/page.bundle");
  fs::remove(Shipped() / "mainapp" / "mainapp/lua/page.bundle");
  EXPECT_TRUE(main->LoadAssetBundleAndDependencies("mainapp/lua/page.bundle", false) == nullptr);
}

// The main manager refuses a relaunch while it is launching, and a ready one stops being ready at
// once when it accepts. The game manager takes a name and accepts even during a launch; it refuses
// when it is ready with exactly the name given.
TEST_F(PackManagerTest, RelaunchRules) {
  ShipMain(1);
  ShipGame();
  AssetBundleManager* main = AssetBundleManager::Instance();
  EXPECT_FALSE(main->Relaunch());  // still launching
  ASSERT_TRUE(StepUntil([&] { return main->WaitForLaunch(); }));
  EXPECT_TRUE(main->Relaunch());
  EXPECT_FALSE(main->IsReady());
  ASSERT_TRUE(StepUntil([&] { return main->WaitForLaunch(); }));
  EXPECT_TRUE(main->IsReady());

  AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
  EXPECT_TRUE(sub->GamePackName.empty());
  EXPECT_TRUE(sub->Relaunch("colorbook"));  // never launched
  EXPECT_TRUE(sub->Relaunch("colorbook"));  // launching
  ASSERT_TRUE(StepUntil([&] { return sub->WaitForLaunch(); }));
  EXPECT_FALSE(sub->Relaunch("colorbook"));  // ready with that name
  EXPECT_TRUE(sub->Relaunch("ColorBook"));   // the stored name is lower case: launched again
  EXPECT_EQ(sub->GamePackName, "colorbook");
  ASSERT_TRUE(StepUntil([&] { return sub->WaitForLaunch(); }));
  EXPECT_TRUE(sub->Relaunch("nosuch"));
  ASSERT_TRUE(StepUntil([&] { return sub->WaitForLaunch(); }));
  EXPECT_TRUE(sub->IsFailed());
  EXPECT_TRUE(sub->Relaunch("nosuch"));  // a failed manager is always relaunched
}

// Cases run in sequence on one launched manager, with no wipe between them. "mapped bundle"
// depends on the case before it having loaded the same bundle, so the order must be kept.
TEST_F(PackManagerTest, AsynchronousBundleLoadChecksTheChecksum) {
  ShipMain(1);
  AssetBundleManager* main = LaunchMain();
  struct Case {
    std::string name;
    std::string bundle;
    std::function<void()> prepare;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"whole bundle", "mainapp/ui/texts.bundle", [] {}, true},
      {"mapped bundle", "mainapp/ui/texts.bundle", [] {}, true},
      {"other pack", "colorbook/texts.bundle", [] {}, false},
      {"changed bytes", "mainapp/lua/page.bundle",
       [&] {
         std::string bytes = Read(Installed() / "mainapp" / "mainapp/lua/page.bundle");
         // Flipping one bit of the last byte keeps the file's length and header as they were,
         // which leaves the checksum to notice the change. In the next case the shipped copy is
         // still there, yet the load fails: unlike LoadAssetBundle, the asynchronous load does not
         // bring back a missing file.
         bytes.back() ^= 1;
         Write(Installed() / "mainapp" / "mainapp/lua/page.bundle", bytes);
       },
       false},
      {"missing file", "mainapp/lua/base.bundle", [&] { fs::remove(Installed() / "mainapp" / "mainapp/lua/base.bundle"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    bool called = false;
    std::shared_ptr<engine::AssetBundle> got;
    // The callback is expected on failure too, with a null bundle. The separate flag tells "called
    // with null" from "not called", which the pointer alone could not show.
    ASSERT_TRUE(Run(main->LoadAssetBundleAsync(c.bundle, "mainapp", [&](std::shared_ptr<engine::AssetBundle> b) {
      called = true;
      got = std::move(b);
    })));
    EXPECT_TRUE(called);
    EXPECT_EQ(got != nullptr, c.loads);
    if (c.loads) {
      EXPECT_EQ(AssetBundleManager::assetbundleDic.at(c.bundle), got);
    }
  }
}

// ---------------------------------------------------------------- queries

TEST_F(PackManagerTest, QueriesAnswerFromTheLoadedDescriptions) {
  ShipMain(1);
  // The package list is not part of the shipped install; an update brings it.
  Write(Installed() / "mainapp" / "ResourcesPackage.cfg", Read(Shipped() / "mainapp" / "ResourcesPackage.cfg"));
  AssetBundleManager* main = AssetBundleManager::Instance();
  {
    // No frame has been stepped yet, so the launch cannot have finished. Queries made this early
    // give empty or false answers, and two of them are checked for their log message as well.
    LogCapture log;
    EXPECT_TRUE(main->FindAllAssetBundleNameByAsset("assets/mainapp/ui/hello.txt").empty());
    EXPECT_TRUE(log.Contains("AssetBundleManager not ready, can not load assets/mainapp/ui/hello.txt"));
    EXPECT_TRUE(main->FindAssetBundleNameByScene("MainApp_Menu").empty());
    EXPECT_TRUE(log.Contains("AssetBundleManager is not ready"));
    EXPECT_FALSE(main->HasAsset("Assets/MainApp/UI/Hello.txt"));
    EXPECT_TRUE(main->FindAllAssetBundleFilesNameByPackage("Base").empty());
  }
  ASSERT_TRUE(StepUntil([&] { return main->WaitForLaunch(); }));

  EXPECT_TRUE(main->HasAsset("Assets/MainApp/UI/Hello.txt"));
  EXPECT_FALSE(main->HasAsset("Assets/MainApp/UI/Nothing.txt"));
  EXPECT_TRUE(main->IsExist("mainapp/ui/texts.bundle"));
  EXPECT_FALSE(main->IsExist("mainapp/ui/none.bundle"));
  EXPECT_FALSE(main->IsExist("../mainapp/ui/texts.bundle"));
  EXPECT_TRUE(main->IsAssetExist("assets/mainapp/ui/hello.txt"));
  EXPECT_FALSE(main->IsAssetExist("Assets/MainApp/UI/Hello.txt"));  // not lower-cased here
  EXPECT_TRUE(main->IsSceneExist("MainApp_Menu"));
  EXPECT_FALSE(main->IsSceneExist("Nowhere"));
  EXPECT_EQ(main->FindAssetBundleNameByScene("MainApp_Menu"), "mainapp/scenes/menu.bundle");
  EXPECT_EQ(main->FindAllAssetBundleNameByAsset("assets/mainapp/ui/hello.txt"),
            std::vector<std::string>{"mainapp/ui/texts.bundle"});
  // Package order, each bundle once, then the template games' test scenes.
  EXPECT_EQ(main->FindAllAssetBundleFilesNameByPackage("Base"),
            (std::vector<std::string>{"mainapp/lua/base.bundle", "mainapp/lua/menu.bundle", "mainapp/ui/texts.bundle",
                                      "mainapp/scenes/menu.bundle"}));
  EXPECT_TRUE(main->FindAllAssetBundleFilesNameByPackage("Nope").empty());
  EXPECT_TRUE(main->CheckIsSceneReady("MainApp_Menu"));
  // The second path exists in neither case, so the answer depends on whether the main pack has the
  // first one: Hello.txt is there, None.txt is not.
  EXPECT_TRUE(AssetBundleManager::ShouldFallbackFromMain("Assets/MainApp/UI/Hello.txt", "Assets/Game/x/UI/Hello.txt"));
  EXPECT_FALSE(AssetBundleManager::ShouldFallbackFromMain("Assets/MainApp/UI/None.txt", "Assets/Game/x/UI/None.txt"));

  auto request = main->LoadAssetAsync<engine::TextAsset>("Assets/MainApp/Lua/Menu.lua.txt");
  // For a known asset a request comes back at once and its result is read after it is done; for an
  // unknown one there is no request at all, so callers must test the pointer before using it.
  ASSERT_TRUE(request);
  ASSERT_TRUE(StepUntil([&] { return request->isDone(); }));
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(request->asset);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "menu = 2");
  EXPECT_FALSE(main->LoadAssetAsync<engine::TextAsset>("Assets/MainApp/None.txt"));
}

// ---------------------------------------------------------------- hostile packs

// A bundle file whose header puts the index past the end of the file.
std::string IndexPastTheEnd() {
  // The file is a bare header of 32 bytes: magic at 0, version at 8, index offset at 16 and index
  // length at 24. The index is said to run from 4096 to 4224, far beyond the end, so a reader that
  // trusts the header would read outside its data.
  std::string bytes(32, '\0');
  std::memcpy(bytes.data(), engine::bundle_format::kMagic, 8);
  auto put = [&](std::size_t at, std::uint64_t v, int size) {
    // Writes the value with its lowest byte first: 4096 is 0x1000 and becomes the bytes 00, 10 and
    // then zeros.
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(8, engine::bundle_format::kVersion, 4);
  put(16, 4096, 8);  // index offset
  put(24, 128, 8);   // index length
  return bytes;
}

// Replaces the pack's bundle manifest with the given entries.
void WriteBundleManifest(const fs::path& packFolder, const std::string& pack,
                         std::vector<engine::AssetBundleManifest::Entry> entries) {
  // A bundle manifest is itself stored as a bundle with a single asset in it, so it is encoded the
  // same way as any other bundle. Bundles left out of the entries are then not described by the
  // manifest.
  engine::AssetBundleContent content;
  content.name = pack + "/AssetBundle";
  content.assets.push_back({"assetbundlemanifest", engine::AssetBundleManifest::kExtension,
                            engine::AssetBundleManifest::kTypeWord,
                            engine::AssetBundleManifest(std::move(entries)).ToJson()});
  std::error_code ec;
  fs::remove(packFolder / "AssetBundle", ec);
  std::ofstream(packFolder / "AssetBundle", std::ios::binary) << engine::EncodeAssetBundle(content);
}

// Adds a bundle record listing one asset to the pack manifest.
void AddManifestRecord(const fs::path& file, const std::string& bundle, const std::string& asset) {
  Json manifest = Json::parse(engine::ReadFileText(file).value());
  // Starts from the record of a real bundle so that the fields not set here keep a valid form, and
  // the bundle's name is what makes the record unusual.
  Json record = manifest["AssetBundles"]["mainapp/ui/texts.bundle"];
  record["AssetBundleName"] = bundle;
  // The asset has to be given in lower case, since that is how the manifest lists it: a request
  // for "Assets/MainApp/Escape.txt" finds "assets/mainapp/escape.txt".
  record["Assets"] = Json::array({asset});
  record["Crc"] = 0;
  manifest["AssetBundles"][bundle] = record;
  std::ofstream(file, std::ios::binary) << manifest.dump(2);
}

TEST_F(PackManagerTest, HostilePackFilesFailCleanly) {
  // Each case spoils the freshly shipped pack, launches it and asks for one asset. The launch is
  // expected to succeed in every case; the trouble has to show at the load, as a log line and,
  // except for the dependency cycle, a null asset.
  struct Case {
    std::string name;
    std::function<void()> tamper;  // on the shipped main pack, before the first run
    std::string asset;             // what is then asked for
    bool served;
    std::string logLine;
  };
  const fs::path shippedMain = Shipped() / "mainapp";
  const fs::path outside = temp / "outside";
  auto plant = [&](const fs::path& where) {
    // A real bundle, so that only the name check stands between it and a load.
    Write(where, Read(shippedMain / "mainapp/ui/texts.bundle"));
  };
  const std::string absolute = (outside / "mainapp.bundle").string();
  const std::vector<Case> cases = {
      {"'..' in a bundle name",
       [&] {
         // Put exactly where the name leads: from the pack's folder,
         // mainapp/mainapp/../../escape.bundle is escape.bundle beside the pack. The name begins
         // with "mainapp/", so a check of the prefix alone would let it through.
         plant(Shipped() / "escape.bundle");
         AddManifestRecord(shippedMain / "ResourcesManifest.cfg", "mainapp/../../escape.bundle", "assets/mainapp/escape.txt");
       },
       "Assets/MainApp/Escape.txt", false, "refused bundle name \"mainapp/../../escape.bundle\""},
      {"absolute bundle name",
       [&] {
         plant(absolute);
         AddManifestRecord(shippedMain / "ResourcesManifest.cfg", absolute, "assets/mainapp/absolute.txt");
       },
       "Assets/MainApp/Absolute.txt", false, "refused bundle name \"" + absolute + "\""},
      {"back-slashes in a bundle name",
       [&] {
         plant(Shipped() / "escape.bundle");
         AddManifestRecord(shippedMain / "ResourcesManifest.cfg", "mainapp\\..\\..\\escape.bundle", "assets/mainapp/slash.txt");
       },
       "Assets/MainApp/Slash.txt", false, "refused bundle name \"mainapp\\..\\..\\escape.bundle\""},
      {"dependency cycle",
       [&] {
         // base and menu need each other, so following dependencies without remembering those in
         // progress would not end. The cycle is logged and cut, and the asset is still served.
         WriteBundleManifest(shippedMain, "mainapp",
                             {{"mainapp/lua/base.bundle", {"mainapp/lua/menu.bundle"}, {}},
                              {"mainapp/lua/menu.bundle", {"mainapp/lua/base.bundle"}, {}}});
       },
       "Assets/MainApp/Lua/Menu.lua.txt", true, "dependency cycle"},
      {"dependency outside the pack",
       [&] {
         plant(Shipped() / "escape.bundle");
         // Here menu.bundle itself is whole, but one of its dependencies is refused, and that is
         // enough to fail the load of the bundle.
         WriteBundleManifest(shippedMain, "mainapp", {{"mainapp/lua/menu.bundle", {"mainapp/../../escape.bundle"}, {}}});
       },
       "Assets/MainApp/Lua/Menu.lua.txt", false,
       "mainapp/lua/menu.bundle's Dependencie AssetBundle can't find. Name is mainapp/../../escape.bundle!"},
      {"index past the end of the file", [&] { Write(shippedMain / "mainapp/ui/texts.bundle", IndexPastTheEnd()); },
       "Assets/MainApp/UI/Hello.txt", false, "AssetBundle: "},
      {"empty bundle file", [&] { Write(shippedMain / "mainapp/ui/texts.bundle", ""); }, "Assets/MainApp/UI/Hello.txt",
       false, "AssetBundle: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wipe();
    // This folder lies beside the persistent and packaged folders, so Wipe leaves it alone and
    // files from an earlier case would stay.
    fs::remove_all(outside);
    ShipMain(1);
    c.tamper();
    // Every file outside the installed packs, before the run.
    auto snapshot = [&] {
      // Maps each path to the file's content, so a file that is created, removed or changed makes
      // the two snapshots differ. The installed main pack, the cache folder and the preferences
      // are skipped because a normal launch writes to them.
      std::map<std::string, std::string> files;
      for (auto& e : fs::recursive_directory_iterator(temp)) {
        if (!e.is_regular_file()) continue;
        const fs::path p = e.path();
        const std::string rel = p.lexically_relative(temp).generic_string();
        const bool packFolder = rel.rfind("persistent/AssetBundle/mainapp/", 0) == 0 ||
                                rel.rfind("persistent/AssetBundle/Cache/", 0) == 0;
        if (!packFolder && rel != "persistent/prefs.json") files[rel] = Read(p);
      }
      return files;
    };
    // Taken after the tampering, so the planted files are in both snapshots and do not count as a
    // change made by the run.
    const auto before = snapshot();

    LogCapture log;
    AssetBundleManager* main = LaunchMain();
    EXPECT_TRUE(main->IsReady());
    auto asset = main->LoadAsset<engine::TextAsset>(c.asset);
    EXPECT_EQ(asset != nullptr, c.served);
    EXPECT_TRUE(log.Contains(c.logLine));
    EXPECT_EQ(snapshot(), before);
    // On the installed side the same relative name would end here, one level above the pack's
    // folder, if a missing bundle were copied under an unchecked name.
    EXPECT_FALSE(fs::exists(Installed() / "escape.bundle"));
    EXPECT_FALSE(fs::exists(persistent / "escape.bundle"));
  }
}

// No game is shipped in this test, so the error code would be the same for a harmless unknown
// name; the "refused pack name" line is what shows the name was turned down. The names cover a
// step upwards, an absolute path, a back-slash and the empty name, all tried in turn on the same
// manager.
TEST_F(PackManagerTest, HostileGameNameTouchesNoFolder) {
  for (const std::string game : {"../escape", "/abs/escape", "a\\b", ""}) {
    SCOPED_TRACE(game);
    LogCapture log;
    AssetBundleSubGameManager* sub = LaunchGame(game);
    EXPECT_TRUE(sub->IsFailed());
    EXPECT_EQ(sub->ErrorCode(), emErrorCode::LoadMainManifestFailed);
    EXPECT_TRUE(log.Contains("refused pack name"));
    // Joined to the installed folder, "../escape" would lead to persistent/escape, so that is
    // where a wrongly created folder would appear.
    EXPECT_FALSE(fs::exists(persistent / "escape"));
    EXPECT_FALSE(fs::exists("/abs"));
  }
}

}  // namespace
