#pragma once
// Components of the player itself (not of any game): a probe that shows the
// life-cycle running in the summary.
#include <map>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace player {

// Counts the life-cycle callbacks it receives; the summary prints the totals.
class LifeCycleProbe : public engine::Component {
 public:
  std::string label = "probe";
  bool logEvents = false;

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationQuit() override { Note("OnApplicationQuit"); }

  static void Describe(engine::Fields<LifeCycleProbe>& f) {
    f.Field("label", &LifeCycleProbe::label).Field("logEvents", &LifeCycleProbe::logEvents);
  }
  static std::map<std::string, long>& Totals();

 private:
  void Note(const char* event);
};

// Asks the native part for the app's facts on its first frame and plays one
// rewarded video, so a run shows the bridge's calls and answers in the
// summary. With no native table every answer is the empty text.
class DeviceFactsProbe : public engine::Component {
 public:
  std::string rewardKey = "sample_reward";
  void Start() override;
  void OnDestroy() override;
  static void Describe(engine::Fields<DeviceFactsProbe>& f) { f.Field("rewardKey", &DeviceFactsProbe::rewardKey); }
  static std::vector<std::string>& Notes();

 private:
  engine::HandlerId rewardId_ = 0, closeId_ = 0;
};

void RegisterPlayerTypes();

}  // namespace player
