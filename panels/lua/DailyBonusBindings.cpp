/*
 * Makes the daily bonus usable from Lua: its enums, the statics of C, the day tile, the finger
 * hint, the panel and the manager that shows it. Registration binds the engine classes first, then
 * the three groups below in order, and skips all of it when the panel class is already in the
 * registry. A script then calls DailyBonusManager.Show and works on the panel it gets back through
 * fields and callback properties. Claims flow the other way, from the panel into the Lua function
 * given as onSaveGiftClaimed. No state is kept here; the Lua registry holds it.
 */
#include "panels/lua/DailyBonusBindings.h"

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/text/Font.h"
#include "panels/dailybonus/DailyBonusMainScript.h"
#include "panels/lua/PanelBindingSupport.h"

namespace {

namespace lua = engine::lua;
using namespace TAMSEL::MODULE::DailyBonus;

// Binds values and static functions only, with no base class and no instance methods.
// StaticProperty wants something to call, so each plain constant is wrapped in a small lambda that
// returns it.
void BindCalendar() {
  lua::Enum<ItemState>("TAMSEL.MODULE.DailyBonus.ItemState")
      .Value("Got", ItemState::Got)
      .Value("PreGot", ItemState::PreGot)
      .Value("Normal", ItemState::Normal);
  lua::Enum<ClaimFrom>("TAMSEL.MODULE.DailyBonus.ClaimFrom")
      .Value("Day", ClaimFrom::Day)
      .Value("DayMore", ClaimFrom::DayMore)
      .Value("Box", ClaimFrom::Box)
      .Value("BoxMore", ClaimFrom::BoxMore);
  // IsChinese, GotDayInx, PanelTitle and BtnThanksText are functions in C++ but properties in Lua,
  // so a script reads C.GotDayInx without parentheses, while the StaticMethod names are called.
  // Moving a name from one group to the other breaks the scripts that use it.
  lua::Bind<C>("TAMSEL.MODULE.DailyBonus.C")
      .StaticProperty("BONUS_KEY", [] { return std::string(C::BONUS_KEY); })
      .StaticProperty("BONUS_CLAIM_DATE", [] { return std::string(C::BONUS_CLAIM_DATE); })
      .StaticProperty("BlueText", [] { return C::BlueText; })
      .StaticProperty("PinkText", [] { return C::PinkText; })
      .StaticProperty("YellowText", [] { return C::YellowText; })
      .StaticProperty("ITEM_BOUND", [] { return C::ITEM_BOUND; })
      .StaticProperty("ITEM_BOUND_PORTRAIT", [] { return C::ITEM_BOUND_PORTRAIT; })
      .StaticProperty("NameOfDay_EN", [] { return C::NameOfDay_EN; })
      .StaticProperty("NameOfDay_ZH", [] { return C::NameOfDay_ZH; })
      .StaticProperty("IsChinese", &C::IsChinese)
      .StaticProperty("GotDayInx", &C::GotDayInx)
      .StaticProperty("PanelTitle", &C::PanelTitle)
      .StaticProperty("BtnThanksText", &C::BtnThanksText)
      .StaticMethod("GetFont", &C::GetFont)
      .StaticMethod("GetDateString", &C::GetDateString)
      .StaticMethod("GetClaimedDateString", &C::GetClaimedDateString)
      .StaticMethod("IsShouldClaimed", &C::IsShouldClaimed)
      .StaticMethod("SaveClaimedDate", &C::SaveClaimedDate)
      .StaticMethod("SetItemGot", &C::SetItemGot)
      .StaticMethod("GetItemState", &C::GetItemState)
      .StaticMethod("GetNameOfDay", &C::GetNameOfDay)
      .StaticMethod("GetNameOfDayColor", &C::GetNameOfDayColor)
      .StaticMethod("GetText", &C::GetText)
      .StaticMethod("GetSoundName", &C::GetSoundName);
}

void BindTileAndFinger() {
  using B = BonusItemScript;
  // Kept in a named variable because CallbackProperty takes the binding by non-const reference,
  // which a temporary could not satisfy.
  auto tile = lua::Bind<B>("TAMSEL.MODULE.DailyBonus.BonusItemScript");
  tile.Base<engine::Component>()
      .Field("blockBg", &B::blockBg)
      .Field("blockBgGlow", &B::blockBgGlow)
      .Field("item", &B::item)
      .Field("itemBg", &B::itemBg)
      .Field("lightBg", &B::lightBg)
      .Field("mask", &B::mask)
      .Field("nameOfDay", &B::nameOfDay)
      .Field("rightMark", &B::rightMark)
      .Field("giftFly", &B::giftFly)
      .Field("giftDay", &B::giftDay)
      .Field("layerName", &B::layerName)
      .Field("mState", &B::mState)
      .Field("mTargetRoot", &B::mTargetRoot)
      .Method("SetState", &B::SetState)
      .Method("OnClick", &B::OnClick);
  // Reading this property yields a boolean, not the function, so a script cannot fetch the present
  // handler in order to chain it. An assignment replaces the handler, and nil clears it.
  panels_lua::CallbackProperty(tile, "mOnClickRightGift", &B::mOnClickRightGift);
  using F = FingerHintScript;
  // SetFingerClickTarget goes through a lambda that fixes its Lua form to four arguments: target,
  // offset, hint callback and checker. The checker must return a boolean, as C++ uses its result.
  auto finger = lua::Bind<F>("TAMSEL.MODULE.DailyBonus.FingerHintScript");
  finger.Base<engine::Component>()
      .Field("graphic", &F::graphic)
      .Field("isShowFinger", &F::isShowFinger)
      .StaticProperty("SHOWTIME", [] { return F::SHOWTIME; })
      .StaticProperty("HIDETIME", [] { return F::HIDETIME; })
      .Method("SetFingerClickTarget",
              [](F& f, engine::Transform* target, engine::Vector3 offset, std::function<void(bool)> onHint,
                 std::function<bool()> checker) { f.SetFingerClickTarget(target, offset, std::move(onHint), std::move(checker)); })
      .Method("HideFinger", &F::HideFinger);
  panels_lua::CallbackProperty(finger, "onFingerHint", &F::onFingerHint);
  // An engine class, hence the engine.UI name in place of the TAMSEL one. It is bound ahead of the
  // panel, whose boxAnim field has this type.
  lua::Bind<engine::ui::SkeletonGraphic>("engine.UI.SkeletonGraphic")
      .Base<engine::ui::Graphic>()
      .Method("SetAnimation", &engine::ui::SkeletonGraphic::SetAnimation)
      // The animation the track plays, or nil.
      .Method("CurrentAnimation", [](const engine::ui::SkeletonGraphic& g, int track) -> std::optional<std::string> {
        const auto* entry = g.Current(track);
        if (!entry) return std::nullopt;
        // The result is an optional that owns its string, so what Lua receives does not depend on
        // the track entry staying alive after the call.
        return entry->animation;
      });
}

void BindPanel() {
  using M = DailyBonusMainScript;
  auto panel = lua::Bind<M>("TAMSEL.MODULE.DailyBonus.DailyBonusMainScript");
  // _layerName and LayerName reach the same string in different ways. Writing _layerName changes
  // the string alone, while writing LayerName runs set_LayerName, which also passes the name on to
  // the canvases. Public members such as theDay, mTheGift and mToOpenIndex have no entry here, so
  // scripts cannot disturb the panel's progress through them.
  panel.Base<engine::Component>()
      .StaticProperty("mBoxGetFreeKey", [] { return M::mBoxGetFreeKey; })
      .StaticProperty("mDayGetFreeKey", [] { return M::mDayGetFreeKey; })
      .Field("blockBg", &M::blockBg)
      .Field("itemBg", &M::itemBg)
      .Field("boxAnim", &M::boxAnim)
      .Field("boxCloseBtn", &M::boxCloseBtn)
      .Field("successParticle", &M::successParticle)
      .Field("boxGetMoreBtn", &M::boxGetMoreBtn)
      .Field("boxVideoIcon", &M::boxVideoIcon)
      .Field("boxBtnText", &M::boxBtnText)
      .Field("boxBtnText1", &M::boxBtnText1)
      .Field("boxBtnText2", &M::boxBtnText2)
      .Field("boxGiftRoot", &M::boxGiftRoot)
      .Field("boxPanel", &M::boxPanel)
      .Field("boxPanelTitle", &M::boxPanelTitle)
      .Field("boxThanksBtn", &M::boxThanksBtn)
      .Field("boxCoinText", &M::boxCoinText)
      .Field("charRoot", &M::charRoot)
      .Field("closeBtn", &M::closeBtn)
      .Field("dayPanel", &M::dayPanel)
      .Field("days", &M::days)
      .Field("fingerHint", &M::fingerHint)
      .Field("getMoreBtn", &M::getMoreBtn)
      .Field("videoIcon", &M::videoIcon)
      .Field("btnText", &M::btnText)
      .Field("btnText1", &M::btnText1)
      .Field("btnText2", &M::btnText2)
      .Field("giftItem", &M::giftItem)
      .Field("giftPanel", &M::giftPanel)
      .Field("giftRoot", &M::giftRoot)
      .Field("itemIcons", &M::itemIcons)
      .Field("boxGiftIcons", &M::boxGiftIcons)
      .Field("coinNums", &M::coinNums)
      .Field("panelMask", &M::panelMask)
      .Field("panelTitle", &M::panelTitle)
      .Field("thanksBtn", &M::thanksBtn)
      .Field("_layerName", &M::_layerName)
      .Field("isLandscape", &M::isLandscape)
      .Property("LayerName", &M::LayerName, &M::set_LayerName)
      .Method("SetCamera", &M::SetCamera);
  // The argument list of each callback is deduced from its member's std::function type:
  // DoGiftToLoot gets a Graphic, OnVideoPlayedCallback gets two ints and a bool. Changing a
  // signature in the panel header therefore changes what the Lua function receives, with no edit
  // here.
  panels_lua::CallbackProperty(panel, "DoGiftToLoot", &M::DoGiftToLoot);
  panels_lua::CallbackProperty(panel, "OnHideCharacter", &M::OnHideCharacter);
  panels_lua::CallbackProperty(panel, "OnPanelOpen", &M::OnPanelOpen);
  panels_lua::CallbackProperty(panel, "OnDailyPanelClose", &M::OnDailyPanelClose);
  panels_lua::CallbackProperty(panel, "OnStartPlayGetFreeRewardVideo", &M::OnStartPlayGetFreeRewardVideo);
  panels_lua::CallbackProperty(panel, "OnSaveGiftClaimed", &M::OnSaveGiftClaimed);
  panels_lua::CallbackProperty(panel, "OnVideoPlayedCallback", &M::OnVideoPlayedCallback);
  // The camera is the one optional argument; left out, it becomes null, which Show takes as the
  // scene's main camera. Scripts must be ready for no panel at all, since Show returns null once
  // today's gift has been taken.
  lua::Bind<DailyBonusManager>("TAMSEL.MODULE.DailyBonus.DailyBonusManager")
      .StaticMethod("Show", [](std::vector<std::shared_ptr<engine::Texture>> itemIcons,
                               std::vector<std::shared_ptr<engine::Texture>> boxGiftIcons, std::vector<int> coins,
                               std::string layerName, std::function<void(engine::ui::RectTransform*)> charCallback,
                               std::function<void(int, int)> onSaveGiftClaimed, bool isLandscape,
                               std::function<void()> onDailyPanelClose, std::optional<engine::Camera*> panelCamera) {
        return DailyBonusManager::Show(std::move(itemIcons), std::move(boxGiftIcons), std::move(coins), layerName,
                                       std::move(charCallback), std::move(onSaveGiftClaimed), isLandscape,
                                       std::move(onDailyPanelClose), panelCamera.value_or(nullptr));
      });
}

}  // namespace

void RegisterDailyBonusBindings() {
  // The panel class serves as the mark that this whole group is registered. It is bound by
  // BindPanel, so if that binding went away the test would not succeed and each call would bind
  // everything again.
  if (lua::detail::Registry::Get().FindClass(typeid(DailyBonusMainScript))) return;
  // Must precede the groups below, which name engine classes such as Component and Graphic as
  // their bases.
  lua::RegisterEngineBindings();
  BindCalendar();
  BindTileAndFinger();
  BindPanel();
}
