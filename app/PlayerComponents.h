#pragma once
// Components of the player itself (not of any game): probes that show the
// life-cycle, the native bridge and the content packs at work in the summary.
#include <map>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"

class AssetBundleManager;
class AssetBundleSubGameManager;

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

// Runs the sample's content packs until the start-up sequence takes this
// over: waits for the main pack to launch (the first run installs the shipped
// packs), shows its launch object and menu, then starts the coloring page's
// pack and loads its page. Each step is noted for the summary.
class PackProbe : public engine::Component {
 public:
  std::string launchTemplate = "Prefabs/Launch.prefab";
  std::string mainText = "Texts/Welcome.txt";
  std::string menuScene = "MainApp_Menu";
  std::string game = "colorbook";
  std::string gameText = "Texts/Page.txt";
  std::string pageScene = "ColorBook_Page";

  void Start() override;
  static void Describe(engine::Fields<PackProbe>& f) {
    f.Field("launchTemplate", &PackProbe::launchTemplate)
        .Field("mainText", &PackProbe::mainText)
        .Field("menuScene", &PackProbe::menuScene)
        .Field("game", &PackProbe::game)
        .Field("gameText", &PackProbe::gameText)
        .Field("pageScene", &PackProbe::pageScene);
  }
  static std::vector<std::string>& Notes();

 private:
  engine::Routine Run();
  bool StartSceneLoad(const std::string& scene);
  bool MainLaunched() const;
  bool GameLaunched() const;

  engine::Ref<AssetBundleManager> main_;
  engine::Ref<AssetBundleSubGameManager> game_;
  std::string loadedScene_;
};

void RegisterPlayerTypes();

}  // namespace player
