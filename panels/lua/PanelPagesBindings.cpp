#include "panels/lua/PanelPagesBindings.h"

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "panels/FiveStarRate.h"
#include "panels/PanelTypes.h"
#include "panels/lua/PanelBindingSupport.h"
#include "panels/lua/PanelBindings.h"

namespace {

namespace lua = engine::lua;
using TAMSEL::MODULE::FiveStarsRate::FiveStarRateScript;

void BindRateBanner() {
  auto b = lua::Bind<FiveStarRateScript>("TAMSEL.MODULE.FiveStarsRate.FiveStarRateScript");
  b.Base<engine::Component>()
      .Field("closeBtn", &FiveStarRateScript::closeBtn)
      .Field("url", &FiveStarRateScript::url);
  panels_lua::CallbackProperty(b, "OnFinishRate", &FiveStarRateScript::OnFinishRate);
}

}  // namespace

void RegisterPanelPagesBindings() {
  if (lua::detail::Registry::Get().FindClass(typeid(FiveStarRateScript))) return;
  RegisterPanelBindings();
  RegisterPanelTypes();
  BindRateBanner();
}
