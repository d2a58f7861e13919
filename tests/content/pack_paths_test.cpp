// Where packs live: Platform's folders, Common's paths and pack-file loaders,
// on real folders of a temporary tree.
#include <filesystem>
#include <string>
#include <vector>

#include "content/Common.h"
#include "content/Platform.h"
#include "content_test_support.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

using namespace content_test;
using engine::testing::LogCapture;

namespace {

// Installed and Shipped give the same AssetBundle folder under the writable and the packaged root.
// Most expectations here come down to which of the two a call answers with.
class PackPathsTest : public ContentTest {
 protected:
  // A fresh settings record (the reader keeps the first one it finds for the run).
  void UseSettings(int hotFix) {
    // Both resets come before the record is replaced, so the next lookup reads the resources
    // folder again instead of answering from the record an earlier case loaded.
    engine::World::Reset();
    engine::Resources::Reset();
    fs::remove(resources / "SettingAsset.asset");
    // 1 writes a record with hot fix on and 0 one with it off. A negative value writes none, so
    // the removal above leaves the folder without a record.
    if (hotFix >= 0) Settings(hotFix == 1);
  }
  fs::path Installed() const { return persistent / "AssetBundle"; }
  fs::path Shipped() const { return packaged / "AssetBundle"; }
};

TEST_F(PackPathsTest, FoldersAreCapturedOnFirstUseAndKeptUntilTheWorldResets) {
  EXPECT_EQ(Platform::STREAMING_ASSETS_PATH(), packaged.string());
  EXPECT_EQ(Platform::PERSISTENT_DATA_PATH(), persistent.string());
  EXPECT_EQ(Common::PATH(), persistent.string() + "/AssetBundle");
  EXPECT_EQ(Common::INITIAL_PATH(), packaged.string() + "/AssetBundle");
  EXPECT_EQ(Common::CACHE_PATH(), persistent.string() + "/AssetBundle/Cache");
  EXPECT_EQ(Common::DOWNLOADCACHE_FILE_PATH(), persistent.string() + "/AssetBundle/Cache/DownloadCache.cfg");

  const fs::path other = temp / "other-packaged";
  // The setting changes after the folders were read once, so the old value must still be answered
  // here. The reset further down is what makes the new one count, also for the paths Common builds
  // from it.
  engine::Paths::SetStreamingAssetsPath(other.string());
  EXPECT_EQ(Platform::STREAMING_ASSETS_PATH(), packaged.string());
  EXPECT_EQ(Common::INITIAL_PATH(), packaged.string() + "/AssetBundle");

  engine::World::Reset();
  EXPECT_EQ(Platform::STREAMING_ASSETS_PATH(), other.string());
  EXPECT_EQ(Common::INITIAL_PATH(), other.string() + "/AssetBundle");
}

// The host looks for the files packtool writes, under the same names.
TEST_F(PackPathsTest, PackFileNamesAreTheOnesPacktoolWrites) {
  const fs::path out = temp / "built";
  BuildPack(kPackDescription, kPackSources, out);
  const fs::path pack = out / Common::MAINAPP;
  for (const std::string& name : Common::MAIN_CONFIG_NAME_ARRAY) EXPECT_TRUE(fs::is_regular_file(pack / name)) << name;
  for (const std::string& name : std::vector<std::string>{
           Common::MAIN_MANIFEST_FILE_NAME, Common::RESOURCES_MANIFEST_FILE_NAME, Common::RESOURCES_PACKAGE_FILE_NAME})
    EXPECT_TRUE(fs::is_regular_file(pack / name)) << name;
  // Ties the two ways of naming the folder together: the literal used by the helpers above and the
  // constant must agree, or shipped packs would be looked for in the wrong place.
  EXPECT_EQ(Common::INITIAL_PATH(), (packaged / Common::ROOT_FOLDER_NAME).string());
}

TEST_F(PackPathsTest, FileNamesLowerCaseTheGameAndKeepTheFile) {
  struct Case {
    int hotFix;  // -1: no settings record, which counts as the defaults
    std::string root;
  };
  // With hot fix on the installed folder answers, with it off the shipped one. Without a record
  // the answer is the same as for 1, so the default is on.
  for (const Case& c : {Case{1, Installed().string()}, Case{0, Shipped().string()}, Case{-1, Installed().string()}}) {
    SCOPED_TRACE(c.hotFix);
    UseSettings(c.hotFix);
    LogCapture log;
    EXPECT_EQ(Common::GetFileFullName("Data.Bin", "MyGame"), c.root + "/mygame/Data.Bin");
    // The missing record must be reported by the lookup itself. The capture starts after
    // UseSettings, so messages from preparing the case are not counted.
    EXPECT_EQ(log.Contains("SettingAsset"), c.hotFix < 0);
  }
  // These two ignore the hot-fix setting by their name: one stays in the shipped folder, the other
  // puts the lower-cased game below Cache, as in Cache/mygame/DownloadCache.cfg.
  EXPECT_EQ(Common::GetInitialFileFullName("Data.Bin", "MyGame"), Shipped().string() + "/mygame/Data.Bin");
  EXPECT_EQ(Common::GetCacheFileFullName("DownloadCache.cfg", "MyGame"),
            Installed().string() + "/Cache/mygame/DownloadCache.cfg");
}

TEST_F(PackPathsTest, DownloadUrlOfTheMainAppBundleFolder) {
  // A trailing slash on the address must not be doubled, so the first two rows give the same
  // result. An empty address leaves just the folder with its slashes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://cdn.example/app/1.2", "https://cdn.example/app/1.2/AssetBundle/"},
      {"https://cdn.example/app/1.2/", "https://cdn.example/app/1.2/AssetBundle/"},
      {"", "/AssetBundle/"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(Common::CalcAssetBundleDownloadURL(url), expected) << url;
}

TEST_F(PackPathsTest, DownloadUrlHookIsEmptyUntilSetAndGoesWithTheWorld) {
  EXPECT_FALSE(Common::GetAssetBundleDownloadURLBySubGameFunc);
  // The hook lives as long as the world. Whoever resets the world has to set it again before the
  // next download, or the address cannot be worked out.
  Common::GetAssetBundleDownloadURLBySubGameFunc = [](const std::string& url, const std::string& game) {
    return url + "/" + game + "/";
  };
  EXPECT_EQ(Common::GetAssetBundleDownloadURLBySubGameFunc("https://cdn", "paint"), "https://cdn/paint/");
  engine::World::Reset();
  EXPECT_FALSE(Common::GetAssetBundleDownloadURLBySubGameFunc);
}

TEST_F(PackPathsTest, HierarchyPathRunsFromTheTopDown) {
  auto* root = engine::GameObject::Create("Root");
  auto* child = engine::GameObject::Create("Child", root);
  auto* leaf = engine::GameObject::Create("Leaf", child);
  EXPECT_EQ(Common::CalcTransformHierarchyPath(leaf->transform()), "Root/Child/Leaf");
  EXPECT_EQ(Common::CalcTransformHierarchyPath(root->transform()), "Root");
  EXPECT_EQ(Common::CalcTransformHierarchyPath(nullptr), "");
}

TEST_F(PackPathsTest, ShippedConfigurationCopiesToTheInstalledFolderAndLoads) {
  Settings(true);
  auto built = BuildPack(kPackDescription, kPackSources, Shipped());
  // The game is written in mixed case here and in capitals for the package file below, yet both
  // must land in the one folder "mainapp", because names are lower-cased on the way.
  for (const std::string& file : Common::MAIN_CONFIG_NAME_ARRAY) ASSERT_TRUE(Run(Common::StartCopyInitialFile(file, "MainApp")));
  ASSERT_TRUE(Run(Common::StartCopyInitialFile(Common::RESOURCES_PACKAGE_FILE_NAME, "MAINAPP")));
  for (const char* file : {"AssetBundle", "ResourcesManifest.cfg", "ResourcesPackage.cfg"})
    EXPECT_EQ(Read(Installed() / "mainapp" / file), Read(Shipped() / "mainapp" / file)) << file;

  auto main = Common::LoadMainManifest("MainApp");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->GetAllAssetBundles().size(), built.bundles.size());
  // Comparing with the hashes the build returned shows that the copied manifest describes these
  // very bundles, which a matching count alone would not.
  for (const auto& bundle : built.bundles) EXPECT_EQ(main->GetAssetBundleHash(bundle.name), bundle.hash) << bundle.name;
  EXPECT_EQ(main->GetAllDependencies("mainapp/scenes.bundle"),
            (std::vector<std::string>{"mainapp/common.bundle", "mainapp/lua.bundle"}));
  // The manifest bundle was unloaded, so it loads again.
  EXPECT_TRUE(Common::LoadMainManifest("mainapp"));

  auto manifest = Common::LoadResourcesManifest("MainApp");
  ASSERT_TRUE(manifest);
  // The version 7 and the two assets of "Base" are fixed by the test pack's description, so a
  // change there has to be followed here.
  EXPECT_EQ(manifest->RawData->Version, 7u);
  auto packages = Common::LoadResourcesPackages("MainApp");
  ASSERT_TRUE(packages->Find("Base"));
  EXPECT_EQ(packages->Find("Base")->AssetList.size(), 2u);
}

TEST_F(PackPathsTest, MainManifestByPathReadsBackSlashesAndReportsMissingOrDamagedFiles) {
  BuildPack(kPackDescription, kPackSources, Shipped());
  std::string slashed = Shipped().string() + "\\mainapp\\AssetBundle";
  EXPECT_TRUE(Common::LoadMainManifestByPath(slashed));

  LogCapture log;
  std::string missing = Shipped().string() + "/paint/AssetBundle";
  EXPECT_FALSE(Common::LoadMainManifestByPath(missing));
  EXPECT_TRUE(log.Contains("No file exist: " + missing));

  // The damaged file goes to the path that was just reported missing, so the same call now gets
  // past the existence check and fails on the content.
  Write(Shipped() / "paint" / "AssetBundle", "not a bundle");
  // Clearing drops the message about the missing file, so the count below covers the damaged file
  // alone: one error for it, not a series.
  log.Clear();
  EXPECT_FALSE(Common::LoadMainManifestByPath(missing));
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);

  // A bundle that holds no engine manifest gives nothing either.
  EXPECT_FALSE(Common::LoadMainManifestByPath((Shipped() / "mainapp" / "mainapp" / "lua.bundle").string()));
}

TEST_F(PackPathsTest, MissingPackFilesLoadAsEmptyOrNoPackages) {
  EXPECT_FALSE(Common::LoadResourcesManifest("nothing"));
  EXPECT_FALSE(Common::LoadResourcesManifestByPath((temp / "none.cfg").string()));
  // Unlike the manifest loaders, which give null for a missing file, this one returns an object
  // with an empty package list. Callers can go through it without testing for null.
  auto packages = Common::LoadResourcesPackagesByPath((temp / "none.cfg").string());
  ASSERT_TRUE(packages);
  EXPECT_TRUE(packages->Data.Packages.empty());
}

TEST_F(PackPathsTest, CopyInitialFileRefusesUnsafeNames) {
  Settings(true);
  // Files a hostile name would reach if it were followed.
  Write(Shipped() / "secret.cfg", "shipped secret");
  Write(Shipped() / "mainapp" / "sub\\x.bundle", "odd name");
  struct Case {
    std::string file, game;
  };
  // The rows cover a step to the parent folder, an absolute path, a back slash, an empty name and
  // an empty path part, then a parent step and an absolute path given as the game. The back-slash
  // file really exists, so its refusal cannot be mistaken for a missing file.
  const std::vector<Case> cases = {
      {"../secret.cfg", "mainapp"}, {"/etc/hostname", "mainapp"}, {"sub\\x.bundle", "mainapp"},
      {"", "mainapp"},              {"a//b", "mainapp"},          {"secret.cfg", ".."},
      {"secret.cfg", "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " | " + c.game);
    LogCapture log;
    // The routine must still run to its end: a refusal shows in the log, not as a routine that
    // hangs.
    ASSERT_TRUE(Run(Common::StartCopyInitialFile(c.file, c.game)));
    EXPECT_TRUE(log.Contains("refused name"));
  }
  // Checked after all cases: a refused copy must not even create the target folder.
  EXPECT_FALSE(fs::exists(Installed()));
}

TEST_F(PackPathsTest, StartCopyFileEndsWhenTheCopyHasEnded) {
  Write(temp / "from.txt", "payload");
  // Nothing has made the folder "to" yet, so the copy has to create it. Reading the file straight
  // afterwards fails if the routine ends before the copy does.
  ASSERT_TRUE(Run(Common::StartCopyFile((temp / "from.txt").string(), (temp / "to" / "copy.txt").string())));
  EXPECT_EQ(Read(temp / "to" / "copy.txt"), "payload");
}

}  // namespace
