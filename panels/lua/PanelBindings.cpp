/*
 * Gives Lua the shared popup base and the three popups built on it: coin claim, notification and
 * album picker. Each popup is bound as a script class with BasePanel as its base, plus a manager
 * whose static Show is the entry point for scripts. Opening and closing animations are started on
 * the panel, and results come back through Lua functions passed to Show or assigned as properties.
 * Registration binds BasePanel first, then the popups, and ends with the daily bonus, which has
 * its own guard.
 */
#include "panels/lua/PanelBindings.h"

#include "engine/audio/AudioSource.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "panels/BasePanel.h"
#include "panels/ClaimCoin.h"
#include "panels/LoadFromAlbum.h"
#include "panels/ShowNotify.h"
#include "panels/PanelTypes.h"
#include "panels/lua/DailyBonusBindings.h"
#include "panels/lua/PanelBindingSupport.h"

namespace {

namespace lua = engine::lua;
using TAMSEL::MODULE::BasePanel;

// Members bound here are also available on the popups below, because each of them names BasePanel
// as its base.
void BindBasePanel() {
  auto b = lua::Bind<BasePanel>("TAMSEL.MODULE.BasePanel");
  // Open and the one-argument Close return routines, and StartRoutine is what runs them. The
  // lambdas return nothing, so a script gets no handle to the animation. Close is bound twice
  // under one name: panel:Close() calls the plain version, panel:Close(button.transform) starts
  // the routine. mRectTransform and mAudioSource are given a getter but no setter.
  b.Base<engine::Component>()
      .Field("container", &BasePanel::container)
      .Field("maskLayer", &BasePanel::maskLayer)
      .Field("maskLoadingLayer", &BasePanel::maskLoadingLayer)
      .Field("closeBtn", &BasePanel::closeBtn)
      .Field("mOrigin", &BasePanel::mOrigin)
      .Property("mRectTransform", &BasePanel::mRectTransform)
      .Property("mAudioSource", &BasePanel::mAudioSource)
      // The animations run on the panel itself, so they end with it.
      .Method("Open", [](BasePanel& p, engine::Transform* target) { p.StartRoutine(p.Open(target)); })
      .Method("Close", [](BasePanel& p) { p.Close(); })
      .Method("Close", [](BasePanel& p, engine::Transform* target) { p.StartRoutine(p.Close(target)); })
      .Method("ChangeMask", &BasePanel::ChangeMask)
      .Method("PlaySound", &BasePanel::PlaySound)
      .Method("OnOpenReady", &BasePanel::OnOpenReady);
  panels_lua::CallbackProperty(b, "OnOpened", &BasePanel::OnOpened);
  panels_lua::CallbackProperty(b, "OnClosed", &BasePanel::OnClosed);
}

void BindClaimCoin() {
  using S = TAMSEL::MODULE::ClaimCoinScript;
  // Show on the script takes a plain Transform pointer, unlike the manager's Show below, where the
  // transform is optional.
  auto b = lua::Bind<S>("TAMSEL.MODULE.ClaimCoinScript");
  b.Base<BasePanel>()
      .Field("getBtn", &S::getBtn)
      .Field("btnText", &S::btnText)
      .Field("btnText1", &S::btnText1)
      .Field("btnText2", &S::btnText2)
      .Field("countText", &S::countText)
      .Field("coinText", &S::coinText)
      .Field("closeTextBtn", &S::closeTextBtn)
      .Field("videoIcon", &S::videoIcon)
      .Field("coinIcon", &S::coinIcon)
      .Method("Show", [](S& s, std::shared_ptr<engine::Texture> coinTex, std::function<void(int)> onVideoPlayed, int count,
                         engine::Transform* tran) { s.Show(std::move(coinTex), std::move(onVideoPlayed), count, tran); });
  panels_lua::CallbackProperty(b, "OnVideoPlayed", &S::OnVideoPlayed);
  panels_lua::CallbackProperty(b, "OnStartPlayGetFreeRewardVideo", &S::OnStartPlayGetFreeRewardVideo);
  // The canvas and the transform may be left out, and each then arrives as null. They are
  // positional, so a script that wants just the transform passes nil in the canvas place:
  // Show(true, tex, 10, onPlayed, nil, button.transform).
  lua::Bind<TAMSEL::MODULE::ClaimCoinManager>("TAMSEL.MODULE.ClaimCoinManager")
      .StaticMethod("Show", [](bool isLandscape, std::shared_ptr<engine::Texture> coinTex, int coinCount,
                               std::function<void(int)> onVideoPlayed, std::optional<engine::ui::Canvas*> renderCanvas,
                               std::optional<engine::Transform*> tran) {
        return TAMSEL::MODULE::ClaimCoinManager::Show(isLandscape, std::move(coinTex), coinCount, std::move(onVideoPlayed),
                                                      renderCanvas.value_or(nullptr), tran.value_or(nullptr));
      });
}

void BindShowNotify() {
  using S = TAMSEL::MODULE::ShowNotifyScript;
  using Tex = std::shared_ptr<engine::Texture>;
  // No callback property is bound for this class, so onClickGo can be supplied from Lua just
  // through Show. With none to add, the whole binding fits in one chained expression.
  lua::Bind<S>("TAMSEL.MODULE.ShowNotifyScript")
      .Base<BasePanel>()
      .Field("title", &S::title)
      .Field("info", &S::info)
      .Field("btnText", &S::btnText)
      .Field("mainImage", &S::mainImage)
      .Field("btnTran", &S::btnTran)
      .Method("Show", [](S& s, Tex mainTex, Tex titleTex, Tex infoTex, std::function<void()> onClickGo,
                         engine::Transform* tran) {
        s.Show(std::move(mainTex), std::move(titleTex), std::move(infoTex), std::move(onClickGo), tran);
      });
  // The three textures share one type, so nothing but their order, main, title, info, tells them
  // apart; a swapped pair would still be accepted.
  lua::Bind<TAMSEL::MODULE::ShowNotifyManager>("TAMSEL.MODULE.ShowNotifyManager")
      .StaticMethod("Show", [](Tex mainTex, Tex title, Tex info, std::function<void()> onClickGo,
                               std::optional<engine::ui::Canvas*> renderCanvas, std::optional<engine::Transform*> tran) {
        return TAMSEL::MODULE::ShowNotifyManager::Show(std::move(mainTex), std::move(title), std::move(info),
                                                       std::move(onClickGo), renderCanvas.value_or(nullptr),
                                                       tran.value_or(nullptr));
      });
}

// Finished differs from the other callbacks in returning a value: the Lua function has to hand a
// Texture2D back to C++.
void BindLoadFromAlbum() {
  using S = TAMSEL::MODULE::LoadFromAlbumScript;
  using Finished = std::function<std::shared_ptr<engine::Texture2D>()>;
  auto b = lua::Bind<S>("TAMSEL.MODULE.LoadFromAlbumScript");
  b.Base<BasePanel>()
      .Field("loadText", &S::loadText)
      .Field("takeText", &S::takeText)
      .Field("loadBtn", &S::loadBtn)
      .Field("takeBtn", &S::takeBtn)
      .Method("Show", [](S& s, std::function<void()> onClickLoad, std::function<void()> onClickTake, Finished onFinished,
                         engine::Transform* tran) {
        s.Show(std::move(onClickLoad), std::move(onClickTake), std::move(onFinished), tran);
      });
  panels_lua::CallbackProperty(b, "mOnClickLoad", &S::mOnClickLoad);
  panels_lua::CallbackProperty(b, "mOnClickTake", &S::mOnClickTake);
  // Written out by hand because CallbackProperty matches std::function<void(A...)> members, and
  // this one returns a texture. It behaves the same for scripts: assign a function or nil, read a
  // boolean.
  b.Property(
      "mOnFinished", [](const S& s) { return static_cast<bool>(s.mOnFinished); },
      [](S& s, Finished f) { s.mOnFinished = std::move(f); });
  lua::Bind<TAMSEL::MODULE::LoadFromAlbumManager>("TAMSEL.MODULE.LoadFromAlbumManager")
      .StaticMethod("Show", [](std::function<void()> onClickLoad, std::function<void()> onClickTake, Finished onFinish,
                               std::optional<engine::ui::Canvas*> renderCanvas, std::optional<engine::Transform*> tran) {
        return TAMSEL::MODULE::LoadFromAlbumManager::Show(std::move(onClickLoad), std::move(onClickTake),
                                                          std::move(onFinish), renderCanvas.value_or(nullptr),
                                                          tran.value_or(nullptr));
      });
}

}  // namespace

void RegisterPanelBindings() {
  // BasePanel marks the group as done. Since the daily bonus tests a class of its own, it may have
  // been registered alone beforehand: this test then still fails, the popups get bound, and the
  // last call below returns at once.
  if (lua::detail::Registry::Get().FindClass(typeid(BasePanel))) return;
  lua::RegisterEngineBindings();
  // Runs ahead of the bindings and is called again by the panel pages registration, so it has to
  // tolerate repeated calls.
  RegisterPanelTypes();
  BindBasePanel();
  BindClaimCoin();
  BindShowNotify();
  BindLoadFromAlbum();
  RegisterDailyBonusBindings();
}
