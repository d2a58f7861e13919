#pragma once
// The common part of the two pack managers: installs a pack's shipped content
// on first run and after an app update, loads the pack's three descriptions
// (bundle manifest, "ResourcesManifest.cfg", "ResourcesPackage.cfg") and then
// serves assets and scenes, loading bundles with their dependencies on
// demand. T is the concrete manager; each T keeps its own bundle map.
//
// The members are defined in AssetBundleBaseGameManager.cpp for the two
// managers that exist (AssetBundleManager, AssetBundleSubGameManager).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "content/ErrorCode.h"
#include "content/ResourcesManifest.h"
#include "content/ResourcesPackages.h"
#include "core/MonoSingleton.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

template <typename T>
class AssetBundleBaseGameManager : public MonoSingleton<T> {
 public:
  using BundlePtr = std::shared_ptr<engine::AssetBundle>;

  // "mainapp", or the current sub-game's lower-case name; empty before the first launch.
  std::string GamePackName;
  // The loaded "ResourcesManifest.cfg"'s Version after a successful launch.
  std::uint32_t Version = 0;

  bool IsReady() const { return isReady_; }
  emErrorCode ErrorCode() const { return errorCode_; }
  const std::shared_ptr<engine::AssetBundleManifest>& MainManifest() const { return mainManifest_; }
  const std::shared_ptr<::ResourcesManifest>& ResourcesManifest() const { return resourcesManifest_; }
  const std::shared_ptr<::ResourcesPackages>& ResourcesPackages() const { return resourcesPackages_; }

  // Bundles loaded so far by this manager class, by bundle name.
  static inline std::map<std::string, BundlePtr> assetbundleDic;

  bool IsFailed() const { return errorCode_ != emErrorCode::None; }
  // Common.PATH + "/" + lower-case pack + "/".
  std::string ResRoot() const;
  // Preference keys.
  std::string IsCacheClearedKey() const;           // "IsCleared_" + app version name
  std::string IsCopiedAllInitialFilesKey() const;  // pack + "_CopyAllInitialFiles_IsFinished"
  std::string CopiedVersionKey() const;            // "Copied_Version_" + pack

  // Launch routines, in this order after MonoSingleton's virtual members.
  virtual engine::Routine Preprocess();
  // A null manifest: the one just copied to the installed folder.
  virtual engine::Routine CopyAllInitialFiles(std::shared_ptr<::ResourcesManifest> manifest);
  // The bundle of this manager's pack (the main pack's form; the sub-game manager overrides it).
  virtual BundlePtr LoadAssetBundle(const std::string& bundleName);

  // Ready or failed; callers poll it once per frame.
  bool WaitForLaunch() const { return isReady_ || IsFailed(); }

  // Assets by project path (any letter case); null on every failure.
  std::shared_ptr<engine::Asset> LoadAsset(const std::type_info& type, const std::string& assetPath);
  template <typename U>
  std::shared_ptr<U> LoadAsset(const std::string& assetPath) {
    return std::dynamic_pointer_cast<U>(LoadAssetTyped(typeid(U), assetPath));
  }
  // The typed load behind LoadAsset<U> (its failures are logged as a typed load's).
  std::shared_ptr<engine::Asset> LoadAssetTyped(const std::type_info& type, const std::string& assetPath);
  std::shared_ptr<engine::AssetBundleRequest> LoadAssetAsync(const std::type_info& type, const std::string& assetPath);
  template <typename U>
  std::shared_ptr<engine::AssetBundleRequest> LoadAssetAsync(const std::string& assetPath) {
    return LoadAssetAsync(typeid(U), assetPath);
  }

  // The engine's scene load, once the scene's bundle and its dependencies are loaded.
  std::shared_ptr<engine::AsyncOperation> LoadSceneAsync(const std::string& sceneName,
                                                         engine::LoadSceneMode mode = engine::LoadSceneMode::Single);
  bool CheckIsSceneReady(const std::string& sceneName);

  // Ready, with a pack, and a bundle of this pack lists the path.
  bool HasAsset(const std::string& assetPath) const;
  // The main pack holds mainAssetPath and the sub-game pack does not hold assetPath.
  static bool ShouldFallbackFromMain(const std::string& mainAssetPath, const std::string& assetPath);
  // The bundle's file is in the main pack's folder.
  bool IsExist(const std::string& bundleName) const;
  bool IsAssetExist(const std::string& assetPath) const;
  bool IsSceneExist(const std::string& sceneName) const;

  std::vector<std::string> FindAllAssetNames(const std::string& bundleName);
  std::vector<std::string> FindAllAssetBundleNameByAsset(const std::string& assetPath) const;
  std::string FindAssetBundleNameByScene(const std::string& sceneName) const;
  std::vector<std::string> FindAllAssetBundleFilesNameByPackage(const std::string& packageName) const;

  // The bundle after everything it needs, each from whichever manager's pack holds it.
  BundlePtr LoadAssetBundleAndDependencies(const std::string& bundleName, bool logError);
  BundlePtr LoadAssetBundle(const std::string& bundleName, const std::string& packName);
  // Reads the bundle file without blocking and hands the bundle (null on failure) to onFinished.
  engine::Routine LoadAssetBundleAsync(std::string bundleName, std::string packName,
                                       std::function<void(BundlePtr)> onFinished);

  bool PreprocessFinished(std::shared_ptr<::ResourcesManifest> manifest);
  void Error(emErrorCode code, const std::string& message);

 protected:
  // Back to launching: not ready, no error, no routine of the last launch left.
  void ResetLaunchState();
  // Releases every bundle of this class's map, keeping the objects taken from them.
  static void UnloadAllMapped();
  // Pack and asset names are compared in lower case (ASCII).
  static std::string LowerCase(std::string text);

 private:
  // The first bundle listing the path that loads with its dependencies.
  BundlePtr FirstLoadedBundleFor(const std::string& lowerPath);
  static void EnsureResetHook();
  // The mapped bundle while it is alive; one released behind the manager's
  // back is forgotten.
  static BundlePtr MappedBundle(const std::string& bundleName);
  // The lower-case pack when the bundle may be loaded from it (it carries the
  // pack's name and both names are safe), else empty.
  static std::string PackToLoadFrom(const std::string& bundleName, const std::string& packName);
  // Where a bundle of the pack is read: installed with hot-fixes on, else shipped.
  static std::string BundlePath(const std::string& pack, const std::string& bundleName);
  // The first bundle of the pack its manifest lists that is neither
  // installed nor shipped; empty when every one is there.
  std::string MissingBundle(const std::string& lowerPack) const;

  bool isReady_ = false;
  emErrorCode errorCode_ = emErrorCode::None;
  std::shared_ptr<engine::AssetBundleManifest> mainManifest_;
  std::shared_ptr<::ResourcesManifest> resourcesManifest_;
  std::shared_ptr<::ResourcesPackages> resourcesPackages_;
};
