/*
 * Implements three probe components that write what they see into function-level statics, so the
 * notes and totals outlive the scene objects that made them. The pack probe is a routine that goes
 * from the main pack to a game's pack, polling a condition at each wait. A failed launch or a
 * scene that cannot be started ends the routine, while a missing template or text is only noted.
 * RegisterPlayerTypes gives the component factory the three names.
 */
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

// The map is keyed by the text of the event, and ++ creates a missing entry at 0, so the first
// "Awake" stores 1. The count is shared by all instances; only the log line tells them apart, by
// label.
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
  // Both handlers are added before the video is played, so an answer given during the play call is
  // not missed. They capture nothing and write to the static notes, so they do not depend on this
  // probe still being alive.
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

// Counts regular files at any depth. An error while opening or advancing the walk ends the loop
// instead of throwing, so a folder that does not exist counts as 0 and a broken walk gives the
// count reached so far.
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
  // A null manager counts as launched. Otherwise the routine would wait for ever; this way the
  // wait ends and NoteLaunch reports the missing manager.
  if (!manager || manager->WaitForLaunch()) return true;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return false;
}

// To be called after the launch wait, which ends for a failed or missing manager too. False tells
// Run to stop; the reason is already in the notes.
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

// The cast gives null both for a missing asset and for one that is not text, so either is noted as
// not found.
void NoteText(const std::shared_ptr<engine::Asset>& asset, const std::string& path) {
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset);
  PackProbe::Notes().push_back(text ? "text " + path + ": " + std::to_string(text->size()) + " bytes"
                                    : "text " + path + " not found");
}

}  // namespace

void PackProbe::Start() { StartRoutine(Run()); }

bool PackProbe::StartSceneLoad(const std::string& scene) {
  // Run waits for this string to become non-empty. Without the reset, the wait for the page would
  // end at once on the menu's name left from the first load.
  loadedScene_.clear();
  // Additive: the first scene keeps the root object and the other probes.
  engine::Ref<PackProbe> self = this;
  if (SceneResourcesManager::LoadSceneAsync(
          scene, [self](const std::string& name) { if (self) self->loadedScene_ = name; },
          engine::LoadSceneMode::Additive))
    return true;
  Notes().push_back("scene " + scene + " could not be started");
  return false;
}

bool PackProbe::MainLaunched() const { return LaunchedLendingTime(main_); }
bool PackProbe::GameLaunched() const { return LaunchedLendingTime(game_); }

// The waits capture only `this`: g++ 12 destroys the captures of a lambda
// written inside a co_await expression twice, so the state lives in members.
engine::Routine PackProbe::Run() {
  auto& notes = Notes();
  main_ = AssetBundleManager::Instance();
  co_await engine::WaitUntil([this] { return MainLaunched(); });
  if (!NoteLaunch(main_)) co_return;

  // The template is looked up as an asset and cast; a null result at either step leaves launched
  // null, which is noted without ending the run.
  auto launch = std::dynamic_pointer_cast<engine::ObjectTemplate>(
      ResourcesManager::LoadMainAppResource(typeid(engine::ObjectTemplate), launchTemplate));
  engine::GameObject* launched = launch ? engine::Instantiate(*launch) : nullptr;
  notes.push_back(launched ? "launch object " + launched->name() + " from the main pack"
                           : "launch object " + launchTemplate + " not found");
  NoteText(ResourcesManager::LoadMainAppResource(typeid(engine::TextAsset), mainText), "Assets/MainApp/" + mainText);

  if (!StartSceneLoad(menuScene)) co_return;
  co_await engine::WaitUntil([this] { return !loadedScene_.empty(); });
  notes.push_back("scene " + loadedScene_ + " loaded");

  ResourcesManager::SetGameFolderName(game);
  game_ = AssetBundleSubGameManager::Instance();
  // A null manager needs no exit of its own here: Relaunch is skipped, GameLaunched is true at
  // once, and NoteLaunch notes it and ends the routine.
  if (game_) game_->Relaunch(game);
  co_await engine::WaitUntil([this] { return GameLaunched(); });
  if (!NoteLaunch(game_)) co_return;
  NoteText(ResourcesManager::LoadByRelativePath(typeid(engine::TextAsset), gameText),
           ResourcesManager::SUBGAME_RESOURCES_DIRECTORY + gameText);

  if (!StartSceneLoad(pageScene)) co_return;
  co_await engine::WaitUntil([this] { return !loadedScene_.empty(); });
  notes.push_back("scene " + loadedScene_ + " loaded");
}

void RegisterPlayerTypes() {
  engine::ComponentFactory::Register<LifeCycleProbe>("LifeCycleProbe");
  engine::ComponentFactory::Register<DeviceFactsProbe>("DeviceFactsProbe");
  engine::ComponentFactory::Register<PackProbe>("PackProbe");
}

}  // namespace player
