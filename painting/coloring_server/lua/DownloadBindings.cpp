/*
 * Makes the content download classes callable from Lua scripts. One register call runs the groups
 * in order: engine bindings, the component factory entry, the record types, the manager, the
 * resource loader and last the queue bindings. The lambdas between them turn Lua arguments into
 * the C++ ones, above all optional callbacks into plain function objects. Repeated calls do
 * nothing until the bindings are reset.
 */
#include "painting/coloring_server/lua/DownloadBindings.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "painting/coloring_server/DownLoadResources.h"
#include "painting/coloring_server/DownloadManager.h"
#include "painting/coloring_server/lua/DownloadQueueBindings.h"

namespace lua = engine::lua;
using DownloadModule::DownloadManager;

namespace {

using Names = std::vector<std::string>;
using OptUpdate = std::optional<DownloadManager::UpdateCall>;
using OptEnd = std::optional<DownloadManager::EndCall>;

void BindRecords() {
  lua::Enum<AssetBundleUpdateType>("AssetBundleUpdateType")
      .Value("None", AssetBundleUpdateType::None)
      .Value("Delete", AssetBundleUpdateType::Delete)
      .Value("Update", AssetBundleUpdateType::Update);
  // Scripts reach these members by the quoted keys, so a key must be given exactly as spelled
  // here, vesrion included.
  lua::Record<ResConfigNode>("ResConfigNode")
      .Field("path", &ResConfigNode::path)
      .Field("orvanePath", &ResConfigNode::orvanePath)
      .Field("vesrion", &ResConfigNode::vesrion)
      .Field("updateType", &ResConfigNode::updateType);
  lua::Record<PathPair>("PathPair")
      .Field("originPath", &PathPair::originPath)
      .Field("targetPath", &PathPair::targetPath);
}

void BindManager() {
  using M = DownloadManager;
  auto manager = lua::Bind<M>("DownloadModule.DownloadManager");
  BindManagerHooks(manager);
  // _versionPath and _resConfig have a getter alone, and its lambda returns by value, so a script
  // reads a copy and its changes do not reach the manager's list.
  manager.Base<engine::Component>()
      .StaticProperty("Instance", [] { return M::Instance(); })
      .StaticProperty("_versionPath", [] { return M::_versionPath; })
      .StaticProperty("_resConfig", [] { return M::_resConfig; })
      .Method("InitDownload", [](M& m, OptEnd endCall) { m.InitDownload(endCall.value_or(nullptr)); })
      .Method("StartDownload",
              [](M& m, const Names& names, OptUpdate updateCall, OptEnd endCall) {
                // A callback that is nil or left out arrives as an empty optional, and value_or
                // turns it into an empty function for the manager.
                m.StartDownload(names, updateCall.value_or(nullptr), endCall.value_or(nullptr));
              })
      .Method("StartDownloadLoop",
              [](M& m, const Names& names, OptUpdate updateCall, OptEnd endCall) {
                m.StartDownloadLoop(names, updateCall.value_or(nullptr), endCall.value_or(nullptr));
              })
      .Method("StartDownLoadQueue",
              [](M& m, const std::vector<PathPair>& queue, OptUpdate updateCall, OptEnd endCall) {
                // The script's list arrives as a vector; the deque is built from front to back, so
                // the pairs keep their order.
                m.StartDownLoadQueue(std::deque<PathPair>(queue.begin(), queue.end()), updateCall.value_or(nullptr),
                                     endCall.value_or(nullptr));
              })
      .Method("DownLoadResConfig", [](M& m, OptEnd endCall) { m.DownLoadResConfig(endCall.value_or(nullptr)); })
      .Method("CheckAsset", &M::CheckAsset)
      .Method("GetNetPath",
              [](M& m, std::optional<bool> addVersionPath) { return m.GetNetPath(addVersionPath.value_or(false)); })
      .Method("UpdateResConfig", [](M& m, const std::vector<ResConfigNode>& list) { m.UpdateResConfig(list); })
      .Method("RemoveRedundancy", &M::RemoveRedundancy)
      .Method("Unload", &M::Unload)
      .StaticMethod("CheckAndCreatePath", &M::CheckAndCreatePath)
      .Property("IsLoopRunning", &M::IsLoopRunning)
      .Field("IsLoading", &M::IsLoading)
      .Field("IsError", &M::IsError)
      .Field("IsInited", &M::IsInited);
}

void BindResources() {
  using R = DownLoadResources;
  lua::Bind<R>("DownLoadResources")
      .StaticProperty("DownloadRootName", [] { return std::string(R::DownloadRootName); })
      .StaticProperty("ResourceRootPathOfRunTime", [] { return R::ResourceRootPathOfRunTime(); })
      .StaticProperty("ResourceRootPathOfEditor", [] { return R::ResourceRootPathOfEditor(); })
      .StaticMethod("GetResourceRootPath", [] { return R::GetResourceRootPath(); })
      // (type name, bundle, asset) -> the asset or nil
      .StaticMethod("LoadAsset", [](const std::string& type, const std::string& bundle, const std::string& asset) {
        // The asset type comes from Lua as text, such as "Texture2D"; LoadAsNamedType supplies the
        // type_info that LoadAsset needs.
        return lua::LoadAsNamedType(type, "DownLoadResources.LoadAsset",
                                    [&](const std::type_info& t) { return R::LoadAsset(t, bundle, asset); });
      });
}

}  // namespace

void RegisterColoringDownloadTypes() {
  // The initialiser of a local static runs once per process, so the factory entry is not added
  // again when the bindings are registered anew after a reset.
  static const bool done = [] {
    engine::ComponentFactory::Register<DownloadManager>("DownloadManager");
    return true;
  }();
  (void)done;
}

void RegisterColoringDownloadBindings() {
  // DownloadManager stands for the whole set: BindManager adds it to the registry, so finding it
  // means the rest was bound too. The queue bindings have no such check of their own and rely on
  // this one.
  if (lua::detail::Registry::Get().FindClass(typeid(DownloadManager))) return;
  lua::RegisterEngineBindings();
  RegisterColoringDownloadTypes();
  BindRecords();
  BindManager();
  BindResources();
  RegisterDownloadQueueBindings();
}
