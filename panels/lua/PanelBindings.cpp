#include "panels/lua/PanelBindings.h"

#include "engine/audio/AudioSource.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "panels/BasePanel.h"
#include "panels/PanelTypes.h"
#include "panels/lua/DailyBonusBindings.h"
#include "panels/lua/PanelBindingSupport.h"

namespace {

namespace lua = engine::lua;
using TAMSEL::MODULE::BasePanel;

void BindBasePanel() {
  auto b = lua::Bind<BasePanel>("TAMSEL.MODULE.BasePanel");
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

}  // namespace

void RegisterPanelBindings() {
  if (lua::detail::Registry::Get().FindClass(typeid(BasePanel))) return;
  lua::RegisterEngineBindings();
  RegisterPanelTypes();
  BindBasePanel();
  RegisterDailyBonusBindings();
}
