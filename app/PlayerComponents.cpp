#include "app/PlayerComponents.h"

#include "engine/assets/ComponentFactory.h"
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

void RegisterPlayerTypes() {
  engine::ComponentFactory::Register<LifeCycleProbe>("LifeCycleProbe");
  engine::ComponentFactory::Register<DeviceFactsProbe>("DeviceFactsProbe");
}

}  // namespace player
