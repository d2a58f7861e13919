#include "panels/PanelTypes.h"

#include "engine/assets/ComponentFactory.h"
#include "panels/BasePanel.h"
#include "panels/FiveStarRate.h"
#include "panels/ParentControl.h"
#include "panels/dailybonus/BonusItemScript.h"

void RegisterPanelTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::ComponentFactory::Register<TAMSEL::MODULE::BasePanel>("BasePanel");
  engine::ComponentFactory::Register<TAMSEL::MODULE::ParentControlScript>("ParentControlScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::DailyBonus::BonusItemScript>("BonusItemScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::DailyBonus::FingerHintScript>("FingerHintScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::FiveStarsRate::FiveStarRateScript>("FiveStarRateScript");
}
