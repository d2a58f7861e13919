#pragma once
// The transition screen: Load puts the loading scene on top of the current
// one; its LoadingSceneScript fades in, unloads the old scene, cleans
// memory, waits, loads the target scene as the only one, fades out and
// removes itself. One transition at a time; the next may start once one has
// ended.
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"

class LoadingSceneScript : public engine::Component {
 public:
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr float kProgressSeconds = 0.3f;

  static std::string TargetSceneName, CurrentSceneName, LoadingSceneName;
  static float LoadingWait;
  static bool IsLoading;
  static bool IsAdPlaying;

  // Optional: a bar that ProgressTo moves.
  engine::Ref<engine::ui::Slider> ProgressBar;

  // Starts a transition to sceneName through the loading scene; ignored while one runs.
  static void Load(const std::string& sceneName, const std::string& loadingSceneName, float loadingWait);

  // Steps for screens built on this one.
  virtual void DoGarbageCollection();
  virtual void DoQualaGarbageCollection() {}
  virtual void OnGetFreeRewardVideoClose(const std::string& getFreeLockKey, int rewarded) {
    (void)getFreeLockKey;
    (void)rewarded;
  }
  virtual void ProgressTo(float p);
  virtual void PlayAds() {}
  virtual bool CheckShouldShowAds() { return false; }

  void Start() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<LoadingSceneScript>& f) {
    f.Field("ProgressBar", &LoadingSceneScript::ProgressBar);
  }

 private:
  engine::Routine Transition();
  engine::HandlerId rewardCloseId_ = 0;
  bool running_ = false;
};
