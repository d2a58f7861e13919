/*
 * Runs the start-up once as a routine and records how it went. The order matters: the launch
 * object is loaded through the pattern chosen first, and only after the main pack has settled and
 * pending packages are deployed. The outcome is shared by the whole file, not kept per component,
 * and a world reset puts it back to NotStarted.
 */
#include "start/GameLaunch.h"

#include <memory>

#include "content/AssetBundleManager.h"
#include "content/BackgroundResManager.h"
#include "content/LoadPattern.h"
#include "content/ResourcesManager.h"
#include "content/SceneResourcesManager.h"
#include "core/SettingReader.h"
#include "engine/assets/Document.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "shell/lua/QualaManagerMain.h"
#include "start/GameLaunchEx.h"

namespace {

GameLaunch::Outcome g_outcome = GameLaunch::Outcome::NotStarted;

void HookReset() {
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] { g_outcome = GameLaunch::Outcome::NotStarted; });
    return true;
  }();
  (void)hooked;
}

}  // namespace

GameLaunch::Outcome GameLaunch::LastOutcome() { return g_outcome; }

void GameLaunch::Start() {
  // A second Start on the same component ends here, so its routine runs once.
  if (started_) return;
  started_ = true;
  HookReset();
  g_outcome = Outcome::Running;
  StartRoutine(Launch());
}

engine::Routine GameLaunch::Launch() {
  SettingAsset* settings = SettingReader::ScriptableObject();
  if (settings) settings->IsNeedHotFix = true;

  // Outside the editor this is true whatever the settings say; in the editor the setting decides,
  // and missing settings give false.
  bool packsOnly = (settings && settings->isLoadFromAssetBundle) || !engine::Application::isEditor();
  if (packsOnly) {
    SceneResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
    ResourcesManager::LoadPattern = std::make_shared<AssetBundleLoadPattern>();
  } else {
    SceneResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
    ResourcesManager::LoadPattern = std::make_shared<DefaultLoadPattern>();
  }
  engine::Log::Info(std::string("GameLaunch: load patterns set (") + (packsOnly ? "packs only" : "default") + ")");

  // A main pack manager destroyed meanwhile counts as a failed main pack.
  engine::Ref<AssetBundleManager> mainPack = AssetBundleManager::InstanceFor("GameLaunch");
  if (mainPack) {
    while (mainPack && !mainPack->WaitForLaunch()) co_await engine::NextFrame();
    if (!mainPack) AssetBundleManager::LogGone("GameLaunch");
  }
  // A failed pack does not end the launch: the later steps still run, and finding the launch
  // object decides the outcome.
  engine::Log::Info(std::string("GameLaunch: main pack ") + (mainPack && mainPack->IsReady() ? "ready" : "failed"));

  // Set before the wait below, so it is in place when hot-fix commands run; the environment is
  // looked up per command, not captured.
  BackgroundResManager::SetLuaExecutor([](const std::string& text) {
    if (QualaManagerMain* env = QualaManagerMain::InstanceFor("GameLaunch: hot-fix command")) env->SafeDoString(text, true);
  });
  co_await BackgroundResManager::CheckTaskFinished();
  engine::Log::Info("GameLaunch: hot-fix packages deployed");

  // The cast also gives null for a resource of another type, which then counts as a missing launch
  // object.
  auto launch = std::dynamic_pointer_cast<engine::ObjectTemplate>(
      ResourcesManager::LoadMainAppResource(typeid(engine::ObjectTemplate), kLaunchPrefab));
  if (launch) {
    engine::Instantiate(*launch);
    engine::Log::Info("GameLaunch: launch object instantiated");
  } else {
    // Without a launch object nothing hands control to the scripts: the app
    // stays on its first scene. The logger is still set as the settings say.
    engine::Log::Error("GameLaunch: the main pack has no launch object \"" + kLaunchPrefab + "\"");
  }

  bool logEnabled = settings && settings->IsLogEnabled;
  engine::Log::Error(logEnabled ? "SettingAsset中日志已开启，上线包请关闭！！" : "SettingAsset中日志已关闭，需要调试请打开！！");
  engine::Log::SetEnabled(logEnabled);
  GameLaunchEx::FinishLaunch();

  g_outcome = launch ? Outcome::Done : Outcome::NoLaunchObject;
}
