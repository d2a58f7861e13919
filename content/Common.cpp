/*
 * Turns a pack name and a file name into a full path, and copies or loads the files found there.
 * Every path starts from the four root strings in Roots, which Built fills on first use and a
 * world reset clears. The manifest and package loaders take a pack name, resolve it through
 * GetFileFullName and pass the result to their ByPath twin, so the hot-fix setting decides which
 * root they read. The copy routines end in FileHelper or, for lists of plain paths, in
 * BatchFileCopy.
 */
#include "content/Common.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "content/BatchFileCopy.h"
#include "content/FileHelper.h"
#include "content/Platform.h"
#include "core/Extensions.h"
#include "core/SettingReader.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/core/Text.h"

using engine::Log;

// Empty until set and again after a world reset; calling an empty std::function throws
// std::bad_function_call, so test it first.
std::function<std::string(const std::string&, const std::string&)> Common::GetAssetBundleDownloadURLBySubGameFunc;

namespace {

struct Roots {
  bool built = false;
  std::string path, initialPath, cachePath, downloadCacheFilePath;
};

// A function-local static is constructed on first call, so the roots can be asked for even while
// other globals are still being initialised.
Roots& State() {
  static Roots roots;
  return roots;
}

// Within a run the paths never change; a world reset (tests) starts over and
// forgets the switcher's download-address hook with the switcher.
[[maybe_unused]] const bool kResetHooked = [] {
  engine::World::hooks().reset.Add([] {
    // Assigning a fresh Roots clears built, so the next Built call asks Platform for its folders
    // again. The strings are emptied in place: a reference kept from PATH() stays valid but reads
    // empty until then.
    State() = Roots{};
    Common::GetAssetBundleDownloadURLBySubGameFunc = nullptr;
  });
  return true;
}();

const Roots& Built() {
  Roots& r = State();
  if (!r.built) {
    r.path = Platform::PERSISTENT_DATA_PATH() + "/" + Common::ROOT_FOLDER_NAME;
    r.initialPath = Platform::STREAMING_ASSETS_PATH() + "/" + Common::ROOT_FOLDER_NAME;
    r.cachePath = r.path + "/Cache";
    r.downloadCacheFilePath = r.cachePath + "/DownloadCache.cfg";
    // Set last, after all four strings, so an exception on the way leaves the next call to build
    // them afresh.
    r.built = true;
  }
  return r;
}

using engine::Lower;

// The list is taken by value because the routine outlives the call that made it; the coroutine
// frame keeps the strings alive across each wait.
engine::Routine CopyOneByOne(std::vector<std::pair<std::string, std::string>> files) {
  for (std::size_t i = 0; i < files.size(); ++i)
    co_await FileHelper::CopyStreamingAssetsToFile(files[i].first, files[i].second);
}

bool NeedsHotFix() {
  const SettingAsset* settings = SettingReader::ScriptableObject();
  // Without a settings asset, the default of a freshly constructed SettingAsset decides.
  return settings ? settings->IsNeedHotFix : SettingAsset().IsNeedHotFix;
}

}  // namespace

const std::string& Common::PATH() { return Built().path; }
const std::string& Common::INITIAL_PATH() { return Built().initialPath; }
const std::string& Common::CACHE_PATH() { return Built().cachePath; }
const std::string& Common::DOWNLOADCACHE_FILE_PATH() { return Built().downloadCacheFilePath; }

std::string Common::GetFileFullName(const std::string& file, const std::string& game) {
  // The setting is read on every call, not cached with the roots. Only the pack name is lowered:
  // file "A.cfg" of pack "Hall" gives root + "/hall/A.cfg". With hot fixes off this is the same
  // path as GetInitialFileFullName.
  const std::string& root = NeedsHotFix() ? PATH() : INITIAL_PATH();
  return root + "/" + Lower(game) + "/" + file;
}

std::string Common::GetInitialFileFullName(const std::string& file, const std::string& game) {
  return INITIAL_PATH() + "/" + Lower(game) + "/" + file;
}

std::string Common::GetCacheFileFullName(const std::string& file, const std::string& game) {
  return CACHE_PATH() + "/" + Lower(game) + "/" + file;
}

std::string Common::GetLaunchFileFullName(const std::string& file, const std::string& game) {
  return CACHE_PATH() + "/.launch/" + Lower(game) + "/" + file;
}

engine::Routine Common::StartCopyFile(std::string src, std::string dest) {
  co_await FileHelper::CopyStreamingAssetsToFile(std::move(src), std::move(dest));
}

engine::Routine Common::StartCopyFiles(std::vector<std::pair<std::string, std::string>> files,
                                       std::size_t firstBatch) {
  // The copy's own routine is handed back, not awaited in one more: every
  // routine level costs its caller a frame.
  const bool plain = std::none_of(files.begin(), files.end(),
                                  [](const auto& f) { return f.first.find("://") != std::string::npos; });
  // One source containing "://" sends the whole list this way, and firstBatch then has no effect.
  // An empty list counts as plain and goes to CopyAll.
  if (!plain) return CopyOneByOne(std::move(files));
  std::vector<BatchFileCopy::Job> jobs;
  jobs.reserve(files.size());
  for (auto& file : files) jobs.push_back({std::move(file.first), std::move(file.second)});
  return BatchFileCopy::CopyAll(std::move(jobs), firstBatch);
}

engine::Routine Common::StartCopyInitialFile(std::string file, std::string game) {
  game = Lower(game);
  // Both names become parts of the source and the target path, so both are checked before either
  // path is built. The pack name is checked in its lowered form, the one used in the paths.
  for (const std::string* name : {&file, &game}) {
    if (!engine::Resources::IsSafeRelativePath(*name)) {
      Log::Error("Common.StartCopyInitialFile: refused name \"" + *name + "\"");
      co_return;
    }
  }
  co_await FileHelper::CopyStreamingAssetsToFile(GetInitialFileFullName(file, game), GetFileFullName(file, game));
}

std::shared_ptr<engine::AssetBundleManifest> Common::LoadMainManifest(const std::string& game) {
  return LoadMainManifestByPath(GetFileFullName(MAIN_MANIFEST_FILE_NAME, game));
}

std::shared_ptr<engine::AssetBundleManifest> Common::LoadMainManifestByPath(const std::string& filePath) {
  std::string path = filePath;
  // The check, the log line and the load below all use this normalised copy, so they speak of the
  // same path.
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code ec;
  // The error_code overload makes a failed query count as no file instead of throwing; a folder is
  // turned away too.
  if (!std::filesystem::is_regular_file(path, ec)) {
    Log::Error("No file exist: " + path);
    return nullptr;
  }
  auto bundle = engine::AssetBundle::LoadFromFile(path);
  if (!bundle) return nullptr;  // the engine has logged why
  auto manifest = bundle->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::kAssetName);
  // Must come after LoadAsset, which needs the bundle still loaded. A manifest that was not found
  // is returned as null.
  bundle->Unload(false);  // keeps the manifest object alive
  return manifest;
}

std::shared_ptr<ResourcesManifest> Common::LoadResourcesManifest(const std::string& game) {
  return LoadResourcesManifestByPath(GetFileFullName(RESOURCES_MANIFEST_FILE_NAME, game));
}

std::shared_ptr<ResourcesManifest> Common::LoadResourcesManifestByPath(const std::string& path) {
  return ResourcesManifest::Load(path);
}

std::shared_ptr<ResourcesPackages> Common::LoadResourcesPackages(const std::string& game) {
  return LoadResourcesPackagesByPath(GetFileFullName(RESOURCES_PACKAGE_FILE_NAME, game));
}

std::shared_ptr<ResourcesPackages> Common::LoadResourcesPackagesByPath(const std::string& path) {
  auto packages = std::make_shared<ResourcesPackages>();
  // The outcome of Load is not looked at, so callers always get an object and need no null check.
  packages->Load(path);
  return packages;
}

std::string Common::CalcAssetBundleDownloadURL(const std::string& url) {
  std::string out = url;
  // The empty test comes first because back() on an empty string is undefined. "base" and "base/"
  // both give "base/AssetBundle/"; an empty url gives "/AssetBundle/".
  if (out.empty() || out.back() != '/') out += "/";
  return out + "AssetBundle/";
}

std::string Common::CalcTransformHierarchyPath(const engine::Transform* node) {
  return node ? TollbrookMain::Extensions::GetHierarchyPath(node->gameObject()) : std::string();
}
