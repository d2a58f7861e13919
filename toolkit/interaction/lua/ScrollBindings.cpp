/*
 * Binds SceneScroll to Lua and registers it with the component factory. The two public functions
 * are separate because bindings may be repeated, while type registration runs once.
 */
#include "toolkit/interaction/lua/ScrollBindings.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/Lua.h"
#include "toolkit/interaction/KestoUIEventListener.h"
#include "toolkit/interaction/SceneScroll.h"

namespace {

namespace lua = engine::lua;
using S = SceneScroll;
using Callback = S::AutoMoveEndCallback;

void BindSceneScroll() {
  // Borders, widths and the two animation flags are bound as ordinary writable fields, so a
  // script's assignment goes straight into the component without running any of its methods. To
  // move the scene, scripts should call the Show and Play methods instead.
  lua::Bind<S>("SceneScroll")
      .Base<engine::Component>()
      .Field("SceneLayerList", &S::SceneLayerList)
      .Field("LayerMoveDecreaseRatio", &S::LayerMoveDecreaseRatio)
      .Field("SceneScrollWidth", &S::SceneScrollWidth)
      .Field("SpringbackWidth", &S::SpringbackWidth)
      .Field("DefaultInitPosGo", &S::DefaultInitPosGo)
      .Field("mMainSceneLayerGo", &S::mMainSceneLayerGo)
      .Field("mMainSceneUIEvent", &S::mMainSceneUIEvent)
      .Field("mLeftBorderX", &S::mLeftBorderX)
      .Field("mRightBorderX", &S::mRightBorderX)
      .Field("mScreenWidth", &S::mScreenWidth)
      .Field("mIsMomentumAni", &S::mIsMomentumAni)
      .Field("mIsSpringbackAni", &S::mIsSpringbackAni)
      .Method("PlayAllSceneAutoMoveAni", &S::PlayAllSceneAutoMoveAni)
      .Method("GetWillMovePosX", &S::GetWillMovePosX)
      .Method("ShowMapLeftPos", &S::ShowMapLeftPos)
      .Method("ShowMapRightPos", &S::ShowMapRightPos)
      .Method("ShowGameObjectToScreenCenter", &S::ShowGameObjectToScreenCenter)
      .Method("ShowEnterDoorPos", &S::ShowEnterDoorPos)
      .Method("PlayRightToEnterDoorAni", &S::PlayRightToEnterDoorAni);
}

}  // namespace

// Binds on each call without checking; the registry test in RegisterToolkitInteractionBindings is
// what prevents a second binding.
void RegisterToolkitScrollBindings() { BindSceneScroll(); }

void RegisterToolkitScrollTypes() {
  // The static initialiser keeps the factory entry from being added twice, whichever caller comes
  // first.
  static const bool done = [] {
    engine::ComponentFactory::Register<SceneScroll>("SceneScroll");
    return true;
  }();
  (void)done;
}
