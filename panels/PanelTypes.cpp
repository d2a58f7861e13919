/*
 * Hands the panels' component types to the engine's factory, each under a fixed string name by
 * which scenes and templates can place it.
 */
#include "panels/PanelTypes.h"

#include "engine/assets/ComponentFactory.h"
#include "panels/BasePanel.h"
#include "panels/ClaimCoin.h"
#include "panels/FiveStarRate.h"
#include "panels/GameSettingPanel.h"
#include "panels/LoadFromAlbum.h"
#include "panels/IconTextButton.h"
#include "panels/ViewScreenPhoto.h"
#include "panels/ParentControl.h"
#include "panels/ShowNotify.h"
#include "engine/ui/SkeletonGraphic.h"
#include "panels/dailybonus/BonusItemScript.h"
#include "panels/dailybonus/DailyBonusMainScript.h"

// The strings carry the class name without its namespace, so two classes of the same name in
// different namespaces would need different strings here. Renaming a class in C++ need not touch
// its string, while changing the string affects the data that uses it. A new panel type needs its
// header above and a line here.
void RegisterPanelTypes() {
  static bool done = false;
  if (done) return;
  // Set before the first registration, so the list is gone through at most once and later calls
  // return at once.
  done = true;
  engine::ComponentFactory::Register<TAMSEL::MODULE::BasePanel>("BasePanel");
  engine::ComponentFactory::Register<TAMSEL::MODULE::ParentControlScript>("ParentControlScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::ClaimCoinScript>("ClaimCoinScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::ShowNotifyScript>("ShowNotifyScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::LoadFromAlbumScript>("LoadFromAlbumScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::DailyBonus::BonusItemScript>("BonusItemScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::DailyBonus::FingerHintScript>("FingerHintScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::FiveStarsRate::FiveStarRateScript>("FiveStarRateScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::DailyBonus::DailyBonusMainScript>("DailyBonusMainScript");
  // The box of the daily bonus until the skeleton runtime places its own.
  engine::ComponentFactory::Register<engine::ui::SkeletonGraphic>("SkeletonGraphic");
  engine::ComponentFactory::Register<TAMSEL::MODULE::GameSettingPanelScript>("GameSettingPanelScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::IconTextButton>("IconTextButton");
  engine::ComponentFactory::Register<TAMSEL::MODULE::ViewScreenPhotoScript>("ViewScreenPhotoScript");
}
