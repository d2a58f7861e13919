// Pack managers for scripts.
#include "content/lua/ContentBindingParts.h"

namespace content_parts {

// Binds what the two pack managers have in common, so M must offer every member named here or the
// build fails. The binder comes in by reference, and the caller goes on with it to add Launch and
// Relaunch, which differ between the two.
template <typename M>
void BindPackManager(lua::Binder<M, false>& b) {
  // The word template is required because b's type depends on M; without it the compiler would
  // read the < after Base as a comparison.
  b.template Base<engine::Component>()
      .StaticProperty("Instance", [] { return M::Instance(); })
      .Field("GamePackName", &M::GamePackName)
      .Field("Version", &M::Version)
      .Property("IsReady", &M::IsReady)
      .Property("ErrorCode", &M::ErrorCode)
      .Property("IsFailed", &M::IsFailed)
      .Property("ResRoot", &M::ResRoot)
      .Property("IsCacheClearedKey", &M::IsCacheClearedKey)
      .Property("IsCopiedAllInitialFilesKey", &M::IsCopiedAllInitialFilesKey)
      .Property("CopiedVersionKey", &M::CopiedVersionKey)
      .Method("WaitForLaunch", &M::WaitForLaunch)
      .Method("LoadAsset",
              [](M& m, const std::string& type, const std::string& path) {
                // Both managers pass the same caller text, since the template is not given the
                // class's script name.
                return Typed(type, "LoadAsset", [&](const std::type_info& t) { return m.LoadAsset(t, path); });
              })
      .Method("LoadSceneAsync",
              [](M& m, const std::string& name, std::optional<LoadSceneMode> mode) {
                // A mode left out means Single, as in SceneResourcesManager.
                return m.LoadSceneAsync(name, mode.value_or(LoadSceneMode::Single));
              })
      .Method("CheckIsSceneReady", &M::CheckIsSceneReady)
      .Method("HasAsset", &M::HasAsset)
      .Method("IsExist", &M::IsExist)
      .StaticMethod("ShouldFallbackFromMain", &M::ShouldFallbackFromMain);
  BindManagerHooks(b);
}

void BindPackManagers() {
  // The texts repeat the C++ enumerators letter for letter, "ManiFest" included; respelling one
  // would break scripts that use it.
  lua::Enum<emErrorCode>("emErrorCode")
      .Value("None", emErrorCode::None)
      .Value("ParameterError", emErrorCode::ParameterError)
      .Value("TimeOut", emErrorCode::TimeOut)
      .Value("PreprocessError", emErrorCode::PreprocessError)
      .Value("LoadMainManifestFailed", emErrorCode::LoadMainManifestFailed)
      .Value("LoadResourcesManiFestFailed", emErrorCode::LoadResourcesManiFestFailed)
      .Value("LoadResourcesPackagesFailed", emErrorCode::LoadResourcesPackagesFailed)
      .Value("LoadNewMainManifestFailed", emErrorCode::LoadNewMainManifestFailed)
      .Value("LoadNewResourcesManiFestFailed", emErrorCode::LoadNewResourcesManiFestFailed)
      .Value("NotFindAssetBundle", emErrorCode::NotFindAssetBundle)
      .Value("InvalidURL", emErrorCode::InvalidURL)
      .Value("ServerNoResponse", emErrorCode::ServerNoResponse)
      .Value("DownloadFailed", emErrorCode::DownloadFailed)
      .Value("DownloadMainConfigFileFailed", emErrorCode::DownloadMainConfigFileFailed)
      .Value("DownloadAssetBundleFailed", emErrorCode::DownloadAssetBundleFailed)
      .Value("SpaceNotEnough", emErrorCode::SpaceNotEnough)
      .Value("InvalidPackageName", emErrorCode::InvalidPackageName);

  // The binder needs a name here: BindPackManager takes a non-const reference, which a temporary
  // cannot bind to.
  auto main = lua::Bind<AssetBundleManager>("AssetBundleManager");
  BindPackManager(main);
  // The lambdas fix both calls to the form without arguments; Relaunch passes its result back,
  // Launch gives none.
  main.Method("Launch", [](AssetBundleManager& m) { m.Launch(); })
      .Method("Relaunch", [](AssetBundleManager& m) { return m.Relaunch(); });
  auto game = lua::Bind<AssetBundleSubGameManager>("AssetBundleSubGameManager");
  BindPackManager(game);
  // Bound by pointer, so a script supplies the parameters these functions declare.
  game.Method("Launch", &AssetBundleSubGameManager::Launch).Method("Relaunch", &AssetBundleSubGameManager::Relaunch);
}

}  // namespace content_parts
