/*
 * Passes ad requests to the native ad class as an action number and one text, without using an
 * answer.
 */
#include "shell/ZNAdUtils.h"

#include "engine/native/Bridge.h"

void ZNAdUtils::CallAction_Void(int actiontype, const std::string& param) {
  engine::native::Bridge::CallStatic(kJavaClass, kMethod, actiontype, param);
}

void ZNAdUtils::ShowChartboost(ChartboostLevel location) {
  // The level travels as decimal text: LEVEL_RESUME is sent as "2".
  CallAction_Void(2000, std::to_string(static_cast<int>(location)));
}

void ZNAdUtils::SetAdSwitch(const std::string& switchTag) { CallAction_Void(2100, switchTag); }
