/*
 * Exposes the launch and loading screen components to Lua: the launch screen through instance
 * members, the loading screen mostly through static ones. Both are bound in one pass, so a single
 * registry lookup stands for the pair.
 */
#include "shell/lua/ScreenBindings.h"

#include "engine/lua/Lua.h"
#include "shell/LaunchSceneScript.h"
#include "shell/LoadingSceneScript.h"

namespace lua = engine::lua;

void RegisterScreenBindings() {
  using L = LaunchSceneScript;
  // Finding the launch screen returns before either bind, so a repeated call adds nothing; once
  // the registry has been emptied, both classes are bound again.
  if (lua::detail::Registry::Get().FindClass(typeid(L))) return;
  // UpdateText is wrapped because it yields a routine: the lambda starts it on the component
  // itself, and Lua gets nothing back to wait for.
  lua::Bind<L>("LaunchSceneScript")
      .Base<engine::Component>()
      .Field("Panel_EN", &L::Panel_EN)
      .Field("Panel_CN", &L::Panel_CN)
      .Field("ProgressBar_CN", &L::ProgressBar_CN)
      .Field("ProgressBar_EN", &L::ProgressBar_EN)
      .Field("Loading_CN", &L::Loading_CN)
      .Field("Loading_EN", &L::Loading_EN)
      .Field("LoadingText_CN", &L::LoadingText_CN)
      .Field("LoadingText_EN", &L::LoadingText_EN)
      .Field("HealthText", &L::HealthText)
      .Field("CopyRightText", &L::CopyRightText)
      .Field("ProgressBar", &L::ProgressBar)
      .Field("Loading", &L::Loading)
      .Field("LoadingText", &L::LoadingText)
      .Field("sourcePos", &L::sourcePos)
      .Field("progressBarWidth", &L::progressBarWidth)
      .Field("loadingStr", &L::loadingStr)
      .Field("loadingStrLength", &L::loadingStrLength)
      .Field("updateCount", &L::updateCount)
      .Method("ProgressTo", &L::ProgressTo)
      .Method("UpdateText", [](L& l) { l.StartRoutine(l.UpdateText()); });
  using S = LoadingSceneScript;
  lua::Bind<S>("LoadingSceneScript")
      .Base<engine::Component>()
      .StaticField("TargetSceneName", &S::TargetSceneName)
      .StaticField("CurrentSceneName", &S::CurrentSceneName)
      .StaticField("LoadingSceneName", &S::LoadingSceneName)
      .StaticField("LoadingWait", &S::LoadingWait)
      .StaticField("IsLoading", &S::IsLoading)
      .StaticField("IsAdPlaying", &S::IsAdPlaying)
      .Field("ProgressBar", &S::ProgressBar)
      .StaticMethod("Load", &S::Load)
      .Method("ProgressTo", &S::ProgressTo);
}
