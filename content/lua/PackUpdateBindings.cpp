// Pack updates and package downloads for scripts.
#include "content/lua/ContentBindingParts.h"

namespace content_parts {

// Binds the update of whole packs. GameDownloader is there for watching: scripts read its state
// and progress and listen to its events, while starting, cancelling and aborting go through
// GameDownloaderManager.
void BindPackUpdate() {
  using D = GameDownloader;
  using State = GameDownloader::emState;
  // The script name carries the class name because PackageDownloader has an emState of its own.
  // The texts follow the C++ spelling, "DownloadManifeset" included, and scripts must write them
  // the same way.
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
  // Kept in a variable because BindManagerHooks is handed the binder before the chain below
  // continues on it.
  auto manager = lua::Bind<M>("GameDownloaderManager");
  BindManagerHooks(manager);
  // StartDownload and StartCheckDownloadSize each take a list of addresses or a single one as
  // first argument: ({"a", "b"}, "paint") or ("a", "paint"). Their lambdas return nothing, so a
  // script follows the work through GetDownloader or the events.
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
  // This enum lacks the manifest, cache copy and dispose steps of GameDownloader's. Compare a
  // PackageDownloader's CurrentState with these values, not with those of the other enum.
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
  // StartDownload takes two lists of the same type, addresses first and package names second, so
  // swapping them would pass the type check unnoticed. Unlike the managers, this class has no
  // Instance; a script needs a component object to call it on.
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
  // Held in a variable for the same reason as the GameDownloaderManager binder: the hooks are
  // added first, the members after.
  auto extend = lua::Bind<E>("ExtendResManager");
  BindManagerHooks(extend);
  extend.Base<engine::Component>()
      .StaticProperty("Instance", [] { return E::Instance(); })
      .Field("ExtendResInfoDic", &E::ExtendResInfoDic)
      .Method("DownloadOne",
              [](E& m, const std::string& id, Progress notify) {
                // The transfer reports on its own threads; Lua runs only on the main thread.
                WebRequestDownload::UpdateCallback relay;
                // Without a script callback relay stays empty, and no progress is posted to the
                // main thread.
                if (notify)
                  relay = [notify](WebRequestDownload&, std::int64_t bytes, float speed, float progress) {
                    // The posted task runs after the relay has returned, so it takes copies of
                    // notify and the three numbers; capturing by reference would leave it with
                    // dead variables. The WebRequestDownload is left out, so the task does not
                    // depend on that object still existing.
                    engine::MainThread::Post([notify, bytes, speed, progress] { notify(bytes, speed, progress); });
                  };
                // relay is moved into DownloadOne, and the routine that comes back is wrapped for
                // Lua like the other routines.
                return lua::RoutineValue(m.DownloadOne(id, std::move(relay)));
              })
      .Method("MergeInfo", &E::MergeInfo);

  using R = GameResourceManager;
  // Everything here is static, so scripts need no object. RES_ROOT calls its C++ function at each
  // read and has no setter.
  lua::Bind<R>("GameResourceManager")
      .StaticProperty("RES_ROOT", [] { return R::RES_ROOT(); })
      .StaticMethod("GetAssetBundlePath", &R::GetAssetBundlePath)
      .StaticMethod("CheckAssetBundleIsReady", &R::CheckAssetBundleIsReady)
      .StaticMethod("LoadScene", &R::LoadScene)
      .StaticMethod("CheckIsSceneReady", &R::CheckIsSceneReady)
      .StaticMethod("GetSceneAssetBundles", &R::GetSceneAssetBundles);

  // Scripts see url alone, besides what the Component base brings.
  lua::Bind<WebRequestDownloadTest>("WebRequestDownloadTest")
      .Base<engine::Component>()
      .Field("url", &WebRequestDownloadTest::url);
}

}  // namespace content_parts
