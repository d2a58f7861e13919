// The asset and scene front doors over a launched main pack, a launched
// sub-game pack and the built-in resources, for every load pattern.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/CoroutineExecutor.h"
#include "content/ResourcesManager.h"
#include "content/SceneResourcesManager.h"
#include "content_test_support.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Document.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Texture2D.h"

using namespace content_test;
using engine::testing::LogCapture;

namespace {

// Entries ending in a slash cover a whole folder. The dependency chain runs scenes to prefabs to
// texts, and the bundle order test reads it back, so changing a "dependencies" list here changes
// the names it expects. One scene name starts with MainApp_ and the other only contains it, which
// tells a containment check from a prefix check.
const char* kMainDescription = R"({"pack": "mainapp", "version": 1, "bundles": [
    {"name": "mainapp/texts.bundle", "assets": ["Assets/MainApp/Texts/", "Assets/MainApp/Common/"]},
    {"name": "mainapp/prefabs.bundle", "assets": ["Assets/MainApp/Prefabs/", "Assets/MainApp/Textures/"],
     "dependencies": ["mainapp/texts.bundle"]},
    {"name": "mainapp/container.bundle", "assets": ["Assets/KPLibraryOrvaneTollbrook/"]},
    {"name": "mainapp/scenes.bundle",
     "scenes": ["Assets/MainApp/Scenes/MainApp_Menu.scene", "Assets/MainApp/Scenes/Intro_MainApp_Menu.scene"],
     "dependencies": ["mainapp/prefabs.bundle"]}]})";

// Common/Shared.txt is listed as a single file in a bundle of its own, so that bundle can be
// deleted without losing any other asset. MainApp_InGame belongs to this pack although its name
// looks like a main-app scene; the scene routing test depends on that mismatch.
const char* kGameDescription = R"({"pack": "colorbook", "version": 1, "bundles": [
    {"name": "colorbook/texts.bundle", "assets": ["Assets/Game/colorbook/Texts/"]},
    {"name": "colorbook/prefabs.bundle", "assets": ["Assets/Game/colorbook/Prefabs/", "Assets/Game/colorbook/Textures/"]},
    {"name": "colorbook/missing.bundle", "assets": ["Assets/Game/colorbook/Common/Shared.txt"]},
    {"name": "colorbook/scenes.bundle",
     "scenes": ["Assets/Game/colorbook/Scenes/ColorBook_Page.scene", "Assets/Game/colorbook/Scenes/MainApp_InGame.scene"],
     "dependencies": ["colorbook/texts.bundle"]}]})";

// The width is the texture's identity in these tests: 3 for the main pack, 5 for the game and 7
// for the built-in one. The checks compare only the width, so each fixture texture needs a
// different one.
std::string Png(std::uint8_t red, int width) {
  engine::Texture2D texture(width, 1);
  for (int x = 0; x < width; ++x) texture.SetPixel(x, 0, engine::Color(red / 255.f, 0, 0, 1));
  auto bytes = texture.EncodeToPNG();
  return std::string(bytes.begin(), bytes.end());
}

// The root name goes into the JSON unescaped, so it must hold no quotes or backslashes.
// Scene("MenuRoot") gives {"objects": [{"name": "MenuRoot"}]}.
std::string Scene(const std::string& root) { return R"({"objects": [{"name": ")" + root + R"("}]})"; }
// A template uses the same document shape as a scene, one named root object, so both share one
// builder.
std::string Template(const std::string& root) { return Scene(root); }

// Where a test item is stored. The expectations treat Main and Game alike, as packs, and set only
// BuiltIn apart.
enum class Source { Main, Game, BuiltIn };

class FrontDoorTest : public ContentTest {
 protected:
  // Puts the packs and resources on disk but launches nothing; each test calls LaunchBoth itself,
  // which leaves it free to change files or patterns around the launch.
  void SetUp() override {
    ContentTest::SetUp();
    Settings(true);
    // Texts/Hello.txt exists only in this pack, while Common/Shared.txt exists here and in the
    // game with different text. The fallback tests use that to tell which pack answered.
    BuildPack(kMainDescription,
              {{"Assets/MainApp/Texts/Hello.txt", "main hello"},
               {"Assets/MainApp/Common/Shared.txt", "main shared"},
               {"Assets/MainApp/Prefabs/Launch.prefab", Template("MainLaunch")},
               {"Assets/MainApp/Textures/Logo.png", Png(10, 3)},
               {"Assets/KPLibraryOrvaneTollbrook/Lua/Container.lua.txt", "container"},
               {"Assets/MainApp/Scenes/MainApp_Menu.scene", Scene("MenuRoot")},
               {"Assets/MainApp/Scenes/Intro_MainApp_Menu.scene", Scene("IntroRoot")}},
              packaged / "AssetBundle");
    BuildPack(kGameDescription,
              {{"Assets/Game/colorbook/Texts/Page.txt", "page text"},
               {"Assets/Game/colorbook/Prefabs/Brush.prefab", Template("Brush")},
               {"Assets/Game/colorbook/Textures/Paper.png", Png(20, 5)},
               {"Assets/Game/colorbook/Common/Shared.txt", "game shared"},
               {"Assets/Game/colorbook/Scenes/ColorBook_Page.scene", Scene("PageRoot")},
               {"Assets/Game/colorbook/Scenes/MainApp_InGame.scene", Scene("InGameRoot")}},
              packaged / "AssetBundle");
    // These paths are relative to the resources root. The tests mostly ask for them with
    // Assets/Resources/ in front, so this file is loaded as Assets/Resources/Texts/Builtin.txt.
    WriteResource("Texts/Builtin.txt", "built-in text");
    WriteResource("Prefabs/Builtin.prefab", Template("BuiltinPrefab"));
    WriteResource("Textures/Builtin.png", Png(30, 7));
    WriteResource("UI/Panel.prefab", Template("Panel"));
    WriteResource("Scenes/Builtin_Scene.scene", Scene("BuiltinRoot"));
  }

  // Must run before a test uses main or game, which are null until then. A failed ASSERT here
  // returns from this helper only, so the calling test still runs on.
  void LaunchBoth() {
    main = AssetBundleManager::Instance();
    game = AssetBundleSubGameManager::Instance();
    game->Relaunch("colorbook");
    // The && means the game's WaitForLaunch is first polled once the main pack's has returned
    // true. Readiness is asserted separately afterwards, so a launch that ends without a usable
    // pack still fails.
    ASSERT_TRUE(StepUntil([&] { return main->WaitForLaunch() && game->WaitForLaunch(); }));
    ASSERT_TRUE(main->IsReady());
    ASSERT_TRUE(game->IsReady());
  }
  // A bundle the game's manifest lists goes from everywhere after the launch.
  void LoseListedBundle() {
    // The bundle name already contains the pack folder, hence colorbook twice in the path. Both
    // the packaged and the persistent copy must go, or the bundle could still be found; fs::remove
    // simply returns false where there is no such file, so a copy in only one place is fine.
    fs::remove(packaged / "AssetBundle" / "colorbook" / "colorbook/missing.bundle");
    fs::remove(persistent / "AssetBundle" / "colorbook" / "colorbook/missing.bundle");
  }

  // Keeps the order the engine reports, and callers compare whole vectors, so a test fails on a
  // wrong load order as well as on a wrong set.
  static std::vector<std::string> LoadedBundles() {
    std::vector<std::string> names;
    for (engine::AssetBundle* b : engine::AssetBundle::GetAllLoadedAssetBundles()) names.push_back(b->name());
    return names;
  }

  // Starts the scene load; true when it was started and the callback got the name.
  bool LoadScene(const std::string& name) {
    // Empty stands for "callback not run yet", so the scene name passed in must not be empty.
    std::string calledWith;
    bool started = SceneResourcesManager::LoadSceneAsync(
        name, [&](const std::string& scene) { calledWith = scene; }, engine::LoadSceneMode::Additive);
    // A refused load returns at once, without waiting for a callback.
    if (!started) return false;
    // The checks from here on are EXPECT because gtest's ASSERT macros need a function that
    // returns void. A true result therefore means only that the load was started; a wrong name or
    // missing scene is reported as a test failure instead.
    EXPECT_TRUE(StepUntil([&] { return !calledWith.empty(); }));
    EXPECT_EQ(calledWith, name);
    engine::Scene* scene = engine::SceneManager::GetSceneByName(name);
    EXPECT_TRUE(scene);
    // Unloading lets the same scene be loaded again under the next pattern without GetSceneByName
    // finding the earlier copy. Only the scene goes: the bundles it pulled in stay loaded, as the
    // bundle order test shows.
    if (scene) engine::SceneManager::UnloadScene(scene);
    return true;
  }

  // Plain pointers to the singletons, not owned by the fixture.
  AssetBundleManager* main = nullptr;
  AssetBundleSubGameManager* game = nullptr;
};

// One row of expectations. The factory builds a new pattern on each call, so the asset door and
// the scene door get separate objects. The pack flags cover the main and the game pack together.
struct Pattern {
  std::string name;
  std::function<std::shared_ptr<ILoadPattern>()> make;
  bool packAssets, builtInAssets, packScenes, builtInScenes;
};

// The flags follow the member order: pack assets, built-in assets, pack scenes, built-in scenes.
// StreamingResourcesLoadPattern is the odd row: it serves no asset from either side, yet scenes
// from both.
const std::vector<Pattern> kPatterns = {
    {"AssetBundleLoadPattern", [] { return std::make_shared<AssetBundleLoadPattern>(); }, true, false, true, false},
    {"OriginalResourcesLoadPattern", [] { return std::make_shared<OriginalResourcesLoadPattern>(); }, false, true,
     false, true},
    {"StreamingResourcesLoadPattern", [] { return std::make_shared<StreamingResourcesLoadPattern>(); }, false, false,
     true, true},
    {"DefaultLoadPattern", [] { return std::make_shared<DefaultLoadPattern>(); }, true, true, true, true},
};

// Runs the full grid of patterns against items. Each load either has to give the right content or
// has to give nothing, so a pattern that serves too much fails just like one that serves too
// little.
TEST_F(FrontDoorTest, PatternsDecideWhereAssetsAndScenesComeFrom) {
  LaunchBoth();
  // The mixed case is deliberate: the folder name is stored in lower case, which is what makes
  // relative paths match the manifest's Assets/Game/colorbook/ entries.
  ResourcesManager::SetGameFolderName("ColorBook");
  using engine::ObjectTemplate;
  using engine::TextAsset;
  using engine::Texture2D;
  // The load functions capture nothing and go through the static door, so the same item can be run
  // again under whichever pattern is installed at the time.
  struct Item {
    std::string name;
    Source source;
    std::function<std::shared_ptr<engine::Asset>()> load;
    std::function<bool(const std::shared_ptr<engine::Asset>&)> check;
  };
  // The inner lambda copies the expected text because it runs long after this call's parameter is
  // gone. A null asset or one of another type fails the cast and gives false, so the check covers
  // the type as well as the content.
  auto text = [](std::string expected) {
    return [expected](const std::shared_ptr<engine::Asset>& a) {
      auto t = std::dynamic_pointer_cast<TextAsset>(a);
      return t && t->text() == expected;
    };
  };
  // Compares the name of the document's first object, which is the root that Template wrote.
  auto tmpl = [](std::string root) {
    return [root](const std::shared_ptr<engine::Asset>& a) {
      auto t = std::dynamic_pointer_cast<ObjectTemplate>(a);
      return t && t->document().objects().at(0).at("name") == root;
    };
  };
  auto texture = [](int width) {
    return [width](const std::shared_ptr<engine::Asset>& a) {
      auto t = std::dynamic_pointer_cast<Texture2D>(a);
      return t && t->width() == width;
    };
  };
  // The rows deliberately mix entry points: typed and untyped loads, full paths, and paths
  // relative to the main app, the container or the current game. A new entry point should get a
  // row for its source here.
  const std::vector<Item> items = {
      {"main text, untyped", Source::Main,
       [] { return ResourcesManager::Load(typeid(TextAsset), "Assets/MainApp/Texts/Hello.txt", false); },
       text("main hello")},
      {"main text, typed", Source::Main, [] { return ResourcesManager::Load<TextAsset>("Assets/MainApp/Texts/Hello.txt"); },
       text("main hello")},
      {"main template", Source::Main,
       [] { return ResourcesManager::LoadMainAppResource(typeid(ObjectTemplate), "Prefabs/Launch.prefab"); },
       tmpl("MainLaunch")},
      {"main template, any type", Source::Main, [] { return ResourcesManager::LoadMainAppResource("Prefabs/Launch.prefab"); },
       tmpl("MainLaunch")},
      {"main texture", Source::Main, [] { return ResourcesManager::Load<Texture2D>("Assets/MainApp/Textures/Logo.png"); },
       texture(3)},
      {"container script", Source::Main, [] { return ResourcesManager::LoadContainerResource("Lua/Container.lua.txt"); },
       text("container")},
      {"game text", Source::Game, [] { return ResourcesManager::LoadByRelativePath(typeid(TextAsset), "Texts/Page.txt"); },
       text("page text")},
      {"game template, any type", Source::Game, [] { return ResourcesManager::LoadByRelativePath("Prefabs/Brush.prefab"); },
       tmpl("Brush")},
      {"game texture", Source::Game,
       [] { return ResourcesManager::Load<Texture2D>("Assets/Game/colorbook/Textures/Paper.png"); }, texture(5)},
      {"built-in text", Source::BuiltIn, [] { return ResourcesManager::Load("Assets/Resources/Texts/Builtin.txt"); },
       text("built-in text")},
      {"built-in template", Source::BuiltIn,
       [] { return ResourcesManager::Load(typeid(ObjectTemplate), "Assets/Resources/Prefabs/Builtin.prefab", false); },
       tmpl("BuiltinPrefab")},
      {"built-in texture", Source::BuiltIn,
       [] { return ResourcesManager::Load<Texture2D>("Assets/Resources/Textures/Builtin.png"); }, texture(7)},
  };
  struct SceneItem {
    std::string name;
    Source source;
  };
  const std::vector<SceneItem> scenes = {{"MainApp_Menu", Source::Main},
                                         {"Intro_MainApp_Menu", Source::Main},  // containment, not prefix
                                         {"ColorBook_Page", Source::Game},
                                         {"Builtin_Scene", Source::BuiltIn}};

  for (const Pattern& p : kPatterns) {
    SCOPED_TRACE(p.name);
    // Each door reads its own static pattern, so both have to be set; changing one leaves the
    // other on the previous row's pattern.
    ResourcesManager::LoadPattern = p.make();
    SceneResourcesManager::LoadPattern = p.make();
    for (const Item& item : items) {
      SCOPED_TRACE(item.name);
      // For example, "built-in text" under AssetBundleLoadPattern takes builtInAssets, which is
      // false, so null is expected; under OriginalResourcesLoadPattern it is true and the content
      // is checked too.
      const bool expected = item.source == Source::BuiltIn ? p.builtInAssets : p.packAssets;
      auto asset = item.load();
      EXPECT_EQ(asset != nullptr, expected);
      if (expected) {
        EXPECT_TRUE(item.check(asset));
      }
    }
    for (const SceneItem& scene : scenes) {
      SCOPED_TRACE(scene.name);
      // A new capture for each scene keeps a message about one scene from satisfying the check for
      // another.
      LogCapture log;
      const bool expected = scene.source == Source::BuiltIn ? p.builtInScenes : p.packScenes;
      EXPECT_EQ(LoadScene(scene.name), expected);
      // The message is expected only when a pattern that uses built-in scenes refuses one. In this
      // table that is OriginalResourcesLoadPattern with the three pack scenes;
      // AssetBundleLoadPattern also refuses Builtin_Scene, but no message is required there.
      if (!expected && p.builtInScenes) {
        EXPECT_TRUE(log.Contains("Editor Mode.Loading Scene Fail:" + scene.name +
                                 ".Please Add the scene in building setting"));
      }
    }
  }
}

TEST_F(FrontDoorTest, PackPatternNeverReachesTheBuiltInResources) {
  LaunchBoth();
  ResourcesManager::SetGameFolderName("colorbook");
  ResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
  EXPECT_FALSE(ResourcesManager::Load<engine::TextAsset>("Assets/Resources/Texts/Builtin.txt"));
  // The file is in neither pack, so falling back from the game to the main app finds nothing
  // either.
  EXPECT_FALSE(ResourcesManager::LoadByRelativePath("Texts/None.txt"));
  // The built-in loader is still there for whoever asks it directly.
  auto text = ResourcesManager::LoadResources<engine::TextAsset>("Assets/Resources/Texts/Builtin.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "built-in text");
  // LoadResources accepts the path with or without the Assets/Resources/ prefix.
  EXPECT_TRUE(ResourcesManager::LoadResources<engine::TextAsset>("Texts/Builtin.txt"));
}

TEST_F(FrontDoorTest, DefaultPatternFallsBackToTheBuiltInResourceWithoutItsExtension) {
  LaunchBoth();
  auto panel = ResourcesManager::Load<engine::ObjectTemplate>("Assets/Resources/UI/Panel.prefab");
  ASSERT_TRUE(panel);
  // Neither manifest covers this path, and the "resources:" source confirms where the template
  // came from. The Assets/Resources/ part is dropped while the extension is kept.
  EXPECT_EQ(panel->sourcePath(), "resources:UI/Panel.prefab");
}

TEST_F(FrontDoorTest, GameFolderIsEmptyBeforeAGameIsSet) {
  LaunchBoth();
  EXPECT_EQ(ResourcesManager::GAME_FOLDER, "");
  // The empty folder name sits between two slashes, which gives the double slash here and in the
  // logged path below.
  EXPECT_EQ(ResourcesManager::SUBGAME_RESOURCES_DIRECTORY, "Assets/Game//");
  LogCapture log;
  // Assets/Game//Texts/Hello.txt is no game's, and falls back to the main app's copy.
  auto hello = std::dynamic_pointer_cast<engine::TextAsset>(ResourcesManager::LoadByRelativePath("Texts/Hello.txt"));
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->text(), "main hello");
  EXPECT_TRUE(log.Contains("Subapp res loading from main: Assets/Game//Texts/Hello.txt"));

  ResourcesManager::SetGameFolderName("ColorBook");
  EXPECT_EQ(ResourcesManager::GAME_FOLDER, "colorbook");
  EXPECT_EQ(ResourcesManager::SUBGAME_RESOURCES_DIRECTORY, "Assets/Game/colorbook/");
}

// The two kinds of load decide on the fallback differently. The typed load goes to the main pack
// only for a path the game does not list, so a listed asset whose bundle is gone gives null. The
// untyped load falls back whenever the game's load yields nothing, listed or not.
TEST_F(FrontDoorTest, TypedAndUntypedLoadsFallBackToTheMainPackDifferently) {
  LaunchBoth();
  // Has to follow the launch, so that the game is ready and its manifest still lists the bundle
  // whose file is now gone.
  LoseListedBundle();
  ResourcesManager::SetGameFolderName("colorbook");
  ResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
  const std::string listed = "Assets/Game/colorbook/Common/Shared.txt";  // its bundle is nowhere
  {
    LogCapture log;
    EXPECT_FALSE(ResourcesManager::Load<engine::TextAsset>(listed));
    EXPECT_FALSE(log.Contains("Subapp res loading from main"));
  }
  {
    LogCapture log;
    // The fallback swaps the game folder for the main app's:
    // Assets/Game/colorbook/Common/Shared.txt becomes Assets/MainApp/Common/Shared.txt, hence
    // "main shared" and not "game shared".
    auto shared = std::dynamic_pointer_cast<engine::TextAsset>(ResourcesManager::Load(typeid(engine::TextAsset), listed, false));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->text(), "main shared");
    EXPECT_TRUE(log.Contains("Subapp res loading from main: " + listed));
  }
  {
    // Not listed by the game at all: the typed load falls back too.
    LogCapture log;
    auto hello = ResourcesManager::Load<engine::TextAsset>("Assets/Game/colorbook/Texts/Hello.txt");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->text(), "main hello");
    EXPECT_TRUE(log.Contains("Subapp res loading from main: Assets/Game/colorbook/Texts/Hello.txt"));
  }
}

TEST_F(FrontDoorTest, ScenesDoNotFallBackBetweenPacks) {
  LaunchBoth();
  SceneResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
  EXPECT_FALSE(LoadScene("MainApp_InGame"));  // the game's scene, but the name sends it to the main pack
  // Shows that the game really has the scene, so the refusal above comes from the routing by name
  // and not from a missing scene.
  EXPECT_TRUE(game->IsSceneExist("MainApp_InGame"));
  // With this marker MainApp_InGame no longer counts as a main-app scene and reaches the game
  // pack. MainApp_Menu is now sent there as well, and the game does not have it, so it fails.
  SceneResourcesManager::MAIN_APP_SCENE_PREFIX = "Intro_";
  EXPECT_TRUE(LoadScene("MainApp_InGame"));
  EXPECT_FALSE(LoadScene("MainApp_Menu"));
}

TEST_F(FrontDoorTest, DependenciesLoadBeforeTheAssetsBundle) {
  LaunchBoth();
  // Launching reads no bundle into memory; bundles are loaded on first use.
  EXPECT_EQ(LoadedBundles(), std::vector<std::string>{});
  ASSERT_TRUE(ResourcesManager::LoadMainAppResource(typeid(engine::ObjectTemplate), "Prefabs/Launch.prefab"));
  EXPECT_EQ(LoadedBundles(), (std::vector<std::string>{"mainapp/texts.bundle", "mainapp/prefabs.bundle"}));
  ASSERT_TRUE(LoadScene("ColorBook_Page"));
  // The game's scene brings in its texts bundle first. The two main bundles stay at the front
  // because nothing has unloaded them.
  EXPECT_EQ(LoadedBundles(), (std::vector<std::string>{"mainapp/texts.bundle", "mainapp/prefabs.bundle",
                                                       "colorbook/texts.bundle", "colorbook/scenes.bundle"}));
}

TEST_F(FrontDoorTest, GameRelaunchUnloadsItsBundlesButTakenAssetsStayUsable) {
  LaunchBoth();
  ResourcesManager::SetGameFolderName("colorbook");
  auto page = std::dynamic_pointer_cast<engine::TextAsset>(ResourcesManager::LoadByRelativePath("Texts/Page.txt"));
  auto brush = std::dynamic_pointer_cast<engine::ObjectTemplate>(ResourcesManager::LoadByRelativePath("Prefabs/Brush.prefab"));
  auto hello = ResourcesManager::LoadMainAppResource("Texts/Hello.txt");
  ASSERT_TRUE(page && brush && hello);
  // The two entries are the game's texts and prefabs bundles. The bundle behind hello belongs to
  // the main pack and is not counted here.
  EXPECT_EQ(AssetBundleSubGameManager::assetbundleDic.size(), 2u);

  // The checks that follow run before any further step, so the unloading must have happened inside
  // Relaunch itself. The name differs from the first launch only in case and stands for the same
  // game.
  ASSERT_TRUE(game->Relaunch("ColorBook"));
  EXPECT_TRUE(AssetBundleSubGameManager::assetbundleDic.empty());
  EXPECT_EQ(LoadedBundles(), std::vector<std::string>{"mainapp/texts.bundle"});
  // The shared pointers keep the assets alive without their bundle, and the template can still be
  // instantiated.
  EXPECT_EQ(page->text(), "page text");
  engine::GameObject* copy = engine::Instantiate(*brush);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), "Brush(Clone)");

  // While the game launches again nothing of it is served; then it is, from new loads.
  EXPECT_FALSE(game->LoadAsset<engine::TextAsset>("Assets/Game/colorbook/Texts/Page.txt"));
  ASSERT_TRUE(StepUntil([&] { return game->WaitForLaunch(); }));
  auto again = game->LoadAsset<engine::TextAsset>("Assets/Game/colorbook/Texts/Page.txt");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text(), "page text");
}

// Covers parent steps at the start and after a valid prefix, absolute paths, backslashes and the
// empty path. Each has to give null through the untyped, the typed and the relative load; the
// relative one puts the game folder in front first.
TEST_F(FrontDoorTest, HostilePathsGiveNothing) {
  LaunchBoth();
  ResourcesManager::SetGameFolderName("colorbook");
  for (const std::string path : {"../../etc/passwd", "/etc/passwd", "Assets/Resources/../../secret.txt",
                                 "..\\..\\secret.txt", "", "Assets/Game/colorbook/../../x.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ResourcesManager::Load(path));
    EXPECT_FALSE(ResourcesManager::Load(typeid(engine::TextAsset), path, true));
    EXPECT_FALSE(ResourcesManager::LoadByRelativePath(path));
  }
  // The name contains that of a real built-in scene, so the load must be refused for the path step
  // and not because the scene is unknown. The null callback is never needed, as nothing starts.
  EXPECT_FALSE(SceneResourcesManager::LoadSceneAsync("../Builtin_Scene", nullptr));
  // With no pattern set, both doors must log and give nothing instead of dereferencing null, even
  // for a path and a scene that exist.
  ResourcesManager::LoadPattern = nullptr;
  SceneResourcesManager::LoadPattern = nullptr;
  LogCapture log;
  EXPECT_FALSE(ResourcesManager::Load("Assets/MainApp/Texts/Hello.txt"));
  EXPECT_FALSE(SceneResourcesManager::LoadSceneAsync("MainApp_Menu", engine::LoadSceneMode::Additive));
  EXPECT_TRUE(log.Contains("LoadPattern is not set"));
}

TEST_F(FrontDoorTest, WholeFilesByFullPath) {
  // The length is passed because the text holds a zero byte: 4 letters, a newline, the zero and 5
  // letters make 11. Without it the string would end after the newline, and the test would no
  // longer show that reading continues past a zero.
  Write(temp / "files" / "note.txt", std::string("line\n\0bytes", 11));
  // A directory with a file-like name: the path exists but cannot be read as a file.
  fs::create_directories(temp / "files" / "folder.txt");
  struct Case {
    std::string file;
    std::string content;
    bool logged;
  };
  // An empty path and a missing file quietly give empty content, while the directory gives empty
  // content and an error in the log. Callers therefore cannot tell a missing file from an empty
  // one by the result.
  const std::vector<Case> cases = {
      {(temp / "files" / "note.txt").string(), std::string("line\n\0bytes", 11), false},
      {"", "", false},
      {(temp / "files" / "missing.txt").string(), "", false},
      {(temp / "files" / "folder.txt").string(), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LogCapture log;
    EXPECT_EQ(ResourcesManager::LoadTextFile(c.file), c.content);
    EXPECT_EQ(ResourcesManager::LoadByteFile(c.file), std::vector<std::uint8_t>(c.content.begin(), c.content.end()));
    // One capture spans both the text and the byte load, so an error from either one satisfies the
    // logged case, and the quiet cases need both to stay silent.
    EXPECT_EQ(log.Count(engine::LogType::Error) > 0, c.logged);
  }
}

// Before start-up installs a pattern, both doors serve the packs first and
// the built-in resources after them, each project folder from its own pack.
TEST_F(FrontDoorTest, BeforeStartUpBothDoorsServePacksThenBuiltIns) {
  LaunchBoth();
  ResourcesManager::SetGameFolderName("colorbook");
  auto text = [](const std::shared_ptr<engine::Asset>& asset) {
    auto t = std::dynamic_pointer_cast<engine::TextAsset>(asset);
    return t ? t->text() : std::string("<none>");
  };
  EXPECT_EQ(text(ResourcesManager::Load(typeid(engine::TextAsset), "Assets/MainApp/Texts/Hello.txt", false)),
            "main hello") << "a main-app folder path goes to the main pack whatever the caller says";
  EXPECT_EQ(text(ResourcesManager::LoadByRelativePath(typeid(engine::TextAsset), "Texts/Page.txt")), "page text");
  // The game has a Common/Shared.txt too, with "game shared" in it, so this result shows that the
  // main-app load does not look in the current game first.
  EXPECT_EQ(text(ResourcesManager::LoadMainAppResource(typeid(engine::TextAsset), "Common/Shared.txt")), "main shared");
  EXPECT_EQ(text(ResourcesManager::LoadContainerResource(typeid(engine::TextAsset), "Lua/Container.lua.txt")),
            "container");
  EXPECT_EQ(text(ResourcesManager::Load(typeid(engine::TextAsset), "Assets/Resources/Texts/Builtin.txt", false)),
            "built-in text");
  // One scene from each source, with no scene pattern set by this test.
  EXPECT_TRUE(LoadScene("MainApp_Menu"));
  EXPECT_TRUE(LoadScene("ColorBook_Page"));
  EXPECT_TRUE(LoadScene("Builtin_Scene"));
}

}  // namespace
