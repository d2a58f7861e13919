#include "content/lua/ContentBindings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/ErrorCode.h"
#include "content/ExtendResManager.h"
#include "content/GameDownloader.h"
#include "content/GameDownloaderManager.h"
#include "content/GameResourceManager.h"
#include "content/LocalGameStateInfo.h"
#include "content/LoadPattern.h"
#include "content/PackageDownloader.h"
#include "content/ResourcesManager.h"
#include "content/SceneResourcesManager.h"
#include "content/SummaryModel.h"
#include "content/WebRequestDownloadTest.h"
#include "engine/lua/EngineBindings.h"
#include "engine/core/MainThread.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture2D.h"

namespace lua = engine::lua;

namespace {

using engine::Asset;
using engine::AsyncOperation;
using engine::LoadSceneMode;
using TypeName = std::optional<std::string>;

// A front-door load with the asset type a script names.
template <typename F>
std::shared_ptr<Asset> Typed(const std::string& typeName, const char* caller, F load) {
  return lua::LoadAsNamedType(typeName, caller, load);
}

void BindFrontDoors() {
  lua::Enum<LoadPatternEnum>("LoadPatternEnum")
      .Value("AssetBundle", LoadPatternEnum::AssetBundle)
      .Value("Original", LoadPatternEnum::Original)
      .Value("StreamingAssets", LoadPatternEnum::StreamingAssets)
      .Value("All", LoadPatternEnum::All);
  lua::Bind<ILoadPattern>("ILoadPattern")
      .Method("ResourcesLoadPatternEnum", &ILoadPattern::ResourcesLoadPatternEnum)
      .Method("SceneLoadPatternEnum", &ILoadPattern::SceneLoadPatternEnum);
  lua::Bind<AssetBundleLoadPattern>("AssetBundleLoadPattern").Base<ILoadPattern>().StaticMethod("new", [] {
    return std::make_shared<AssetBundleLoadPattern>();
  });
  lua::Bind<DefaultLoadPattern>("DefaultLoadPattern").Base<ILoadPattern>().StaticMethod("new", [] {
    return std::make_shared<DefaultLoadPattern>();
  });
  lua::Bind<OriginalResourcesLoadPattern>("OriginalResourcesLoadPattern").Base<ILoadPattern>().StaticMethod("new", [] {
    return std::make_shared<OriginalResourcesLoadPattern>();
  });
  lua::Bind<StreamingResourcesLoadPattern>("StreamingResourcesLoadPattern")
      .Base<ILoadPattern>()
      .StaticMethod("new", [] { return std::make_shared<StreamingResourcesLoadPattern>(); });

  using R = ResourcesManager;
  lua::Bind<R>("ResourcesManager")
      .StaticMethod("SetGameFolderName", &R::SetGameFolderName)
      .StaticMethod("Load", [](const std::string& path) { return R::Load(path); })
      .StaticMethod("Load",
                    [](const std::string& type, const std::string& path, bool isMainApp) {
                      return Typed(type, "ResourcesManager.Load",
                                   [&](const std::type_info& t) { return R::Load(t, path, isMainApp); });
                    })
      .StaticMethod("LoadResources",
                    [](const std::string& type, const std::string& path) {
                      return Typed(type, "ResourcesManager.LoadResources",
                                   [&](const std::type_info& t) { return R::LoadResources(t, path); });
                    })
      .StaticMethod("LoadTextFile", &R::LoadTextFile)
      .StaticMethod("LoadByteFile", &R::LoadByteFile)
      .StaticMethod("LoadByRelativePath", [](const std::string& name) { return R::LoadByRelativePath(name); })
      .StaticMethod("LoadByRelativePath",
                    [](const std::string& type, const std::string& name) {
                      return Typed(type, "ResourcesManager.LoadByRelativePath",
                                   [&](const std::type_info& t) { return R::LoadByRelativePath(t, name); });
                    })
      .StaticMethod("LoadMainAppResource", [](const std::string& name) { return R::LoadMainAppResource(name); })
      .StaticMethod("LoadMainAppResource",
                    [](const std::string& type, const std::string& name) {
                      return Typed(type, "ResourcesManager.LoadMainAppResource",
                                   [&](const std::type_info& t) { return R::LoadMainAppResource(t, name); });
                    })
      .StaticMethod("LoadContainerResource", [](const std::string& name) { return R::LoadContainerResource(name); })
      .StaticMethod("LoadContainerResource",
                    [](const std::string& type, const std::string& name) {
                      return Typed(type, "ResourcesManager.LoadContainerResource",
                                   [&](const std::type_info& t) { return R::LoadContainerResource(t, name); });
                    })
      .StaticProperty(
          "LoadPattern", [] { return R::LoadPattern; },
          [](std::shared_ptr<ILoadPattern> p) {
            if (p) R::LoadPattern = std::move(p);
          })
      .StaticProperty(
          "GAME_FOLDER", [] { return R::GAME_FOLDER; }, [](const std::string& v) { R::GAME_FOLDER = v; })
      .StaticProperty(
          "SUBGAME_RESOURCES_DIRECTORY", [] { return R::SUBGAME_RESOURCES_DIRECTORY; },
          [](const std::string& v) { R::SUBGAME_RESOURCES_DIRECTORY = v; })
      .StaticProperty(
          "MAINGAME_RESOURCES_DIRECTORY", [] { return R::MAINGAME_RESOURCES_DIRECTORY; },
          [](const std::string& v) { R::MAINGAME_RESOURCES_DIRECTORY = v; });

  using S = SceneResourcesManager;
  using Loaded = std::function<void(const std::string&)>;
  lua::Bind<S>("SceneResourcesManager")
      // (name [, mode]) -> the load operation or nil
      .StaticMethod("LoadSceneAsync",
                    [](const std::string& name, std::optional<LoadSceneMode> mode) {
                      return S::LoadSceneAsync(name, mode.value_or(LoadSceneMode::Single));
                    })
      // (name, callback [, mode]) -> started
      .StaticMethod("LoadSceneAsync",
                    [](const std::string& name, Loaded callback, std::optional<LoadSceneMode> mode) {
                      return S::LoadSceneAsync(name, std::move(callback), mode.value_or(LoadSceneMode::Single));
                    })
      // (operation, name, callback [, mode]) -> started, the operation
      .StaticMethod("LoadSceneAsync",
                    [](std::shared_ptr<AsyncOperation> operation, const std::string& name, Loaded callback,
                       std::optional<LoadSceneMode> mode, lua::Out<std::shared_ptr<AsyncOperation>>& out) {
                      bool started = S::LoadSceneAsync(operation, name, std::move(callback),
                                                       mode.value_or(LoadSceneMode::Single));
                      out = operation;
                      return started;
                    })
      .StaticProperty(
          "MAIN_APP_SCENE_PREFIX", [] { return S::MAIN_APP_SCENE_PREFIX; },
          [](const std::string& v) { S::MAIN_APP_SCENE_PREFIX = v; })
      .StaticProperty(
          "LoadPattern", [] { return S::LoadPattern; },
          [](std::shared_ptr<ILoadPattern> p) {
            if (p) S::LoadPattern = std::move(p);
          });
}

template <typename M>
void BindPackManager(lua::Binder<M, false>& b) {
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
                return Typed(type, "LoadAsset", [&](const std::type_info& t) { return m.LoadAsset(t, path); });
              })
      .Method("LoadSceneAsync",
              [](M& m, const std::string& name, std::optional<LoadSceneMode> mode) {
                return m.LoadSceneAsync(name, mode.value_or(LoadSceneMode::Single));
              })
      .Method("CheckIsSceneReady", &M::CheckIsSceneReady)
      .Method("HasAsset", &M::HasAsset)
      .Method("IsExist", &M::IsExist)
      .StaticMethod("ShouldFallbackFromMain", &M::ShouldFallbackFromMain);
  BindManagerHooks(b);
}

void BindPackManagers() {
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
      .Value("InvalidPackageName", emErrorCode::InvalidPackageName);

  auto main = lua::Bind<AssetBundleManager>("AssetBundleManager");
  BindPackManager(main);
  main.Method("Launch", [](AssetBundleManager& m) { m.Launch(); })
      .Method("Relaunch", [](AssetBundleManager& m) { return m.Relaunch(); });
  auto game = lua::Bind<AssetBundleSubGameManager>("AssetBundleSubGameManager");
  BindPackManager(game);
  game.Method("Launch", &AssetBundleSubGameManager::Launch).Method("Relaunch", &AssetBundleSubGameManager::Relaunch);
}

void BindCatalogue() {
  lua::Record<IconInfo>("IconInfo").Field("filename", &IconInfo::filename).Field("version", &IconInfo::version);
  lua::Record<AdPicInfo>("AdPicInfo")
      .Field("type", &AdPicInfo::type)
      .Field("filename", &AdPicInfo::filename)
      .Field("version", &AdPicInfo::version)
      .Field("subtype", &AdPicInfo::subtype);
  lua::Record<BannerInfo>("BannerInfo")
      .Field("app", &BannerInfo::app)
      .Field("url_prefix", &BannerInfo::url_prefix)
      .Field("filename", &BannerInfo::filename)
      .Field("version", &BannerInfo::version);
  lua::Record<MainAppResInfo>("MainAppResInfo")
      .Field("minVersion", &MainAppResInfo::minVersion)
      .Field("version", &MainAppResInfo::version)
      .Field("md5_AssetBundle", &MainAppResInfo::md5_AssetBundle)
      .Field("md5_ResourcesManifest_cfg", &MainAppResInfo::md5_ResourcesManifest_cfg)
      .Field("url_prefix", &MainAppResInfo::url_prefix)
      .Field("ab_urlprefix", &MainAppResInfo::ab_urlprefix);
  lua::Record<AppResInfo>("AppResInfo")
      .Field("version", &AppResInfo::version)
      .Field("minMainVersion", &AppResInfo::minMainVersion)
      .Field("md5_AssetBundle", &AppResInfo::md5_AssetBundle)
      .Field("md5_ResourcesManifest_cfg", &AppResInfo::md5_ResourcesManifest_cfg)
      .Field("icon", &AppResInfo::icon)
      .Field("adPic", &AppResInfo::adPic)
      .Field("url_prefix", &AppResInfo::url_prefix)
      .Field("ab_urlprefix", &AppResInfo::ab_urlprefix)
      .Field("showName", &AppResInfo::showName);
  lua::Record<HotfixInfo>("HotfixInfo").Field("url", &HotfixInfo::url).Field("luaCmd", &HotfixInfo::luaCmd);
  using Ext = ExtendResInfo;
  lua::Enum<Ext::UpdateType>("ExtendResInfo.UpdateType")
      .Value("None", Ext::UpdateType::None)
      .Value("Delete", Ext::UpdateType::Delete)
      .Value("Update", Ext::UpdateType::Update);
  lua::Record<Ext>("ExtendResInfo")
      .Field("url", &Ext::url)
      .Field("localPath", &Ext::localPath)
      .Field("version", &Ext::version)
      .Field("md5", &Ext::md5)
      .Field("updateType", &Ext::updateType);

  using M = SummaryModel;
  lua::Bind<M>("SummaryModel")
      .StaticProperty(
          "Instance", [] { return M::Instance; }, [](std::shared_ptr<M> m) { M::Instance = std::move(m); })
      .StaticProperty(
          "isLoadFinish", [] { return M::isLoadFinish; }, [](bool v) { M::isLoadFinish = v; })
      .StaticMethod("Load", [](const std::string& mainAppName) { return lua::RoutineValue(M::Load(mainAppName)); })
      .StaticMethod("HandleJson", &M::HandleJson)
      .Method("DisabledThisInReview", &M::DisabledThisInReview)
      .Field("banner", &M::banner)
      .Field("gamelist", &M::gamelist)
      .Field("appver", &M::appver)
      .Field("forceUpdate", &M::forceUpdate)
      .Field("disableInReview", &M::disableInReview)
      .Field("upurl", &M::upurl)
      .Field("img_prefix", &M::img_prefix)
      .Field("mainapp", &M::mainapp)
      .Field("gameconfig", &M::gameconfig)
      .Field("hotfixInfo", &M::hotfixInfo)
      .Field("extendResInfo", &M::extendResInfo)
      .Field("otherinfo", &M::otherinfo)
      .Field("infoVersion", &M::infoVersion);
}

void BindLocalState() {
  lua::Enum<GameState>("GameState")
      .Value("NotInstall", GameState::NotInstall)
      .Value("CanUpdate", GameState::CanUpdate)
      .Value("Latest", GameState::Latest);
  lua::Record<MainAppStateInfo>("MainAppStateInfo")
      .Field("minVersion", &MainAppStateInfo::minVersion)
      .Field("version", &MainAppStateInfo::version);

  using G = GameStateInfo;
  lua::Bind<G>("GameStateInfo")
      .StaticMethod("new", [] { return std::make_shared<G>(); })
      .Field("gameName", &G::gameName)
      .Field("gameState", &G::gameState)
      .Field("isNewGame", &G::isNewGame)
      .Field("showName", &G::showName)
      .Field("version", &G::version)
      .Field("iconInfo", &G::iconInfo)
      .Field("adPic", &G::adPic)
      .Method("GetGameState", &G::GetGameState)
      .Method("SetGameState", &G::SetGameState)
      .Event("OnIconDownloadCallback", &G::OnIconDownloadCallback)
      .Event("OnAdPicDownloadCallback", &G::OnAdPicDownloadCallback)
      .Event("OnGameStateChangeCallback", &G::OnGameStateChangeCallback);

  // The host's own maps, in file order: games a script adds are kept and saved.
  using L = LocalGameStateInfo;
  lua::Bind<L>("LocalGameStateInfo")
      .StaticProperty("Instance", [] { return L::Instance(); })
      .StaticMethod("Load", &L::Load)
      .StaticProperty("localGameStateInfoFileName", [] { return L::localGameStateInfoFileName; })
      .Method("Save", &L::Save)
      .Method("GetGameList", &L::GetGameList)
      .Method("GetGameStateInfo", &L::GetGameStateInfo)
      .Method("GetBannerInfo", &L::GetBannerInfo)
      .Field("mLocalGameStateInfo", &L::mLocalGameStateInfo)
      .Field("mLocalBannerInfoDic", &L::mLocalBannerInfoDic)
      .Field("mLocalMainAppStateInfo", &L::mLocalMainAppStateInfo)
      .Field("MainResourcesManifest", &L::MainResourcesManifest)
      .Field("SugGameResourcesManifest", &L::SugGameResourcesManifest)
      .Field("ResAssetBundleInfo", &L::ResAssetBundleInfo)
      .Event("OnBannerDownloadCallback", &L::OnBannerDownloadCallback);
}

// ---- local game state: pictures and their downloads
void BindLocalStatePictures() {
  using G = GameStateInfo;
  lua::Bind<G>("GameStateInfo")
      .Method("GetIcon", &G::GetIcon)
      .Method("DownloadIcon", [](G& g) { return lua::RoutineValue(g.DownloadIcon()); })
      .Method("DownloadAdPic", [](G& g) { return lua::RoutineValue(g.DownloadAdPic()); });
  using L = LocalGameStateInfo;
  lua::Bind<L>("LocalGameStateInfo")
      .Method("GetBannerTexture", &L::GetBannerTexture)
      // (game, subtype) -> list or nil; (game, index) -> texture or nil
      .Method("GetAdPicTexture",
              [](const L& l, const std::string& game, const std::string& subtype) {
                return l.GetAdPicTexture(game, subtype);
              })
      .Method("GetAdPicTexture",
              [](const L& l, const std::string& game, int index) { return l.GetAdPicTexture(game, index); })
      .Method("DownloadBanner", [](L& l) { return lua::RoutineValue(l.DownloadBanner()); });
}

void BindPackUpdate() {
  using D = GameDownloader;
  using State = GameDownloader::emState;
  lua::Enum<State>("GameDownloader.emState")
      .Value("None", State::None)
      .Value("VerifyURL", State::VerifyURL)
      .Value("DownloadManifeset", State::DownloadManifeset)
      .Value("DownloadAssetBundle", State::DownloadAssetBundle)
      .Value("CopyCacheFile", State::CopyCacheFile)
      .Value("Dispose", State::Dispose)
      .Value("Completed", State::Completed)
      .Value("Failed", State::Failed)
      .Value("Cancel", State::Cancel)
      .Value("Abort", State::Abort)
      .Value("Max", State::Max);
  lua::Bind<D>("GameDownloader")
      .Base<engine::Component>()
      .Property("IsDone", &D::IsDone)
      .Property("IsDownload", &D::IsDownload)
      .Property("IsFailed", &D::IsFailed)
      .Property("ErrorCode", &D::ErrorCode)
      .Property("CurrentState", &D::CurrentState)
      .Property("CurrentStateCompleteValue", &D::CurrentStateCompleteValue)
      .Property("CurrentStateTotalValue", &D::CurrentStateTotalValue)
      .Property("CurrentStateProgress", &D::CurrentStateProgress)
      .Property("CurrentProgress", &D::CurrentProgress)
      .Field("GamePackName", &D::GamePackName)
      .Field("TotalSize", &D::TotalSize)
      .Event("OnUpdate", &D::OnUpdate)
      .Event("OnDone", &D::OnDone)
      .Event("OnError", &D::OnError);

  using M = GameDownloaderManager;
  using Group = std::vector<std::string>;
  auto manager = lua::Bind<M>("GameDownloaderManager");
  BindManagerHooks(manager);
  manager.Base<engine::Component>()
      .StaticProperty("Instance", [] { return M::Instance(); })
      .Method("StartDownload", [](M& m, const Group& group, const std::string& game) { m.StartDownload(group, game); })
      .Method("StartDownload", [](M& m, const std::string& url, const std::string& game) { m.StartDownload(url, game); })
      .Method("StartCheckDownloadSize",
              [](M& m, const Group& group, const std::string& game) { m.StartCheckDownloadSize(group, game); })
      .Method("StartCheckDownloadSize",
              [](M& m, const std::string& url, const std::string& game) { m.StartCheckDownloadSize(url, game); })
      .Method("CancelDownload", &M::CancelDownload)
      .Method("AbortDownload", &M::AbortDownload)
      .Method("Reset", &M::Reset)
      .Method("GetDownloader", &M::GetDownloader)
      .Property("DownloadingCount", &M::DownloadingCount)
      .Event("OnUpdate", &M::OnUpdate)
      .Event("OnDone", &M::OnDone)
      .Event("OnError", &M::OnError);
}

// ---- download side components
void BindDownloadSide() {
  using P = PackageDownloader;
  using State = PackageDownloader::emState;
  lua::Enum<State>("PackageDownloader.emState")
      .Value("None", State::None)
      .Value("VerifyURL", State::VerifyURL)
      .Value("DownloadAssetBundle", State::DownloadAssetBundle)
      .Value("Completed", State::Completed)
      .Value("Failed", State::Failed)
      .Value("Cancel", State::Cancel)
      .Value("Abort", State::Abort)
      .Value("Max", State::Max);
  using Group = std::vector<std::string>;
  lua::Bind<P>("PackageDownloader")
      .Base<engine::Component>()
      .Method("StartDownload",
              [](P& p, const Group& urls, const Group& packages) { return p.StartDownload(urls, packages); })
      .Method("CancelDownload", &P::CancelDownload)
      .Method("AbortDownload", &P::AbortDownload)
      .Method("Reset", &P::Reset)
      .Property("IsDone", &P::IsDone)
      .Property("IsFailed", &P::IsFailed)
      .Property("ErrorCode", &P::ErrorCode)
      .Property("CurrentState", &P::CurrentState)
      .Property("CurrentStateCompleteValue", &P::CurrentStateCompleteValue)
      .Property("CurrentStateTotalValue", &P::CurrentStateTotalValue)
      .Event("OnUpdate", &P::OnUpdate)
      .Event("OnDone", &P::OnDone);

  using E = ExtendResManager;
  // (bytes of the block, KB/s, fraction done), delivered on the main thread.
  using Progress = std::function<void(std::int64_t, float, float)>;
  auto extend = lua::Bind<E>("ExtendResManager");
  BindManagerHooks(extend);
  extend.Base<engine::Component>()
      .StaticProperty("Instance", [] { return E::Instance(); })
      .Field("ExtendResInfoDic", &E::ExtendResInfoDic)
      .Method("DownloadOne",
              [](E& m, const std::string& id, Progress notify) {
                // The transfer reports on its own threads; Lua runs only on the main thread.
                WebRequestDownload::UpdateCallback relay;
                if (notify)
                  relay = [notify](WebRequestDownload&, std::int64_t bytes, float speed, float progress) {
                    engine::MainThread::Post([notify, bytes, speed, progress] { notify(bytes, speed, progress); });
                  };
                return lua::RoutineValue(m.DownloadOne(id, std::move(relay)));
              })
      .Method("MergeInfo", &E::MergeInfo);

  using R = GameResourceManager;
  lua::Bind<R>("GameResourceManager")
      .StaticProperty("RES_ROOT", [] { return R::RES_ROOT(); })
      .StaticMethod("GetAssetBundlePath", &R::GetAssetBundlePath)
      .StaticMethod("CheckAssetBundleIsReady", &R::CheckAssetBundleIsReady)
      .StaticMethod("LoadScene", &R::LoadScene)
      .StaticMethod("CheckIsSceneReady", &R::CheckIsSceneReady)
      .StaticMethod("GetSceneAssetBundles", &R::GetSceneAssetBundles);

  lua::Bind<WebRequestDownloadTest>("WebRequestDownloadTest")
      .Base<engine::Component>()
      .Field("url", &WebRequestDownloadTest::url);
}

}  // namespace

void RegisterContentBindings() {
  if (lua::detail::Registry::Get().FindClass(typeid(ResourcesManager))) return;
  BindFrontDoors();
  BindPackManagers();
  BindCatalogue();
  BindLocalState();
  BindLocalStatePictures();
  BindPackUpdate();
  BindDownloadSide();
}
