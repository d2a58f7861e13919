#pragma once
// Components of the player itself (not of any game): a probe that shows the
// life-cycle running in the summary.
#include <map>
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"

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

void RegisterPlayerTypes();

}  // namespace player
