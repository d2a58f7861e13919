#include "app/PlayerComponents.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/Common.h"
#include "content/ResourcesManager.h"
#include "content/SceneResourcesManager.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Document.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "shell/ZNUtils.h"

namespace player {

std::map<std::string, long>& LifeCycleProbe::Totals() {
  static std::map<std::string, long> totals;
  return totals;
}

void LifeCycleProbe::Note(const char* event) {
  ++Totals()[event];
  if (logEvents) engine::Log::Info(label + ": " + event);
}

std::vector<std::string>& DeviceFactsProbe::Notes() {
  static std::vector<std::string> notes;
  return notes;
}

void DeviceFactsProbe::Start() {
  auto& notes = Notes();
  notes.push_back("channel " + ZNUtils::GetChannelName());
  notes.push_back("app version \"" + ZNUtils::GetThisAppVerName() + "\"");
  notes.push_back(std::string("network ") + (ZNUtils::IsNetworkAvailable() ? "available" : "not available"));
  bool ready = ZNUtils::IsGetFreeRewardVideoReady(false, rewardKey);
  notes.push_back(std::string("rewarded video ") + (ready ? "ready" : "not ready"));
  if (!ready) return;
  rewardId_ = ZNUtils::OnGetFreeRewardVideoCallback().Add([](const std::string& key, int) {
    Notes().push_back("rewarded video watched for " + key);
  });
  closeId_ = ZNUtils::OnGetFreeRewardVideoClose().Add([](const std::string& key, int) {
    Notes().push_back(std::string("rewarded video closed, ") + key + (ZNUtils::IsGetFreeUnlocked(key) ? " unlocked" : " locked"));
  });
  ZNUtils::PlayGetFreeRewardVideo(rewardKey, true);
}

void DeviceFactsProbe::OnDestroy() {
  ZNUtils::OnGetFreeRewardVideoCallback().Remove(rewardId_);
  ZNUtils::OnGetFreeRewardVideoClose().Remove(closeId_);
}

std::vector<std::string>& PackProbe::Notes() {
  static std::vector<std::string> notes;
  return notes;
}

namespace {

int InstalledFiles(const std::string& pack) {
  int count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(Common::PATH() + "/" + pack, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) ++count;
  return count;
}

// Scripted runs step frames as fast as the processor allows, while pack files
// are copied on transfer threads that a real frame would give about 16 ms:
// while the probe waits for them it lends them a millisecond a frame.
template <typename Manager>
bool LaunchedLendingTime(const engine::Ref<Manager>& manager) {
  if (!manager || manager->WaitForLaunch()) return true;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return false;
}

template <typename Manager>
bool NoteLaunch(const engine::Ref<Manager>& manager) {
  auto& notes = PackProbe::Notes();
  if (!manager) {
    notes.push_back("pack manager gone");
    return false;
  }
  if (manager->IsFailed()) {
    notes.push_back(manager->GamePackName + " launch failed: " + ToString(manager->ErrorCode()));
    return false;
  }
  notes.push_back("launched " + manager->GamePackName + " version " + std::to_string(manager->Version));
  notes.push_back(manager->GamePackName + " installed files: " + std::to_string(InstalledFiles(manager->GamePackName)));
  return true;
}

void NoteText(const std::shared_ptr<engine::Asset>& asset, const std::string& path) {
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset);
  PackProbe::Notes().push_back(text ? "text " + path + ": " + std::to_string(text->size()) + " bytes"
                                    : "text " + path + " not found");
}

}  // namespace

void PackProbe::Start() { StartRoutine(Run()); }

engine::Routine PackProbe::Run() {
  auto& notes = Notes();
  engine::Ref<AssetBundleManager> main = AssetBundleManager::Instance();
  co_await engine::WaitUntil([main] { return LaunchedLendingTime(main); });
  if (!NoteLaunch(main)) co_return;

  auto launch = std::dynamic_pointer_cast<engine::ObjectTemplate>(
      ResourcesManager::LoadMainAppResource(typeid(engine::ObjectTemplate), launchTemplate));
  engine::GameObject* launched = launch ? engine::Instantiate(*launch) : nullptr;
  notes.push_back(launched ? "launch object " + launched->name() + " from the main pack"
                           : "launch object " + launchTemplate + " not found");
  NoteText(ResourcesManager::LoadMainAppResource(typeid(engine::TextAsset), mainText), "Assets/MainApp/" + mainText);

  // Additive: the first scene keeps the root object and the other probes.
  auto menuLoaded = std::make_shared<bool>(false);
  if (!SceneResourcesManager::LoadSceneAsync(menuScene, [menuLoaded](const std::string&) { *menuLoaded = true; },
                                             engine::LoadSceneMode::Additive)) {
    notes.push_back("scene " + menuScene + " could not be started");
    co_return;
  }
  co_await engine::WaitUntil([menuLoaded] { return *menuLoaded; });
  notes.push_back("scene " + menuScene + " loaded");

  ResourcesManager::SetGameFolderName(game);
  engine::Ref<AssetBundleSubGameManager> sub = AssetBundleSubGameManager::Instance();
  if (sub) sub->Relaunch(game);
  co_await engine::WaitUntil([sub] { return LaunchedLendingTime(sub); });
  if (!NoteLaunch(sub)) co_return;
  NoteText(ResourcesManager::LoadByRelativePath(typeid(engine::TextAsset), gameText),
           ResourcesManager::SUBGAME_RESOURCES_DIRECTORY + gameText);

  auto pageLoaded = std::make_shared<bool>(false);
  if (!SceneResourcesManager::LoadSceneAsync(pageScene, [pageLoaded](const std::string&) { *pageLoaded = true; },
                                             engine::LoadSceneMode::Additive)) {
    notes.push_back("scene " + pageScene + " could not be started");
    co_return;
  }
  co_await engine::WaitUntil([pageLoaded] { return *pageLoaded; });
  notes.push_back("scene " + pageScene + " loaded");
}

void RegisterPlayerTypes() {
  engine::ComponentFactory::Register<LifeCycleProbe>("LifeCycleProbe");
  engine::ComponentFactory::Register<DeviceFactsProbe>("DeviceFactsProbe");
  engine::ComponentFactory::Register<PackProbe>("PackProbe");
}

}  // namespace player
