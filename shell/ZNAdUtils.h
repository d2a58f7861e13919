#pragma once
// The native ad class: interstitials of the outside ad network and ad switches.
#include <string>

class ZNAdUtils {
 public:
  static constexpr const char* kJavaClass = "com.tamsel.jni.AdUtils";
  static constexpr const char* kMethod = "android_call_action_void";

  enum class ChartboostLevel {
    LEVEL_START_UP = 0,
    LEVEL_CLICK_PLAY_BUTTON = 1,
    LEVEL_RESUME = 2,
    LEVEL_PICTURE = 3,
    LEVEL_LOADING_IN_GAME = 4,
    LEVEL_LOADING_OUT_GAME = 5,
  };

  // Kept for scripts; the Android build has no in-game iOS ads.
  static inline bool IOSInGameEnabled = false;

  static void CallAction_Void(int actiontype, const std::string& param);
  static void ShowChartboost(ChartboostLevel location);
  static void SetAdSwitch(const std::string& switchTag);
};
