/*
 * Turns the native channel class's text answers into flags, a notch width and a language. These
 * queries all go through CallAction_RetStr, the flags by way of an exact comparison in
 * CallAction_RetBool. The more-games flag is the exception: it comes from a callback that another
 * layer installs.
 */
#include "shell/ZNChannelUtils.h"

#include "engine/native/Bridge.h"
#include "shell/ZNNativeCalls.h"

namespace {
// The function-local static is built on first use, so a source can be installed even during static
// initialisation.
std::function<bool()>& MoreGameSource() {
  static std::function<bool()> source;
  return source;
}
}  // namespace

std::string ZNChannelUtils::CallAction_RetStr(int actiontype, const std::string& param) {
  return engine::native::Bridge::CallStatic(kJavaClass, kMethod, actiontype, param);
}

bool ZNChannelUtils::CallAction_RetBool(int actiontype, const std::string& /*param*/) {
  return CallAction_RetStr(actiontype, "") == ZNNativeCalls::ACTION_RESULT_YES;
}

bool ZNChannelUtils::IsAllowInfo() { return CallAction_RetBool(1101, ""); }
bool ZNChannelUtils::IsAllowLikeUs() { return CallAction_RetBool(1102, ""); }
bool ZNChannelUtils::IsAllowContactUs() { return CallAction_RetBool(1103, ""); }
bool ZNChannelUtils::IsAllowRateUs() { return CallAction_RetBool(1104, ""); }
bool ZNChannelUtils::IsAllowReadBtn() { return CallAction_RetBool(1106, ""); }
bool ZNChannelUtils::IsAllowForParent() { return CallAction_RetBool(1108, ""); }
bool ZNChannelUtils::IsNotchScreen() { return CallAction_RetBool(1501, ""); }

int ZNChannelUtils::GetNotchWidth() {
  int width = 0;
  // The parse result decides, so a width left over from a failed parse is not returned.
  return ZNNativeCalls::TryParseNativeInt(CallAction_RetStr(1502, ""), width) ? width : 0;
}

engine::SystemLanguage ZNChannelUtils::GetLanguageByChannel() {
  using engine::SystemLanguage;
  // Only these exact lower-case words count. Otherwise the three Chinese settings of the device
  // give Chinese, and any other language, French for example, gives English.
  std::string answer = CallAction_RetStr(1402, "");
  if (answer == "chinese") return SystemLanguage::Chinese;
  if (answer == "english") return SystemLanguage::English;
  switch (engine::Application::systemLanguage()) {
    case SystemLanguage::Chinese:
    case SystemLanguage::ChineseSimplified:
    case SystemLanguage::ChineseTraditional:
      return SystemLanguage::Chinese;
    default:
      return SystemLanguage::English;
  }
}

bool ZNChannelUtils::IsAllowMoreGame() {
  auto& source = MoreGameSource();
  // Calling an empty std::function would throw, so it is tested first. Installing an empty one
  // brings back the false answer.
  return source ? source() : false;
}

void ZNChannelUtils::SetMoreGameSource(std::function<bool()> source) { MoreGameSource() = std::move(source); }
