/*
 * Takes a game pack from the files shipped with the app to loaded bundles, assets and scenes, for
 * the two manager types instantiated at the end. Preprocess comes first: it decides whether to
 * copy the shipped files, then PreprocessFinished loads the manifests and sets isReady_, without
 * which asset and scene loads return null. A load finds its bundle names in the resources
 * manifest, loads the dependencies from either pack and then the bundle itself. Loaded bundles
 * stay in assetbundleDic, one map per manager type, and marks in Prefs carry the state of the copy
 * from one launch to the next.
 */
#include "content/AssetBundleBaseGameManager.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/Common.h"
#include "content/FileHelper.h"
#include "core/CryptUtils.h"
#include "core/NativeFacts.h"
#include "core/SettingReader.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/core/Text.h"

namespace fs = std::filesystem;
using engine::Log;

namespace {

using engine::Lower;

// rfind from position 0 can match only at the start, so the rest of the text is not searched.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// An empty part is found in every text, so PackToLoadFrom has to turn away an empty pack name
// before it asks.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The settings record, or the record's defaults when the app has none.
const SettingAsset& Settings() {
  static const SettingAsset defaults;
  const SettingAsset* settings = SettingReader::ScriptableObject();
  // With a settings record the reference is to the live one, so a change such as Preprocess
  // setting IsNeedHotFix shows in later reads.
  return settings ? *settings : defaults;
}

// The copy marks must reach the disk at once: a killed app never saves on quit,
// and a lost 0 would let a half-installed pack pass for a whole one.
void StoreInt(const std::string& key, int value) {
  engine::Prefs::SetInt(key, value);
  engine::Prefs::Save();
}

// Names from manifests and callers become paths, so they pass here before a file is touched. The
// second argument only words the log line.
bool SafeName(const std::string& name, const std::string& what) {
  if (engine::Resources::IsSafeRelativePath(name)) return true;
  Log::Error("AssetBundleManager: refused " + what + " \"" + name + "\"");
  return false;
}

// The error_code form does not throw: a path that is missing or cannot be examined counts as no
// file.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Keeps the first of equal names and the order of the rest: a, b, a becomes a, b. Each name is
// searched for in the result, which suits short lists.
std::vector<std::string> Unique(std::vector<std::string> names) {
  std::vector<std::string> out;
  for (auto& n : names)
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(std::move(n));
  return out;
}

// Every bundle load goes first to the current sub-game's pack, then to the main pack.
std::shared_ptr<engine::AssetBundle> LoadFromEitherPack(const std::string& bundleName) {
  std::shared_ptr<engine::AssetBundle> bundle;
  if (AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance()) bundle = sub->LoadAssetBundle(bundleName);
  if (!bundle)
    if (AssetBundleManager* main = AssetBundleManager::Instance()) bundle = main->LoadAssetBundle(bundleName);
  return bundle;
}

}  // namespace

// ---------------------------------------------------------------- names

template <typename T>
std::string AssetBundleBaseGameManager<T>::ResRoot() const {
  // Ends with a slash and uses the lower-case pack name, as bundle paths do.
  return Common::PATH() + "/" + Lower(GamePackName) + "/";
}

template <typename T>
std::string AssetBundleBaseGameManager<T>::IsCacheClearedKey() const {
  return "IsCleared_" + NativeFacts::AppVersionName();
}

template <typename T>
std::string AssetBundleBaseGameManager<T>::IsCopiedAllInitialFilesKey() const {
  // Holds 0 while a copy runs and 1 once it is complete. The pack name keeps its own case here, so
  // a change of case would make a different key.
  return GamePackName + "_CopyAllInitialFiles_IsFinished";
}

template <typename T>
std::string AssetBundleBaseGameManager<T>::CopiedVersionKey() const {
  // Holds the app version whose files were last copied in full; Preprocess compares it for
  // single-game apps.
  return "Copied_Version_" + GamePackName;
}

// ---------------------------------------------------------------- launch

template <typename T>
void AssetBundleBaseGameManager<T>::EnsureResetHook() {
  // The static is initialised once for each T, so each manager type adds exactly one hook however
  // often this is called. Loads call it before they fill the map.
  static const bool hooked = [] {
    // A new world has no bundle loaded (the engine released them all).
    engine::World::hooks().reset.Add([] { assetbundleDic.clear(); });
    return true;
  }();
  (void)hooked;
}

template <typename T>
void AssetBundleBaseGameManager<T>::ResetLaunchState() {
  // Clears the error as well as the ready flag: PreprocessFinished sets isReady_ only while
  // errorCode_ is None, so an old error would block a new launch.
  EnsureResetHook();
  isReady_ = false;
  errorCode_ = emErrorCode::None;
  this->StopAllRoutines();
}

template <typename T>
void AssetBundleBaseGameManager<T>::UnloadAllMapped() {
  // The bundles are moved out first, so the shared map is already empty while they unload and
  // nothing done by Unload can disturb the loop. A moved-from map has no promised content, hence
  // the clear.
  auto bundles = std::move(assetbundleDic);
  assetbundleDic.clear();
  for (auto& [name, bundle] : bundles)
    if (bundle) bundle->Unload(false);
}

template <typename T>
std::string AssetBundleBaseGameManager<T>::LowerCase(std::string text) {
  return Lower(std::move(text));
}

// Compares the shipped manifest with the installed one and copies the shipped pack if needed.
// Installed 3 against shipped 5 copies; 5 against 5 copies only if the last copy did not finish; 7
// against 5 keeps the installed pack. A single-game app also copies when the app version has
// changed, whatever the pack versions are.
template <typename T>
engine::Routine AssetBundleBaseGameManager<T>::Preprocess() {
  const std::string pack = GamePackName;
  const std::string& manifestFile = Common::RESOURCES_MANIFEST_FILE_NAME;
  // The pack name becomes a folder name: a bad one fails the launch before any file is touched.
  if (!SafeName(Lower(pack), "pack name")) {
    Error(emErrorCode::LoadMainManifestFailed, pack + " Can't load MainManifest file!");
    Log::Error(pack + "  assetbundle manager Launch Fail!");
    co_return;
  }

  std::error_code ec;
  fs::create_directories(ResRoot(), ec);
  bool copied = false;
  std::shared_ptr<::ResourcesManifest> installed;

  // An installed manifest means an earlier launch got at least that far; without one there is
  // nothing to compare and the whole pack is copied.
  if (IsFile(Common::GetFileFullName(manifestFile, pack))) {
    // The shipped manifest is read through a copy under another name, so the installed one stays
    // untouched until the choice is made.
    const std::string staged = Common::GetLaunchFileFullName(manifestFile, pack);
    fs::remove(staged, ec);  // a copy left by an interrupted launch must not stand in for a failed one
    std::vector<std::pair<std::string, std::string>> shippedCopy = {
        {Common::GetInitialFileFullName(manifestFile, pack), staged}};
    co_await Common::StartCopyFiles(std::move(shippedCopy));

    auto shipped = ::ResourcesManifest::Load(staged);
    bool copy = false;
    if (shipped && shipped->RawData) {
      // Read only when the shipped manifest loaded. Otherwise installed stays null, nothing is
      // copied, and PreprocessFinished reads the installed manifest itself.
      installed = Common::LoadResourcesManifest(pack);
      const std::uint32_t shippedVersion = shipped->RawData->Version;
      const std::string copiedKey = IsCopiedAllInitialFilesKey();
      const SettingAsset& settings = Settings();
      if (!installed) {
        Log::Info(pack + "  COPY TRUE: ResourcesManifest Null");
        copy = true;
      } else if (installed->RawData->Version < shippedVersion) {
        Log::Info(pack + "  COPY TRUE: Current Version smaller than Resource Version :" +
                  std::to_string(installed->RawData->Version) + "  <  " + std::to_string(shippedVersion));
        // The default of 1 makes a pack without a mark count as fully copied; only a stored 0 asks
        // for a new copy.
        copy = true;
      } else if (installed->RawData->Version == shippedVersion && engine::Prefs::GetInt(copiedKey, 1) == 0) {
        Log::Info(pack + "  COPY TRUE: Current Version == Resource Version :" +
                  std::to_string(installed->RawData->Version) + "  ==  " + std::to_string(shippedVersion) + "     " +
                  copiedKey + ":0");
        copy = true;
      } else if (settings.isSingleGameApp &&
                 NativeFacts::AppVersionName() != engine::Prefs::GetString(CopiedVersionKey(), "")) {
        Log::Info(pack + "  do_initial_copy ===> Sub true");
        copy = true;
        // Set before the copy starts, because CopyAllInitialFiles stops after the configuration
        // files when this is false.
        if (SettingAsset* live = SettingReader::ScriptableObject()) live->IsNeedHotFix = true;
      }
    }
    if (fs::exists(staged, ec)) fs::remove(staged, ec);
    if (copy) {
      // The copy and the serving both use the manifest that the copy has just
      // installed, not the one that was installed before it.
      co_await CopyAllInitialFiles(nullptr);
      installed = nullptr;
      copied = true;
    }
  } else {
    co_await CopyAllInitialFiles(nullptr);
    copied = true;
  }

  if (!PreprocessFinished(copied ? nullptr : installed)) Log::Error(pack + "  assetbundle manager Launch Fail!");
}

// Copies the configuration, then clears and refills the bundle folders. The mark is 0 from before
// the first file until the last copy has been awaited, so a launch cut short is repeated by the
// next one even when the versions are equal.
template <typename T>
engine::Routine AssetBundleBaseGameManager<T>::CopyAllInitialFiles(std::shared_ptr<::ResourcesManifest> manifest) {
  const std::string pack = GamePackName;
  const std::string key = IsCopiedAllInitialFilesKey();
  Log::Info(pack + "  Start => CopyAllInitialFiles");
  StoreInt(key, 0);

  {
    // The configuration first, in one step: bundles are listed by it.
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : Common::MAIN_CONFIG_NAME_ARRAY)
      files.emplace_back(Common::GetInitialFileFullName(name, pack), Common::GetFileFullName(name, pack));
    // Counted before the call: arguments are evaluated in no fixed order, so size() beside the
    // move could see an emptied vector. The count puts all the files in one batch.
    const std::size_t count = files.size();
    co_await Common::StartCopyFiles(std::move(files), count);
  }

  // A null manifest means to use the one the configuration copy has just put in place.
  if (!manifest) {
    manifest = Common::LoadResourcesManifest(pack);
    if (!manifest) {
      Log::Warning(pack + "  Can't load ResourcesManifest file!");
      // Leaves the mark at 0, so the pack does not pass for a complete one.
      co_return;
    }
  }
  // Without hot fix BundlePath points to the shipped folder, so the bundles need no copy and the
  // configuration completes the work.
  if (!Settings().IsNeedHotFix) {
    StoreInt(key, 1);
    co_return;
  }

  Log::Info(pack + "   => CopyAllInitialFiles : copy assetbundle");
  std::vector<std::string> bundles;
  // Both sides are lowered for the test only: pack ColorBook takes colorbook/b7.bundle, and the
  // list keeps the name as the manifest spells it.
  for (const auto& [recordName, record] : manifest->RawData->AssetBundles)
    if (StartsWith(Lower(record.AssetBundleName), Lower(pack))) bundles.push_back(record.AssetBundleName);

  // The pack's own folder holds its configuration, just copied: never cleared here.
  const fs::path packFolder = fs::path(Common::GetFileFullName("", pack)).lexically_normal().parent_path();
  // Folders already handled: bundles that share a folder have it cleared once, by the first of
  // them.
  std::set<fs::path> seen;
  // Folders are made ready in manifest order, then the bundles copied in
  // that order on the copy thread, in batches per frame.
  std::vector<std::pair<std::string, std::string>> copies;
  for (const std::string& bundle : bundles) {
    Log::Info(pack + "    => CopyAllInitialFiles : " + bundle);
    // Checked before the path is built, since the folder derived from this name may be deleted
    // below. A refused bundle is left out and the others go on.
    if (!SafeName(bundle, "bundle name")) continue;
    const fs::path folder = fs::path(Common::GetFileFullName(bundle, pack)).lexically_normal().parent_path();
    std::error_code ec;
    // The insert comes first, so each folder is recorded even when it is the pack's own or does
    // not exist yet. Clearing removes bundles that an older version left behind.
    if (seen.insert(folder).second && folder != packFolder && fs::exists(folder, ec)) {
      Log::Info(pack + "   Delete directory:" + folder.string());
      fs::remove_all(folder, ec);
      if (ec) Log::Error(pack + "   cannot delete " + folder.string() + ": " + ec.message());
    }
    // Also needed after the removal above, which deletes the folder itself and not just its
    // content.
    fs::create_directories(folder, ec);
    // With realtime hot fix only the folders are prepared, one bundle a frame; LoadAssetBundle
    // fetches a missing file from the shipped ones.
    if (!Settings().IsRealtimeHotFix)
      copies.emplace_back(Common::GetInitialFileFullName(bundle, pack), Common::GetFileFullName(bundle, pack));
    else
      co_await engine::NextFrame{};  // copied when first loaded
  }
  if (!copies.empty()) co_await Common::StartCopyFiles(std::move(copies));

  // The mark is saved before the app version. If the app dies between the two, a single-game app
  // still sees the old version and copies once more.
  StoreInt(key, 1);
  engine::Prefs::SetString(CopiedVersionKey(), NativeFacts::AppVersionName());
  engine::Prefs::Save();
  Log::Info(pack + " => CopyAllInitialFiles End");
}

// Takes the manifest to serve from, or null to read the installed one. Each failure records its
// own error code and returns false with isReady_ unchanged.
template <typename T>
bool AssetBundleBaseGameManager<T>::PreprocessFinished(std::shared_ptr<::ResourcesManifest> manifest) {
  const std::string pack = GamePackName;
  const std::string lowerPack = Lower(pack);
  // Loaded first because MissingBundle goes through its bundle list, and no bundle can be loaded
  // without it.
  mainManifest_ = Common::LoadMainManifest(lowerPack);
  if (!mainManifest_) {
    Error(emErrorCode::LoadMainManifestFailed, pack + " Can't load MainManifest file!");
    return false;
  }
  resourcesManifest_ = manifest ? std::move(manifest) : Common::LoadResourcesManifest(lowerPack);
  if (!resourcesManifest_) {
    Error(emErrorCode::LoadResourcesManiFestFailed, pack + " Can't load ResourcesInfo file!");
    return false;
  }
  // A pack that lists a bundle it has neither installed nor shipped would
  // start and then fail on its first load: it fails here, by its code.
  if (const std::string missing = MissingBundle(lowerPack); !missing.empty()) {
    Error(emErrorCode::NotFindAssetBundle, pack + " misses its bundle " + missing);
    return false;
  }
  resourcesPackages_ = Common::LoadResourcesPackages(lowerPack);
  Version = resourcesManifest_->RawData->Version;
  // An error recorded earlier in the launch keeps the manager not ready even though everything
  // here loaded.
  isReady_ = errorCode_ == emErrorCode::None;
  Log::Info(pack + " AssetbundleSubGameManager launch finish:" + lowerPack);
  return true;
}

// Returns the first listed bundle that has no file, or an empty string when none is missing. Needs
// mainManifest_ to be set.
template <typename T>
std::string AssetBundleBaseGameManager<T>::MissingBundle(const std::string& pack) const {
  for (const std::string& name : mainManifest_->GetAllAssetBundles()) {
    // The lowered name is only for matching; the paths below use the name as listed.
    const std::string lower = Lower(name);
    // Bundles of another pack, and those a sub-game's update leaves to the main pack.
    if (!Contains(lower, pack) || (pack != Common::MAINAPP && Contains(lower, Common::MAINAPP))) continue;
    if (!engine::Resources::IsSafeRelativePath(name)) continue;  // refused when loaded
    // Either place is enough, because LoadAssetBundle falls back to the shipped file when the
    // installed one is absent.
    if (IsFile(BundlePath(pack, name)) || IsFile(Common::INITIAL_PATH() + "/" + pack + "/" + name)) continue;
    return name;
  }
  return {};
}

// Only records and logs: the caller must return by itself, and a later error replaces the code of
// an earlier one.
template <typename T>
void AssetBundleBaseGameManager<T>::Error(emErrorCode code, const std::string& message) {
  errorCode_ = code;
  Log::Warning("[AssetBundleError] - " + ToString(code) + (message.empty() ? std::string() : "\n" + message));
}

// ---------------------------------------------------------------- bundles

template <typename T>
typename AssetBundleBaseGameManager<T>::BundlePtr AssetBundleBaseGameManager<T>::LoadAssetBundle(
    const std::string& bundleName) {
  return LoadAssetBundle(bundleName, Common::MAINAPP);
}

// Returns a bundle that is already loaded. An entry whose bundle is no longer alive is dropped
// here, so the caller loads it again instead of getting a dead one.
template <typename T>
typename AssetBundleBaseGameManager<T>::BundlePtr AssetBundleBaseGameManager<T>::MappedBundle(
    const std::string& bundleName) {
  auto it = assetbundleDic.find(bundleName);
  if (it == assetbundleDic.end()) return nullptr;
  if (it->second && it->second->IsAlive()) return it->second;
  assetbundleDic.erase(it);
  return nullptr;
}

// Returns the lower-case folder of the pack, or an empty string when the bundle must not be loaded
// from it: colorbook/b7.bundle with pack ColorBook gives colorbook.
template <typename T>
std::string AssetBundleBaseGameManager<T>::PackToLoadFrom(const std::string& bundleName,
                                                          const std::string& packName) {
  const std::string pack = Lower(packName);
  // A bundle of another pack is turned away without a log line, since LoadFromEitherPack asks both
  // managers and one refusal is normal.
  if (pack.empty() || !Contains(Lower(bundleName), pack)) return {};
  if (!SafeName(bundleName, "bundle name") || !SafeName(pack, "pack name")) return {};
  return pack;
}

template <typename T>
std::string AssetBundleBaseGameManager<T>::BundlePath(const std::string& pack, const std::string& bundleName) {
  // With hot fix the installed copy is served, otherwise the shipped file. The pack name must
  // already be in lower case.
  return (Settings().IsNeedHotFix ? Common::PATH() : Common::INITIAL_PATH()) + "/" + pack + "/" + bundleName;
}

// Looks in the map, then at the path BundlePath gives, then copies the shipped file in and loads
// that. Null means an empty name, no main manifest, a refused name or a failed load.
template <typename T>
typename AssetBundleBaseGameManager<T>::BundlePtr AssetBundleBaseGameManager<T>::LoadAssetBundle(
    const std::string& bundleName, const std::string& packName) {
  EnsureResetHook();
  if (bundleName.empty() || !mainManifest_) return nullptr;
  if (BundlePtr mapped = MappedBundle(bundleName)) return mapped;
  const std::string pack = PackToLoadFrom(bundleName, packName);
  if (pack.empty()) return nullptr;

  const std::string path = BundlePath(pack, bundleName);
  BundlePtr bundle;
  if (IsFile(path)) {
    bundle = engine::AssetBundle::LoadFromFile(path);
  } else {
    const std::string tail = "/" + pack + "/" + bundleName;
    const std::string installed = Common::PATH() + tail;
    // This copy blocks the caller. The file check after it decides whether there is anything to
    // load.
    FileHelper::SyncCopyStreamingAssetsToFile(Common::INITIAL_PATH() + tail, installed);
    if (IsFile(installed)) bundle = engine::AssetBundle::LoadFromFile(installed);
  }
  // A failed load is not recorded, so the next call tries again.
  if (bundle) assetbundleDic[bundleName] = bundle;
  return bundle;
}

// Stops at the first dependency that cannot be loaded; those loaded before it stay mapped.
// logError silences only the message about a missing dependency, not the two checks at the top.
template <typename T>
typename AssetBundleBaseGameManager<T>::BundlePtr AssetBundleBaseGameManager<T>::LoadAssetBundleAndDependencies(
    const std::string& bundleName, bool logError) {
  if (bundleName.empty()) {
    Log::Error("assetbundlename is null!");
    return nullptr;
  }
  if (!mainManifest_) {
    Log::Error("Main manifest is null!");
    return nullptr;
  }
  // Kept for the loop: a load below may create the other manager.
  auto manifest = mainManifest_;
  for (const std::string& dependency : manifest->GetAllDependencies(bundleName)) {
    if (!LoadFromEitherPack(dependency)) {
      if (logError) Log::Error(bundleName + "'s Dependencie AssetBundle can't find. Name is " + dependency + "!");
      return nullptr;
    }
  }
  // Not limited to this manager's pack: a sub-game may ask for a bundle that only the main pack
  // has.
  return LoadFromEitherPack(bundleName);
}

// The arguments are taken by value because the routine outlives the call that started it. Each way
// to the end calls onFinished once, with null on failure. Nothing is copied from the shipped
// folder here.
template <typename T>
engine::Routine AssetBundleBaseGameManager<T>::LoadAssetBundleAsync(std::string bundleName, std::string packName,
                                                                    std::function<void(BundlePtr)> onFinished) {
  EnsureResetHook();
  auto finish = [&onFinished](BundlePtr bundle) {
    if (onFinished) onFinished(std::move(bundle));
  };
  if (bundleName.empty() || !mainManifest_) {
    finish(nullptr);
    co_return;
  }
  if (BundlePtr mapped = MappedBundle(bundleName)) {
    finish(std::move(mapped));
    co_return;
  }
  const std::string pack = PackToLoadFrom(bundleName, packName);
  if (pack.empty()) {
    finish(nullptr);
    co_return;
  }
  const std::string path = BundlePath(pack, bundleName);
  // 0 means no checksum is known, either for want of a manifest or of a record for this bundle,
  // and the comparison below is then left out.
  std::uint32_t crc = 0;
  if (resourcesManifest_)
    if (const auto* record = resourcesManifest_->Find(bundleName)) crc = record->Crc;

  auto request = engine::WebRequest::Get("file://" + path);
  request->set_allowLocalFiles(true);
  request->Send();
  // Other code runs during this wait, so the map is looked at again before a second copy of the
  // bundle is made.
  co_await engine::WaitForAsync(request);

  BundlePtr bundle;
  if (!request->error().empty()) {
    Log::Error("AssetBundleManager.LoadAssetBundleAsync: " + request->error() + " url:" + request->url());
  } else if (crc != 0 && TAMSEL::CryptUtils::CRC32(request->data()) != crc) {
    Log::Error("AssetBundleManager.LoadAssetBundleAsync: " + path + " does not match its checksum");
  } else if (BundlePtr mapped = MappedBundle(bundleName)) {
    bundle = std::move(mapped);  // loaded by a blocking load meanwhile
  } else {
    const auto& data = request->data();
    bundle = engine::AssetBundle::LoadFromMemory(std::string(data.begin(), data.end()), path);
    if (bundle) assetbundleDic[bundleName] = bundle;
  }
  // Drops this routine's hold on the downloaded bytes before the callback runs, which may itself
  // load more.
  request.reset();
  finish(std::move(bundle));
}

// An asset may be listed in several bundles; they are tried in manifest order, and the first that
// loads with its dependencies wins. The path must already be in lower case.
template <typename T>
typename AssetBundleBaseGameManager<T>::BundlePtr AssetBundleBaseGameManager<T>::FirstLoadedBundleFor(
    const std::string& lowerPath) {
  for (const std::string& bundleName : FindAllAssetBundleNameByAsset(lowerPath))
    if (BundlePtr bundle = LoadAssetBundleAndDependencies(bundleName, true)) return bundle;
  return nullptr;
}

// ---------------------------------------------------------------- assets and scenes

template <typename T>
std::shared_ptr<engine::Asset> AssetBundleBaseGameManager<T>::LoadAsset(const std::type_info& type,
                                                                       const std::string& assetPath) {
  try {
    // Checked here so that a call before the launch is done returns null quietly; the lookup
    // further down would log an error.
    if (!isReady_) return nullptr;
    const std::string path = Lower(assetPath);
    BundlePtr bundle = FirstLoadedBundleFor(path);
    return bundle ? bundle->LoadAsset(path, type) : nullptr;
  } catch (const std::exception& e) {
    // No stack trace is kept for C++ exceptions: the line ends with an empty one.
    Log::Error(std::string("AssetBundleSubGameManager.LoadAsset is falid!  ") + e.what() + "\n");
    return nullptr;
  }
}

// Takes the same steps as LoadAsset; only the text logged for an exception differs.
template <typename T>
std::shared_ptr<engine::Asset> AssetBundleBaseGameManager<T>::LoadAssetTyped(const std::type_info& type,
                                                                            const std::string& assetPath) {
  try {
    if (!isReady_) return nullptr;
    const std::string path = Lower(assetPath);
    BundlePtr bundle = FirstLoadedBundleFor(path);
    return bundle ? bundle->LoadAsset(path, type) : nullptr;
  } catch (const std::exception& e) {
    Log::Error(std::string("AssetBundleSubGameManager.LoadAsset is failed!\n") + e.what());
    return nullptr;
  }
}

template <typename T>
std::shared_ptr<engine::AssetBundleRequest> AssetBundleBaseGameManager<T>::LoadAssetAsync(
    const std::type_info& type, const std::string& assetPath) {
  try {
    if (!isReady_) return nullptr;
    const std::string path = Lower(assetPath);
    BundlePtr bundle = FirstLoadedBundleFor(path);
    // Only reading the asset is asynchronous: its bundle and dependencies were loaded by blocking
    // calls just above.
    return bundle ? bundle->LoadAssetAsync(path, type) : nullptr;
  } catch (const std::exception& e) {
    Log::Error(std::string("AssetBundleSubGameManager.LoadAsset is falid!\n") + e.what());
    return nullptr;
  }
}

template <typename T>
std::shared_ptr<engine::AsyncOperation> AssetBundleBaseGameManager<T>::LoadSceneAsync(const std::string& sceneName,
                                                                                      engine::LoadSceneMode mode) {
  try {
    if (!isReady_) return nullptr;
    const std::string bundleName = FindAssetBundleNameByScene(sceneName);
    if (bundleName.empty()) return nullptr;
    // The scene's bundle has to be loaded before the scene manager is asked for the scene.
    if (LoadAssetBundleAndDependencies(bundleName, true)) return engine::SceneManager::LoadSceneAsync(sceneName, mode);
    Log::Warning("AssetBundleManager.LoadScene() - Can't Load AssetBundle(" + bundleName + ")");
    return nullptr;
  } catch (const std::exception& e) {
    Log::Error(std::string("AssetBundleManager.LoadAsset is falid!\n") + e.what());
    return nullptr;
  }
}

// Answers by really loading the scene's bundle and dependencies, which then stay mapped.
// IsSceneExist asks the manifest alone.
template <typename T>
bool AssetBundleBaseGameManager<T>::CheckIsSceneReady(const std::string& sceneName) {
  try {
    if (!isReady_) return false;
    const std::string bundleName = FindAssetBundleNameByScene(sceneName);
    return !bundleName.empty() && LoadAssetBundleAndDependencies(bundleName, false) != nullptr;
  } catch (const std::exception& e) {
    Log::Error(std::string("AssetBundleManager.LoadAsset is falid!\n") + e.what());
    return false;
  }
}

// ---------------------------------------------------------------- queries

template <typename T>
bool AssetBundleBaseGameManager<T>::HasAsset(const std::string& assetPath) const {
  // Goes by the manifest only: the asset must be listed in a bundle whose name contains this
  // pack's name, but no file is looked for.
  if (!isReady_ || GamePackName.empty() || !resourcesManifest_) return false;
  const std::string pack = Lower(GamePackName);
  for (const std::string& bundle : resourcesManifest_->GetAllAssetBundleName(Lower(assetPath)))
    if (Contains(Lower(bundle), pack)) return true;
  return false;
}

// True only when the main pack lists its asset and the sub-game does not list its own, so the
// sub-game wins when both do. The two paths may differ.
template <typename T>
bool AssetBundleBaseGameManager<T>::ShouldFallbackFromMain(const std::string& mainAssetPath,
                                                           const std::string& assetPath) {
  AssetBundleManager* main = AssetBundleManager::Instance();
  if (!main || !main->HasAsset(mainAssetPath)) return false;
  AssetBundleSubGameManager* sub = AssetBundleSubGameManager::Instance();
  return !(sub && sub->HasAsset(assetPath));
}

// Looks only in the installed folder of the main pack; a bundle that is merely shipped counts as
// absent.
template <typename T>
bool AssetBundleBaseGameManager<T>::IsExist(const std::string& bundleName) const {
  if (!isReady_ || bundleName.empty() || !engine::Resources::IsSafeRelativePath(bundleName)) return false;
  return IsFile(Common::GetFileFullName(bundleName, Common::MAINAPP));
}

template <typename T>
bool AssetBundleBaseGameManager<T>::IsAssetExist(const std::string& assetPath) const {
  if (!isReady_ || !resourcesManifest_) return false;
  for (const std::string& bundle : resourcesManifest_->GetAllAssetBundleName(assetPath))
    if (IsExist(bundle)) return true;
  return false;
}

template <typename T>
bool AssetBundleBaseGameManager<T>::IsSceneExist(const std::string& sceneName) const {
  // Looked up quietly: a question, not a load.
  if (!resourcesManifest_ || !resourcesManifest_->RawData || !resourcesManifest_->Data) return false;
  const auto& scenes = resourcesManifest_->RawData->Scenes;
  auto scene = scenes.find(sceneName);
  // Two steps: the scene name gives a record, and that record's path must also be in the scene
  // table.
  return scene != scenes.end() && resourcesManifest_->Data->SceneTable.count(scene->second.ScenePath) > 0;
}

// Loads the bundle if it is not mapped yet; a failed load gives an empty list.
template <typename T>
std::vector<std::string> AssetBundleBaseGameManager<T>::FindAllAssetNames(const std::string& bundleName) {
  BundlePtr bundle = LoadAssetBundle(bundleName);
  return bundle ? bundle->GetAllAssetNames() : std::vector<std::string>{};
}

template <typename T>
std::vector<std::string> AssetBundleBaseGameManager<T>::FindAllAssetBundleNameByAsset(
    const std::string& assetPath) const {
  if (!isReady_) {
    Log::Error(this->name() + " not ready, can not load " + assetPath);
    return {};
  }
  if (!resourcesManifest_) {
    Log::Error("ResourceManifest is null, can not load " + assetPath);
    return {};
  }
  return resourcesManifest_->GetAllAssetBundleName(assetPath);
}

// An empty result covers not ready, no manifest and an unknown scene; the scene calls above treat
// it as nothing to load.
template <typename T>
std::string AssetBundleBaseGameManager<T>::FindAssetBundleNameByScene(const std::string& sceneName) const {
  if (!isReady_) {
    Log::Error(engine::SimpleTypeName<T>() + " is not ready");
    return {};
  }
  if (!resourcesManifest_) {
    Log::Error(engine::SimpleTypeName<T>() + " ResourcesManifest is null");
    return {};
  }
  return resourcesManifest_->GetAssetBundleNameBySceneLevelName(sceneName);
}

// Lists the bundles a package needs: with two assets in a.bundle and one in b.bundle it gives each
// name once.
template <typename T>
std::vector<std::string> AssetBundleBaseGameManager<T>::FindAllAssetBundleFilesNameByPackage(
    const std::string& packageName) const {
  if (!isReady_ || !resourcesPackages_ || !resourcesManifest_) return {};
  const auto* package = resourcesPackages_->Find(packageName);
  if (!package) return {};
  std::vector<std::string> names;
  for (const std::string& asset : package->AssetList) {
    auto bundles = resourcesManifest_->GetAllAssetBundleName(asset);
    // Takes the first bundle listed, the same one a load would try first; an asset in no bundle
    // adds nothing.
    if (!bundles.empty()) names.push_back(bundles.front());
  }
  // The test scenes of the two template games travel with every package.
  for (const char* scene : {"Game002_TestScene", "Game001_TestScene"})
    if (IsSceneExist(scene)) names.push_back(resourcesManifest_->GetAssetBundleNameBySceneLevelName(scene));
  return Unique(std::move(names));
}

// The member functions are defined in this source file, so another manager type needs its own line
// here or it will not link.
template class AssetBundleBaseGameManager<AssetBundleManager>;
template class AssetBundleBaseGameManager<AssetBundleSubGameManager>;
