/*
 * Opens three more pieces of interface to Lua: the rating banner, the settings panel and the photo
 * viewer with its icon button. The settings panel and the viewer build on BasePanel, so the common
 * panel bindings are registered before them; the banner is a bare component. Scripts open the two
 * panels through their managers' static Show and pass in Lua functions for the clicks, while the
 * banner is set up by writing its fields. A single class lookup keeps a repeated call from binding
 * anything twice.
 */
#include "panels/lua/PanelPagesBindings.h"

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture.h"
#include "painting/lua/PaintingBindings.h"
#include "engine/ui/Canvas.h"
#include "panels/FiveStarRate.h"
#include "panels/GameSettingPanel.h"
#include "panels/IconTextButton.h"
#include "panels/ViewScreenPhoto.h"
#include "panels/PanelTypes.h"
#include "panels/lua/PanelBindingSupport.h"
#include "panels/lua/PanelBindings.h"

namespace {

namespace lua = engine::lua;
using TAMSEL::MODULE::BasePanel;
using TAMSEL::MODULE::GameSettingManager;
using TAMSEL::MODULE::GameSettingPanelScript;
using TAMSEL::MODULE::IconTextButton;
using TAMSEL::MODULE::ViewScreenPhotoManager;
using TAMSEL::MODULE::ViewScreenPhotoScript;
using TAMSEL::MODULE::FiveStarsRate::FiveStarRateScript;

void BindRateBanner() {
  auto b = lua::Bind<FiveStarRateScript>("TAMSEL.MODULE.FiveStarsRate.FiveStarRateScript");
  // Based on Component and not on BasePanel, so Open, Close, OnOpened and OnClosed do not exist on
  // the banner.
  b.Base<engine::Component>()
      .Field("closeBtn", &FiveStarRateScript::closeBtn)
      .Field("url", &FiveStarRateScript::url);
  // Assigned by the script after it has fetched the component, as no Show function is bound that
  // could take it as an argument.
  panels_lua::CallbackProperty(b, "OnFinishRate", &FiveStarRateScript::OnFinishRate);
}

void BindSettingsPanel() {
  using P = GameSettingPanelScript;
  auto b = lua::Bind<P>("TAMSEL.MODULE.GameSettingPanelScript");
  // Show takes seven strings in a row, so a wrong order passes unnoticed by the compiler and by
  // Lua alike. Here it is app id, follow, contact, rate, for parents, user terms, privacy.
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
      .Field("followIcon", &P::followIcon)
      .Method("Show", [](P& p, engine::ui::Canvas* renderCanvas, const std::string& appId,
                         const std::string& followUrl, const std::string& contactUrl, const std::string& rateUrl,
                         const std::string& forparentsUrl, const std::string& usertermsUrl,
                         const std::string& privacyUrl, std::function<void()> onClickHome, engine::Transform* tran) {
        p.Show(renderCanvas, appId, followUrl, contactUrl, rateUrl, forparentsUrl, usertermsUrl, privacyUrl,
               std::move(onClickHome), tran);
      });
  panels_lua::CallbackProperty(b, "OnClickedBtn", &P::OnClickedBtn);
  // The order differs from the script's own Show: privacy, user terms and for parents lead, then
  // the home callback and the canvas, then app id, rate, follow and contact. Arguments cannot be
  // copied from one call to the other; the first string here is the privacy address, there it is
  // the app id.
  lua::Bind<GameSettingManager>("TAMSEL.MODULE.GameSettingManager")
      .StaticMethod("Show", [](const std::string& privacyUrl, const std::string& userTermsUrl,
                               const std::string& forparentsUrl, std::function<void()> onClickHome,
                               engine::ui::Canvas* renderCanvas, const std::string& appId, const std::string& rateUrl,
                               const std::string& followUrl, const std::string& contactUrl) {
        return GameSettingManager::Show(privacyUrl, userTermsUrl, forparentsUrl, std::move(onClickHome), renderCanvas,
                                        appId, rateUrl, followUrl, contactUrl);
      });
}

void BindPhotoViewer() {
  // The font size may be omitted and then reaches Set as 0, so a script that passes 0 and one that
  // passes nothing get the same result.
  lua::Bind<IconTextButton>("TAMSEL.MODULE.IconTextButton")
      .Base<engine::Component>()
      .Field("btnName", &IconTextButton::btnName)
      .Field("icon", &IconTextButton::icon)
      .Method("Set", [](IconTextButton& b, std::shared_ptr<engine::Sprite> iconSprite, const std::string& nameKey,
                        std::function<void()> onClick, std::optional<int> fontSize) {
        b.Set(std::move(iconSprite), nameKey, std::move(onClick), fontSize.value_or(0));
      });
  using V = ViewScreenPhotoScript;
  // onShow, onSave and onShare share the PhotoCallback type and are told apart by position alone,
  // whereas onShareFinished takes no arguments.
  auto b = lua::Bind<V>("TAMSEL.MODULE.ViewScreenPhotoScript");
  b.Base<BasePanel>()
      .Field("photo", &V::photo)
      .Field("showBtn", &V::showBtn)
      .Field("saveBtn", &V::saveBtn)
      .Field("shareBtn", &V::shareBtn)
      .Field("bubble", &V::bubble)
      .Field("mShowingPhoto", &V::mShowingPhoto)
      .Field("isShared", &V::isShared)
      .Method("Show", [](V& v, std::shared_ptr<engine::Texture> photo, std::shared_ptr<engine::Texture> gift,
                         V::PhotoCallback onShow, V::PhotoCallback onSave, V::PhotoCallback onShare,
                         std::function<void()> onShareFinished, engine::Transform* tran) {
        v.Show(std::move(photo), std::move(gift), std::move(onShow), std::move(onSave), std::move(onShare),
               std::move(onShareFinished), tran);
      });
  // Canvas and transform are plain pointers here, not optionals with a null default as in the
  // managers of the common panels, so scripts should pass both places explicitly.
  lua::Bind<ViewScreenPhotoManager>("TAMSEL.MODULE.ViewScreenPhotoManager")
      .StaticMethod("Show", [](std::shared_ptr<engine::Texture> photo, std::shared_ptr<engine::Texture> gift,
                               V::PhotoCallback onShow, V::PhotoCallback onSave, V::PhotoCallback onShare,
                               std::function<void()> onShareFinished, engine::ui::Canvas* renderCanvas,
                               engine::Transform* tran) {
        return ViewScreenPhotoManager::Show(std::move(photo), std::move(gift), std::move(onShow), std::move(onSave),
                                            std::move(onShare), std::move(onShareFinished), renderCanvas, tran);
      });
}

}  // namespace

void RegisterPanelPagesBindings() {
  // The banner class stands for the whole group, as it is the first one bound below.
  if (lua::detail::Registry::Get().FindClass(typeid(FiveStarRateScript))) return;
  // Brings in BasePanel, the base of the settings panel and the viewer, and returns at once if the
  // common panels are already bound.
  RegisterPanelBindings();
  RegisterPaintingBindings();  // textures
  // On a first run RegisterPanelBindings has already made this call; it matters when that function
  // returned early.
  RegisterPanelTypes();
  BindRateBanner();
  BindSettingsPanel();
  BindPhotoViewer();
}
