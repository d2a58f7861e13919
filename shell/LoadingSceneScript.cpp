/*
 * Changes scenes behind a loading screen. Load keeps the request in static fields, which outlive
 * the scene that made it, and adds the loading scene on top. The component in that scene then runs
 * Transition: fade in, unload the old scene, collect memory, wait, load the target, fade out.
 * IsLoading spans all of this.
 */
#include "shell/LoadingSceneScript.h"

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Canvas.h"
#include "shell/ZNUtils.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"

std::string LoadingSceneScript::TargetSceneName;
std::string LoadingSceneScript::CurrentSceneName;
std::string LoadingSceneScript::LoadingSceneName;
float LoadingSceneScript::LoadingWait = 0.f;
bool LoadingSceneScript::IsLoading = false;
bool LoadingSceneScript::IsAdPlaying = false;

void LoadingSceneScript::Load(const std::string& sceneName, const std::string& loadingSceneName, float loadingWait) {
  // A request made during a transition is dropped, not queued.
  if (IsLoading) return;
  IsLoading = true;
  LoadingWait = loadingWait;
  TargetSceneName = sceneName;
  LoadingSceneName = loadingSceneName;
  engine::Scene* active = engine::SceneManager::GetActiveScene();
  CurrentSceneName = active ? active->name() : "";
  // Additive loading keeps the old scene in place while the loading screen fades in over it.
  engine::SceneManager::LoadSceneAsync(loadingSceneName, engine::LoadSceneMode::Additive);
}

void LoadingSceneScript::Start() { StartRoutine(Transition()); }

void LoadingSceneScript::OnDestroy() {
  if (rewardCloseId_) ZNUtils::OnGetFreeRewardVideoClose().Remove(rewardCloseId_);
  rewardCloseId_ = 0;
  // A transition ends with its screen, however it ends: the next one may start.
  if (running_) IsLoading = false;
  // Only a component whose own transition is under way resets IsLoading; one that has finished
  // must not, as another Load may have set it again.
  running_ = false;
}

void LoadingSceneScript::DoGarbageCollection() {
  engine::Resources::UnloadUnusedAssets();
  // The host's collectable memory is the scripts' heaps.
  if (auto* main = engine::FindObjectOfType<QualaManagerMain>(); main && main->luaEnv) main->luaEnv->state().FullGC();
  if (auto* game = engine::FindObjectOfType<QualaManager>(); game && game->luaEnv) game->luaEnv->state().FullGC();
  DoQualaGarbageCollection();
}

void LoadingSceneScript::ProgressTo(float p) {
  if (!ProgressBar) return;
  engine::Ref<engine::ui::Slider> bar = ProgressBar;
  // Both functions test the Ref because the bar may be destroyed while the tween runs.
  engine::DOTween::To([bar] { return bar ? bar->value() : 0.f; },
                      [bar](float v) {
                        if (bar) bar->set_value(v);
                      },
                      p, kProgressSeconds)
      .SetTarget(bar.get());
}

engine::Routine LoadingSceneScript::Transition() {
  running_ = true;
  // Loading the target in Single mode removes the other scenes; without this line the object and
  // its routine would go with them before the fade-out.
  engine::DontDestroyOnLoad(gameObject());
  engine::Ref<LoadingSceneScript> self(this);
  rewardCloseId_ = ZNUtils::OnGetFreeRewardVideoClose().Add([self](const std::string& key, int rewarded) {
    if (self) self->OnGetFreeRewardVideoClose(key, rewarded);
  });
  auto* group = GetComponent<engine::ui::CanvasGroup>();
  if (!group) group = gameObject()->GetComponentInChildren<engine::ui::CanvasGroup>();
  // A Ref, since the group is used again after long waits. Without a group the fades are skipped.
  engine::Ref<engine::ui::CanvasGroup> fade(group);
  if (fade) {
    fade->set_alpha(0.f);
    co_await engine::DOFade(fade.get(), 1.f, kFadeSeconds).WaitForCompletion();
  }
  if (CheckShouldShowAds()) PlayAds();
  if (!CurrentSceneName.empty()) engine::SceneManager::UnloadSceneAsync(CurrentSceneName);
  DoGarbageCollection();
  co_await engine::WaitForSeconds(LoadingWait);
  // The target starts loading once LoadingWait has passed and no ad is playing, so an ad that
  // outlasts the wait holds it back.
  co_await engine::WaitWhile([] { return IsAdPlaying; });
  co_await engine::WaitForAsync(engine::SceneManager::LoadSceneAsync(TargetSceneName, engine::LoadSceneMode::Single));
  if (fade) co_await engine::DOFade(fade.get(), 0.f, kFadeSeconds).WaitForCompletion();
  // The Single load may already have removed the loading scene, so it is looked up first.
  if (engine::SceneManager::GetSceneByName(LoadingSceneName))
    co_await engine::WaitForAsync(engine::SceneManager::UnloadSceneAsync(LoadingSceneName));
  IsLoading = false;
  running_ = false;
  engine::Destroy(gameObject());
}
