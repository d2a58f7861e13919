// The native calls and operations of ZNUtils for scripts.
#include "shell/lua/ShellBindingParts.h"

namespace shell_parts {

// Gives scripts one class, ZNUtils, with the native layer's constants, calls and enums. A method
// whose C++ signature suits Lua is bound by its pointer; a lambda stands in where the call needs
// adapting: an argument that may be left out, a one-character value passed as text, a result
// returned through a reference, or two overloads under one name. The quoted names are what scripts
// use, so renaming a C++ member leaves scripts working as long as its string stays the same, while
// changing a string breaks the scripts that use it.
void BindNativeCalls() {
  // The builder is kept in a variable because the long chain below hangs off it: each call adds
  // one member and returns something to chain on. The list has to stay repeatable, since the
  // shell's bindings are registered again after engine::lua::ResetBindings(); do not put one-time
  // work between the entries.
  auto b = lua::Bind<ZNUtils>("ZNUtils");
  // StaticField takes the member's address, while the StaticProperty entries have only a getter,
  // which reads the member through a lambda. The character constants go out through CharText, so a
  // script holds them as text and can pass ADSIZE_BANNER straight back to ShowAds or
  // GetAdsRealSize, where OneChar turns the text into a character again. TryParseNativeInt wraps
  // its int reference in Out<int>, so the script gets the parsed number beside the function's own
  // result. SendEMail and ShowMessageBox are entered twice: the number of texts passed, four or
  // one and two or one, tells the forms apart.
  b.StaticField("kJavaClass", &ZNUtils::kJavaClass)
      .StaticField("kMethodVoid", &ZNUtils::kMethodVoid)
      .StaticField("kMethodRetstring", &ZNUtils::kMethodRetstring)
      .StaticField("kMethodVoidCallback", &ZNUtils::kMethodVoidCallback)
      .StaticField("ACTION_RESULT_YES", &ZNUtils::ACTION_RESULT_YES)
      .StaticField("ACTION_RESULT_NO", &ZNUtils::ACTION_RESULT_NO)
      .StaticField("ACTION_RESULT_OK", &ZNUtils::ACTION_RESULT_OK)
      // The answer caches are read-only for scripts: writing them would skip the native part.
      .StaticProperty("s_deviceType", [] { return ZNUtils::s_deviceType; })
      .StaticProperty("s_storeName", [] { return ZNUtils::s_storeName; })
      .StaticProperty("sChannelName", [] { return ZNUtils::sChannelName; })
      .StaticProperty("ADSIZE_BANNER", [] { return CharText(ZNUtils::ADSIZE_BANNER); })
      .StaticProperty("ADSIZE_IAB_MRECT", [] { return CharText(ZNUtils::ADSIZE_IAB_MRECT); })
      .StaticProperty("ADSIZE_IAB_BANNER", [] { return CharText(ZNUtils::ADSIZE_IAB_BANNER); })
      .StaticProperty("ADSIZE_IAB_LEADERBOARD", [] { return CharText(ZNUtils::ADSIZE_IAB_LEADERBOARD); })
      .StaticProperty("ADSIZE_BANNER_AUTO", [] { return CharText(ZNUtils::ADSIZE_BANNER_AUTO); })
      .StaticField("ADPOS_X_LEFT", &ZNUtils::ADPOS_X_LEFT)
      .StaticField("ADPOS_X_CENTER", &ZNUtils::ADPOS_X_CENTER)
      .StaticField("ADPOS_Y_TOP", &ZNUtils::ADPOS_Y_TOP)
      .StaticField("ADPOS_Y_BOTTOM", &ZNUtils::ADPOS_Y_BOTTOM)
      .StaticField("MOREGAME_BUTTON_POS_X_RIGHT", &ZNUtils::MOREGAME_BUTTON_POS_X_RIGHT)
      .StaticField("MOREGAME_BUTTON_POS_Y_BOTTOM", &ZNUtils::MOREGAME_BUTTON_POS_Y_BOTTOM)
      .StaticProperty("MOREGAME_TEXT_HIDE", [] { return CharText(ZNUtils::MOREGAME_TEXT_HIDE); })
      .StaticProperty("MOREGAME_TEXT_COLOR_WHITE", [] { return CharText(ZNUtils::MOREGAME_TEXT_COLOR_WHITE); })
      .StaticProperty("MOREGAME_TEXT_COLOR_BLACK", [] { return CharText(ZNUtils::MOREGAME_TEXT_COLOR_BLACK); })

      // The three calls and the handshake.
      .StaticMethod("CallAction_Void", &ZNUtils::CallAction_Void)
      .StaticMethod("CallAction_Retstr", &ZNUtils::CallAction_Retstr)
      .StaticMethod("CallAction_Void_Callback", &ZNUtils::CallAction_Void_Callback)
      .StaticMethod("SetTamselNativeAndroidVersion", &ZNUtils::SetTamselNativeAndroidVersion)
      .StaticMethod("IsUseNewAndroidAdRule", &ZNUtils::IsUseNewAndroidAdRule)
      .StaticMethod("TryParseNativeInt",
                    [](const std::string& text, Out<int>& value) { return ZNUtils::TryParseNativeInt(text, value.value); })

      // App and device facts.
      .StaticMethod("GetThisAppVerName", &ZNUtils::GetThisAppVerName)
      .StaticMethod("GetAppBundleID", &ZNUtils::GetAppBundleID)
      .StaticMethod("GetChannelName", &ZNUtils::GetChannelName)
      .StaticMethod("GetDeviceType", &ZNUtils::GetDeviceType)
      .StaticMethod("GetPlatformStoreName", &ZNUtils::GetPlatformStoreName)
      .StaticMethod("GetDeviceUID", &ZNUtils::GetDeviceUID)
      .StaticMethod("GetDeviceOSFullname", &ZNUtils::GetDeviceOSFullname)
      .StaticMethod("GetVantorBIStyleDeviceType", &ZNUtils::GetVantorBIStyleDeviceType)
      .StaticMethod("IsNetworkAvailable", &ZNUtils::IsNetworkAvailable)
      .StaticMethod("IsWifiNetworkAvailable", &ZNUtils::IsWifiNetworkAvailable)
      .StaticMethod("GetLocaleCountryCode", &ZNUtils::GetLocaleCountryCode)
      .StaticMethod("GetTemporaryFolderPath", &ZNUtils::GetTemporaryFolderPath)
      .StaticMethod("CheckPermission", &ZNUtils::CheckPermission)
      .StaticMethod("GetGDPRAdsConsent", &ZNUtils::GetGDPRAdsConsent)
      .StaticMethod("IsMoreGameEnabled", &ZNUtils::IsMoreGameEnabled)
      .StaticMethod("IsInterstitialReady", &ZNUtils::IsInterstitialReady)
      .StaticMethod("IsAdsVisible", &ZNUtils::IsAdsVisible)
      .StaticMethod("IsAdsReallyVisible", &ZNUtils::IsAdsReallyVisible)
      .StaticMethod("GetAdsRealSize",
                    [](std::string_view adSize) { return ZNUtils::GetAdsRealSize(OneChar(adSize, "adSize")); })
      .StaticMethod("IsOfferwallReady", &ZNUtils::IsOfferwallReady)
      .StaticMethod("IsIPhone", &ZNUtils::IsIPhone)
      .StaticMethod("IsIPad", &ZNUtils::IsIPad)
      .StaticMethod("IsIPhone5", &ZNUtils::IsIPhone5)
      .StaticMethod("IsIosLowPerformanceDevice", &ZNUtils::IsIosLowPerformanceDevice)
      .StaticMethod("IsIosLowPerformanceDeviceIPad2", &ZNUtils::IsIosLowPerformanceDeviceIPad2)
      .StaticMethod("IsIosLowPerformanceDeviceIPad2Mini1", &ZNUtils::IsIosLowPerformanceDeviceIPad2Mini1)
      .StaticMethod("IsIosRetina", &ZNUtils::IsIosRetina)
      .StaticMethod("HasIDFA", &ZNUtils::HasIDFA)
      .StaticMethod("IsAuditPackage", &ZNUtils::IsAuditPackage)
      .StaticMethod("IsInReviewStatus", &ZNUtils::IsInReviewStatus)
      .StaticMethod("getIOSDisplayScaleTimes", &ZNUtils::getIOSDisplayScaleTimes)
      .StaticMethod("GetDeviceOSVersion", &ZNUtils::GetDeviceOSVersion)
      .StaticMethod("IsFirstRunAfterInstall", &ZNUtils::IsFirstRunAfterInstall)

      // Links, mail, sharing, dialogs.
      .StaticMethod("OpenURL",
                    [](const std::string& url, std::optional<bool> openInApp) {
                      // A script may leave the second argument out: OpenURL(url) arrives with an
                      // empty optional and goes on as OpenURL(url, false), while OpenURL(url,
                      // true) keeps its value. The default is spelled out here because a bound
                      // function pointer carries no C++ default arguments.
                      ZNUtils::OpenURL(url, openInApp.value_or(false));
                    })
      .StaticMethod("SendEMail",
                    [](const std::string& to, const std::string& subject, const std::string& content,
                       const std::string& attachment) { ZNUtils::SendEMail(to, subject, content, attachment); })
      .StaticMethod("SendEMail", [](const std::string& allInOne) { ZNUtils::SendEMail(allInOne); })
      .StaticMethod("CorvidaUploadPhoto", &ZNUtils::CorvidaUploadPhoto)
      .StaticMethod("SharePhoto", &ZNUtils::SharePhoto)
      .StaticMethod("RichSharePhoto", &ZNUtils::RichSharePhoto)
      .StaticMethod("ShowMessageBox", [](const std::string& titleAndMessage) { ZNUtils::ShowMessageBox(titleAndMessage); })
      .StaticMethod("ShowMessageBox",
                    [](const std::string& title, const std::string& message) { ZNUtils::ShowMessageBox(title, message); })
      .StaticMethod("ShowMessageBoxYesNo",
                    [](const std::string& titleAndMessage, int tag, Callback cb) {
                      // The three-argument form: one text holding both title and message, then the
                      // tag and the callback. The text is passed on whole and is not split here.
                      // The callback is taken by value and moved on, so cb must not be used after
                      // this line.
                      ZNUtils::ShowMessageBoxYesNo(titleAndMessage, tag, std::move(cb));
                    })
      .StaticMethod("ShowMessageBoxYesNo",
                    [](const std::string& title, const std::string& message, int tag, Callback cb) {
                      // The four-argument form under the same Lua name, with title and message
                      // apart. The second argument settles which form a script means: a number is
                      // the tag of the shorter form, a text is the message of this one. Keep the
                      // two signatures distinct in this way when changing either.
                      ZNUtils::ShowMessageBoxYesNo(title, message, tag, std::move(cb));
                    })
      .StaticMethod("ShowAwardDialog", &ZNUtils::ShowAwardDialog)
      .StaticMethod("ShowForParentDialog", &ZNUtils::ShowForParentDialog)
      .StaticMethod("ShowARCamera", &ZNUtils::ShowARCamera)
      .StaticMethod("PlayUIImpactFeedback", &ZNUtils::PlayUIImpactFeedback)
      .StaticMethod("RequestCameraPermission", &ZNUtils::RequestCameraPermission)

      // Rating.
      .StaticMethod("CheckRatingOnStartup", &ZNUtils::CheckRatingOnStartup)
      .StaticMethod("PromptForRating", &ZNUtils::PromptForRating)
      .StaticMethod("FirstTimeRating", &ZNUtils::FirstTimeRating)
      .StaticMethod("CallRating", &ZNUtils::CallRating)
      .StaticMethod("SetRateClickCallbackEnabled", &ZNUtils::SetRateClickCallbackEnabled)
      .StaticMethod("RateDoRating", &ZNUtils::RateDoRating)

      // Banners, interstitials, feed list, offer wall, consent.
      .StaticMethod("ShowAds",
                    [](const std::string& adsId, std::string_view adSize, int x, int y) {
                      // The size is a single character in C++ but a text in Lua, so OneChar
                      // converts it and is given the argument's name along with the value. The
                      // conversion happens before ZNUtils is called, so the string_view, which
                      // only borrows the script's text, does not have to outlive this call. The x
                      // and y values go through unchanged.
                      ZNUtils::ShowAds(adsId, OneChar(adSize, "adSize"), x, y);
                    })
      .StaticMethod("HideAds", &ZNUtils::HideAds)
      .StaticMethod("PrepareAdsFullScreen", &ZNUtils::PrepareAdsFullScreen)
      .StaticMethod("ShowAdsFullScreen", &ZNUtils::ShowAdsFullScreen)
      .StaticMethod("ShowChartboost", &ZNUtils::ShowChartboost)
      .StaticMethod("ShowChartboostOnPlayButton", &ZNUtils::ShowChartboostOnPlayButton)
      .StaticMethod("ChartboostParentControlPass", &ZNUtils::ChartboostParentControlPass)
      .StaticMethod("SetUseReplacementInterstitial", &ZNUtils::SetUseReplacementInterstitial)
      .StaticMethod("ShowFeedList", &ZNUtils::ShowFeedList)
      .StaticMethod("HideFeedList", &ZNUtils::HideFeedList)
      .StaticMethod("ShowOfferwall", &ZNUtils::ShowOfferwall)
      .StaticMethod("CheckOfferwallRewardOnStartup", &ZNUtils::CheckOfferwallRewardOnStartup)
      .StaticMethod("setGDPRAdsConsent", &ZNUtils::setGDPRAdsConsent)

      // More games.
      .StaticMethod("ShowMoreGameButton",
                    [](int x, int y, int w, int h, const std::string& thisAppId, const std::string& defUrl,
                       std::string_view textColor, bool clickCallback) {
                      // Position and size come first as four ints, then the two texts, and the
                      // color is seventh. Only the color needs converting: a script passes a text
                      // such as MOREGAME_TEXT_COLOR_WHITE, which CharText made from a character,
                      // and OneChar undoes that. The order here must match the C++ function,
                      // because swapping two of the ints or the two texts would still compile.
                      ZNUtils::ShowMoreGameButton(x, y, w, h, thisAppId, defUrl, OneChar(textColor, "textColor"),
                                                  clickCallback);
                    })
      .StaticMethod("HideMoreGameButton", &ZNUtils::HideMoreGameButton)
      .StaticMethod("UpdateMoreGameData", &ZNUtils::UpdateMoreGameData)
      .StaticMethod("ShowMoreGameDialog", &ZNUtils::ShowMoreGameDialog)
      .StaticMethod("RequestMoreGameData", &ZNUtils::RequestMoreGameData)
      .StaticMethod("SetMoreGameDialogClickCallbackEnabled", &ZNUtils::SetMoreGameDialogClickCallbackEnabled)
      .StaticMethod("MoreGameDialogClickContinue", &ZNUtils::MoreGameDialogClickContinue)
      .StaticMethod("ReportMoreGameShow", &ZNUtils::ReportMoreGameShow)
      .StaticMethod("ReportMoreGameClick", &ZNUtils::ReportMoreGameClick)
      .StaticMethod("ShowMoreGame", &ZNUtils::ShowMoreGame)
      .StaticMethod("HideMoreGame", &ZNUtils::HideMoreGame)
      .StaticMethod("ShowPromoteInter", &ZNUtils::ShowPromoteInter)
      .StaticMethod("InitPromote", &ZNUtils::InitPromote)

      // Analytics, game services, sign-in, notifications.
      .StaticMethod("UmengEvent",
                    [](const std::string& eventId, std::optional<std::vector<std::string>> values) {
                      // The values are optional for scripts: UmengEvent("id") sends an empty list,
                      // and a list of two texts arrives as a vector of two. ZNUtils therefore gets
                      // a vector in both cases and cannot tell a missing list from an empty one.
                      ZNUtils::UmengEvent(eventId, values.value_or(std::vector<std::string>{}));
                    })
      .StaticMethod("setMaxUserID", &ZNUtils::setMaxUserID)
      .StaticMethod("GameCenterLogin", &ZNUtils::GameCenterLogin)
      .StaticMethod("GameCenterShowLeaderBoard", &ZNUtils::GameCenterShowLeaderBoard)
      .StaticMethod("GameCenterShowAchievement", &ZNUtils::GameCenterShowAchievement)
      .StaticMethod("GameCenterSubmitScore", &ZNUtils::GameCenterSubmitScore)
      .StaticMethod("GameCenterSubmitAchievement", &ZNUtils::GameCenterSubmitAchievement)
      .StaticMethod("ShowHuaweiSignInButton", &ZNUtils::ShowHuaweiSignInButton)
      .StaticMethod("HideHuaweiSignInButton", &ZNUtils::HideHuaweiSignInButton)
      .StaticMethod("RegisterNotification", &ZNUtils::RegisterNotification)
      .StaticMethod("ClearAllLocalNotifications", &ZNUtils::ClearAllLocalNotifications)
      .StaticMethod("AddLocalNotification", &ZNUtils::AddLocalNotification)
      .StaticMethod("AddCommonLocalNotifications", &ZNUtils::AddCommonLocalNotifications);

  // The enums are registered apart from the class, under dotted names that match their nesting in
  // C++. Bound functions that take or return one of these types rely on the registration for the
  // script side. A new enumerator needs its own Value line here, or scripts have no name for it.
  lua::Enum<ZNUtils::ChartboostLocation>("ZNUtils.ChartboostLocation")
      .Value("Default", ZNUtils::ChartboostLocation::Default)
      .Value("Startup", ZNUtils::ChartboostLocation::Startup)
      .Value("HomeScreen", ZNUtils::ChartboostLocation::HomeScreen)
      .Value("LevelComplete", ZNUtils::ChartboostLocation::LevelComplete);
  // The names are typed out by hand and nothing checks them against the C++ enum, so a renamed
  // enumerator needs both halves of its line looked at: the string for scripts and the constant
  // for C++.
  lua::Enum<ZNUtils::GDPRConsentStatus>("ZNUtils.GDPRConsentStatus")
      .Value("SDK_NOT_INITIALIZED", ZNUtils::GDPRConsentStatus::SDK_NOT_INITIALIZED)
      .Value("HAS_USER_CONSENT", ZNUtils::GDPRConsentStatus::HAS_USER_CONSENT)
      .Value("NO_USER_CONSENT", ZNUtils::GDPRConsentStatus::NO_USER_CONSENT);
  // Uninitialized is a value of its own, so a script that handles this status has three cases to
  // tell apart and should not read "not InReview" as NotInReview.
  lua::Enum<ZNUtils::ReviewStatus>("ZNUtils.ReviewStatus")
      .Value("Uninitialized", ZNUtils::ReviewStatus::Uninitialized)
      .Value("NotInReview", ZNUtils::ReviewStatus::NotInReview)
      .Value("InReview", ZNUtils::ReviewStatus::InReview);
}

}  // namespace shell_parts
