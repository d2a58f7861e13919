#include "content/ContentTypes.h"

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/CoroutineExecutor.h"
#include "content/ExtendResManager.h"
#include "content/PackageDownloader.h"
#include "content/ResourcesManager.h"
#include "content/WebRequestDownloadTest.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/audio/AudioClip.h"
#include "shell/ZNSound2D.h"
#include "shell/lua/LuaScriptSource.h"

void RegisterContentTypes() {
  static bool done = false;
  if (!done) {
    done = true;
    engine::ComponentFactory::Register<AssetBundleManager>("AssetBundleManager");
    engine::ComponentFactory::Register<AssetBundleSubGameManager>("AssetBundleSubGameManager");
    engine::ComponentFactory::Register<CoroutineExecutor>("CoroutineExecutor");
    engine::ComponentFactory::Register<PackageDownloader>("PackageDownloader");
    engine::ComponentFactory::Register<ExtendResManager>("ExtendResManager");
    engine::ComponentFactory::Register<WebRequestDownloadTest>("WebRequestDownloadTest");
  }

  // The Lua environments (shell) read scripts through the asset front door;
  // shell cannot link content, so content hands the door over here (again on
  // every call: tests install doors of their own and clear them).
  LuaScriptSource::load = [](const std::string& path, bool isMainApp) {
    return ResourcesManager::Load<engine::TextAsset>(path, isMainApp);
  };
  LuaScriptSource::loadByRelativePath = [](const std::string& name) {
    return std::dynamic_pointer_cast<engine::TextAsset>(
        ResourcesManager::LoadByRelativePath(typeid(engine::TextAsset), name));
  };
  LuaScriptSource::loadMainAppResource = [](const std::string& name) {
    return std::dynamic_pointer_cast<engine::TextAsset>(
        ResourcesManager::LoadMainAppResource(typeid(engine::TextAsset), name));
  };
  LuaScriptSource::gameFolder = [] { return ResourcesManager::GAME_FOLDER; };
  LuaScriptSource::setGameFolderName = [](const std::string& name) { ResourcesManager::SetGameFolderName(name); };
  LuaScriptSource::subGamePackReady = [] {
    AssetBundleSubGameManager* packs = AssetBundleSubGameManager::Instance();
    return packs && packs->IsReady();
  };
  LuaScriptSource::subGamePackLaunched = [] {
    AssetBundleSubGameManager* packs = AssetBundleSubGameManager::Instance();
    return !packs || packs->WaitForLaunch();
  };
  // Sound clips: a short path ("Audio/pop.wav") names a clip of the current
  // game's folder, as scripts name their own files; a project path is used
  // as it stands. The pattern decides whether built-in resources answer too.
  ZNSound2D::clipSource = [](const std::string& path) -> std::shared_ptr<engine::AudioClip> {
    if (!path.starts_with("Assets/"))
      if (auto clip = std::dynamic_pointer_cast<engine::AudioClip>(
              ResourcesManager::LoadByRelativePath(typeid(engine::AudioClip), path)))
        return clip;
    return ResourcesManager::Load<engine::AudioClip>(path, false);
  };
  LuaScriptSource::packsOnly = [] {
    return ResourcesManager::LoadPattern &&
           ResourcesManager::LoadPattern->ResourcesLoadPatternEnum() == LoadPatternEnum::AssetBundle;
  };
}
