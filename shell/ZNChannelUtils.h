#pragma once
// Facts of the distribution channel, asked from the native channel class.
// Any answer but "Y" (a missing one too) means no.
#include <functional>
#include <string>

#include "engine/core/Application.h"

class ZNChannelUtils {
 public:
  static constexpr const char* kJavaClass = "com.tamsel.jni.ChannelUtils";
  static constexpr const char* kMethod = "android_call_action_return_string";

  static std::string CallAction_RetStr(int actiontype, const std::string& param);
  // Asks with the empty text (the parameter is not sent); true for "Y".
  static bool CallAction_RetBool(int actiontype, const std::string& param);

  static bool IsAllowInfo();
  static bool IsAllowLikeUs();
  static bool IsAllowContactUs();
  static bool IsAllowRateUs();
  static bool IsAllowReadBtn();
  static bool IsAllowForParent();
  static bool IsNotchScreen();
  static int GetNotchWidth();  // 0 when the answer is not an integer
  // Chinese or English: the channel's word, else the device's language.
  static engine::SystemLanguage GetLanguageByChannel();

  // The cross-promotion worker's "more games enabled" flag. The worker lives
  // in a later layer and installs its answer here (SetMoreGameSource); until
  // then the answer is false.
  static bool IsAllowMoreGame();
  static void SetMoreGameSource(std::function<bool()> source);
};
