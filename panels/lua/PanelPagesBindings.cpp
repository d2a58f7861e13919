#include "panels/lua/PanelPagesBindings.h"

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Canvas.h"
#include "panels/FiveStarRate.h"
#include "panels/GameSettingPanel.h"
#include "panels/PanelTypes.h"
#include "panels/lua/PanelBindingSupport.h"
#include "panels/lua/PanelBindings.h"

namespace {

namespace lua = engine::lua;
using TAMSEL::MODULE::BasePanel;
using TAMSEL::MODULE::GameSettingManager;
using TAMSEL::MODULE::GameSettingPanelScript;
using TAMSEL::MODULE::FiveStarsRate::FiveStarRateScript;

void BindRateBanner() {
  auto b = lua::Bind<FiveStarRateScript>("TAMSEL.MODULE.FiveStarsRate.FiveStarRateScript");
  b.Base<engine::Component>()
      .Field("closeBtn", &FiveStarRateScript::closeBtn)
      .Field("url", &FiveStarRateScript::url);
  panels_lua::CallbackProperty(b, "OnFinishRate", &FiveStarRateScript::OnFinishRate);
}

void BindSettingsPanel() {
  using P = GameSettingPanelScript;
  auto b = lua::Bind<P>("TAMSEL.MODULE.GameSettingPanelScript");
  b.Base<BasePanel>()
      .Field("homeBtn", &P::homeBtn)
      .Field("musicBtn", &P::musicBtn)
      .Field("followBtn", &P::followBtn)
      .Field("contactBtn", &P::contactBtn)
      .Field("rateUsBtn", &P::rateUsBtn)
      .Field("forparentsBtn", &P::forparentsBtn)
      .Field("usertermsBtn", &P::usertermsBtn)
      .Field("privacyBtn", &P::privacyBtn)
      .Field("showBtn", &P::showBtn)
      .Field("musicIcon", &P::musicIcon)
      .Field("followIcon", &P::followIcon);
  panels_lua::CallbackProperty(b, "OnClickedBtn", &P::OnClickedBtn);
  lua::Bind<GameSettingManager>("TAMSEL.MODULE.GameSettingManager")
      .StaticMethod("Show", [](const std::string& privacyUrl, const std::string& userTermsUrl,
                               const std::string& forparentsUrl, std::function<void()> onClickHome,
                               engine::ui::Canvas* renderCanvas, const std::string& appId, const std::string& rateUrl,
                               const std::string& followUrl, const std::string& contactUrl) {
        return GameSettingManager::Show(privacyUrl, userTermsUrl, forparentsUrl, std::move(onClickHome), renderCanvas,
                                        appId, rateUrl, followUrl, contactUrl);
      });
}

}  // namespace

void RegisterPanelPagesBindings() {
  if (lua::detail::Registry::Get().FindClass(typeid(FiveStarRateScript))) return;
  RegisterPanelBindings();
  RegisterPanelTypes();
  BindRateBanner();
  BindSettingsPanel();
}
