/*
 * Pins down the exchange between the shell's static helper classes and the Java side: the class,
 * method, action code and parameter string that an operation sends, and the way an answer string
 * becomes a bool, number, enum, path or size. Bridge plays the Java side, so a test stores answers
 * in it, runs an operation and then inspects the recorded calls. The two largest tests and some
 * smaller ones walk tables of cases. Bridge, Prefs and the ZNUtils caches are shared static state,
 * so a loop has to reset what it depends on before each row runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Prefs.h"
#include "engine/native/Bridge.h"
#include "engine/testing/WorldTest.h"
#include "shell/ZNAdUtils.h"
#include "shell/ZNChannelUtils.h"
#include "shell/ZNUtils.h"

using engine::SystemLanguage;
using engine::native::Bridge;

namespace {

// Class and method names go together: kLib is used with kVoid, kVoidCb and kRet, kChannel with
// kChannelRet, and kAd with kAdVoid. The spelling differs between the groups ("callaction" against
// "call_action"), so a name can't be swapped across them.
constexpr const char* kLib = "zn.utils.KPLibraryAndroidOrvane";
constexpr const char* kChannel = "com.tamsel.jni.ChannelUtils";
constexpr const char* kAd = "com.tamsel.jni.AdUtils";
constexpr const char* kVoid = "android_callaction_void";
constexpr const char* kVoidCb = "android_callaction_void_callback";
constexpr const char* kRet = "android_callaction_retstring";
constexpr const char* kChannelRet = "android_call_action_return_string";
constexpr const char* kAdVoid = "android_call_action_void";

using Asked = std::vector<std::pair<int, std::string>>;  // (action, param) in call order

// Copies the recorded calls without clearing them, so a comparison covers everything since the
// last reset. The Java class and method are dropped here, and a test that cares about them has to
// check them separately.
Asked AskedSoFar() {
  Asked out;
  for (const auto& c : Bridge::Calls()) out.emplace_back(c.action, c.param);
  return out;
}

// Turns a bool into text so that yes/no questions can share the string-valued expected column with
// the other rows.
std::string B(bool b) { return b ? "true" : "false"; }

// Adds nothing to the base fixture. Tests that expect an empty call list without clearing it first
// depend on Bridge holding no calls when their body starts.
class NativeCalls : public engine::testing::WorldTest {};

// --- Operations that send something and answer nothing ---

TEST_F(NativeCalls, EachOperationSendsItsClassMethodCodeAndParameter) {
  // Placeholder handler for operations that require one. Rows capture it by reference, so it has
  // to outlive the loop that runs them; here both live in the same test body.
  auto noReply = [](int, const std::string&) {};
  // One row holds an operation and the exact call it must produce. The text is compared as a
  // whole, so a changed separator, order or number format fails the row.
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string javaClass, method;
    int action;
    std::string param;
    // Left empty for calls that carry no callback tag. That differs from -1, which ShowMessageBox
    // sends: it goes through the callback method although it takes no handler.
    std::optional<int> tag = std::nullopt;
  };
  // The rows fix the text format of each action. URLs lose surrounding spaces and tabs, and "|||1"
  // is appended only for in-app opening. Bools travel as 1 or 0, and floats with two decimals, so
  // 3.456 becomes "3.46". Argument order may change: SharePhoto("p.png", "desc", "id7") sends
  // "id7|p.png|desc", while RichSharePhoto leaves the first field empty and sends neither its URL
  // nor its tag. Empty values keep their place, as in "ev,a,,b".
  const std::vector<Case> cases = {
      {"OpenURL in app", [] { ZNUtils::OpenURL("  http://a.b/c \t", true); }, kLib, kVoid, 1, "http://a.b/c|||1"},
      {"OpenURL outside", [] { ZNUtils::OpenURL(" http://a.b/c "); }, kLib, kVoid, 1, "http://a.b/c"},
      {"SendEMail parts", [] { ZNUtils::SendEMail("to@x", "subj", "body", "att.png"); }, kLib, kVoid, 2,
       "to@x|subj|body|att.png"},
      {"SendEMail all in one", [] { ZNUtils::SendEMail("a|b|c|d"); }, kLib, kVoid, 2, "a|b|c|d"},
      {"CorvidaUploadPhoto", [] { ZNUtils::CorvidaUploadPhoto("p.png", "desc", "id7"); }, kLib, kVoid, 8,
       "id7|p.png|desc"},
      {"SharePhoto", [] { ZNUtils::SharePhoto("p.png", "desc", "id7"); }, kLib, kVoid, 8, "id7|p.png|desc"},
      {"RichSharePhoto", [] { ZNUtils::RichSharePhoto("p.png", "desc", "http://u", "#tag"); }, kLib, kVoid, 8,
       "|p.png|desc"},
      {"ShowMessageBox one text", [] { ZNUtils::ShowMessageBox("t|m"); }, kLib, kVoidCb, 7, "t|m", -1},
      {"ShowMessageBox two texts", [] { ZNUtils::ShowMessageBox("t", "m"); }, kLib, kVoidCb, 7, "t|m", -1},
      {"ShowMessageBoxYesNo one text", [&] { ZNUtils::ShowMessageBoxYesNo("t|m", 5, noReply); }, kLib, kVoidCb, 3,
       "t|m", 5},
      {"ShowMessageBoxYesNo two texts", [&] { ZNUtils::ShowMessageBoxYesNo("t", "m", 6, noReply); }, kLib, kVoidCb,
       3, "t|m", 6},
      {"ShowAwardDialog", [] { ZNUtils::ShowAwardDialog("app", "http://u"); }, kLib, kVoid, 29, "app|http://u"},
      {"ShowForParentDialog", [] { ZNUtils::ShowForParentDialog("app", "http://u"); }, kLib, kVoid, 63,
       "app|http://u"},
      {"ShowARCamera",
       [&] { ZNUtils::ShowARCamera(9, "top.png", true, false, false, true, noReply, "frame.png", "more"); }, kLib,
       kVoidCb, 30, "top.png|1|0|0|1|frame.png|more", 9},
      {"PlayUIImpactFeedback", [] { ZNUtils::PlayUIImpactFeedback(2); }, kLib, kVoid, 133, "2"},
      {"RequestCameraPermission", [] { ZNUtils::RequestCameraPermission(); }, kLib, kVoid, 6001,
       "android.permission.CAMERA"},
      {"CheckRatingOnStartup", [] { ZNUtils::CheckRatingOnStartup("T", "M", "U", true); }, kLib, kVoid, 22,
       "T,M,U,1"},
      {"PromptForRating", [] { ZNUtils::PromptForRating("T", "M", "U", false); }, kLib, kVoid, 23, "T,M,U,0"},
      {"FirstTimeRating", [] { ZNUtils::FirstTimeRating("T", "M", "U"); }, kLib, kVoid, 22, "T,M,U,0"},
      {"CallRating prompt", [] { ZNUtils::CallRating(true, "T", "M", "U", true); }, kLib, kVoid, 23, "T,M,U,1"},
      {"CallRating startup", [] { ZNUtils::CallRating(false, "T", "M", "U", true); }, kLib, kVoid, 22, "T,M,U,1"},
      {"SetRateClickCallbackEnabled", [] { ZNUtils::SetRateClickCallbackEnabled(true); }, kLib, kVoid, 86, "1"},
      {"RateDoRating", [] { ZNUtils::RateDoRating("market://x"); }, kLib, kVoid, 88, ",,market://x"},
      {"ShowAds",
       [] { ZNUtils::ShowAds("ad-1", ZNUtils::ADSIZE_IAB_MRECT, ZNUtils::ADPOS_X_CENTER, ZNUtils::ADPOS_Y_BOTTOM); },
       kLib, kVoid, 12, "2,-2,-2,0,0,ad-1,0,0"},
      {"HideAds", [] { ZNUtils::HideAds(); }, kLib, kVoid, 13, ""},
      {"PrepareAdsFullScreen", [] { ZNUtils::PrepareAdsFullScreen("inter-1"); }, kLib, kVoid, 41, "inter-1"},
      {"ShowAdsFullScreen", [] { ZNUtils::ShowAdsFullScreen(); }, kLib, kVoid, 42, ""},
      {"ShowChartboost", [] { ZNUtils::ShowChartboost(ZNUtils::ChartboostLocation::HomeScreen); }, kLib, kVoid, 31,
       "2"},
      {"ChartboostParentControlPass", [] { ZNUtils::ChartboostParentControlPass(false); }, kLib, kVoid, 82, "0"},
      {"SetUseReplacementInterstitial", [] { ZNUtils::SetUseReplacementInterstitial(true); }, kLib, kVoid, 143, "1"},
      {"ShowFeedList", [] { ZNUtils::ShowFeedList(1.f, 2.5f, 3.456f, 0.f); }, kLib, kVoid, 139,
       "1.00|||2.50|||3.46|||0.00"},
      {"HideFeedList", [] { ZNUtils::HideFeedList(); }, kLib, kVoid, 140, ""},
      {"ShowOfferwall", [] { ZNUtils::ShowOfferwall(); }, kLib, kVoid, 92, ""},
      {"CheckOfferwallRewardOnStartup", [] { ZNUtils::CheckOfferwallRewardOnStartup(); }, kLib, kVoid, 96, ""},
      {"setGDPRAdsConsent", [] { ZNUtils::setGDPRAdsConsent(true); }, kLib, kVoid, 132, "1"},
      {"ZNAdUtils.ShowChartboost",
       [] { ZNAdUtils::ShowChartboost(ZNAdUtils::ChartboostLevel::LEVEL_LOADING_OUT_GAME); }, kAd, kAdVoid, 2000,
       "5"},
      {"ZNAdUtils.SetAdSwitch", [] { ZNAdUtils::SetAdSwitch("home"); }, kAd, kAdVoid, 2100, "home"},
      {"ShowMoreGameButton",
       [] {
         // The colour moves ahead of the two texts in the parameter: the position constant gives
         // -1, then come 20, 30 and 40, the colour as 2, the texts, and the final true as 1.
         ZNUtils::ShowMoreGameButton(ZNUtils::MOREGAME_BUTTON_POS_X_RIGHT, 20, 30, 40, "app", "http://u",
                                     ZNUtils::MOREGAME_TEXT_COLOR_BLACK, true);
       },
       kLib, kVoid, 19, "-1,20,30,40,2,app,http://u,1"},
      {"HideMoreGameButton", [] { ZNUtils::HideMoreGameButton(); }, kLib, kVoid, 20, ""},
      {"UpdateMoreGameData", [] { ZNUtils::UpdateMoreGameData("app"); }, kLib, kVoid, 21, ",0,app"},
      {"ShowMoreGameDialog", [] { ZNUtils::ShowMoreGameDialog("app", "http://u"); }, kLib, kVoid, 25,
       "app,http://u"},
      {"RequestMoreGameData", [] { ZNUtils::RequestMoreGameData(); }, kLib, kVoid, 144, ""},
      {"SetMoreGameDialogClickCallbackEnabled", [] { ZNUtils::SetMoreGameDialogClickCallbackEnabled(false); }, kLib,
       kVoid, 83, "0"},
      {"MoreGameDialogClickContinue", [] { ZNUtils::MoreGameDialogClickContinue(); }, kLib, kVoid, 85, ""},
      {"ReportMoreGameShow", [] { ZNUtils::ReportMoreGameShow("s=1"); }, kLib, kVoid, 145, "s=1"},
      {"ReportMoreGameClick", [] { ZNUtils::ReportMoreGameClick("c=1"); }, kLib, kVoid, 146, "c=1"},
      {"UmengEvent with values", [] { ZNUtils::UmengEvent("ev", {"a", "", "b"}); }, kLib, kVoid, 43, "ev,a,,b"},
      {"UmengEvent alone", [] { ZNUtils::UmengEvent("ev"); }, kLib, kVoid, 43, "ev"},
      {"setMaxUserID", [] { ZNUtils::setMaxUserID("u-1"); }, kLib, kVoid, 7031, "u-1"},
      {"GameCenterLogin", [] { ZNUtils::GameCenterLogin(); }, kLib, kVoid, 58, ""},
      {"GameCenterShowLeaderBoard", [] { ZNUtils::GameCenterShowLeaderBoard(); }, kLib, kVoid, 59, ""},
      {"GameCenterShowAchievement", [] { ZNUtils::GameCenterShowAchievement(); }, kLib, kVoid, 60, ""},
      {"GameCenterSubmitScore", [] { ZNUtils::GameCenterSubmitScore(1234, "best"); }, kLib, kVoid, 61, "1234,best"},
      {"GameCenterSubmitAchievement", [] { ZNUtils::GameCenterSubmitAchievement(50.5f, "ach"); }, kLib, kVoid, 62,
       "50.50,ach"},
      {"ShowHuaweiSignInButton", [] { ZNUtils::ShowHuaweiSignInButton(); }, kLib, kVoid, 115, ""},
      {"HideHuaweiSignInButton", [] { ZNUtils::HideHuaweiSignInButton(); }, kLib, kVoid, 116, ""},
      {"RegisterNotification", [] { ZNUtils::RegisterNotification(); }, kLib, kVoid, 123, ""},
      {"ClearAllLocalNotifications", [] { ZNUtils::ClearAllLocalNotifications(); }, kLib, kVoid, 49, ""},
  };
  // Every row runs in the same test, so anything an operation leaves in ZNUtils is still there for
  // the rows after it.
  for (const auto& c : cases) {
    // Adds the row's name to any failure message, since all rows fail on the same source lines.
    SCOPED_TRACE(c.name);
    // Drops the previous row's call, so that the size check counts this row alone and index 0 is
    // its call.
    Bridge::ClearCalls();
    c.run();
    // Has to be an ASSERT because the next line indexes the list. A failure here ends the whole
    // test, so the remaining rows are not run.
    ASSERT_EQ(Bridge::Calls().size(), 1u);
    const auto& call = Bridge::Calls()[0];
    EXPECT_EQ(call.javaClass, c.javaClass);
    EXPECT_EQ(call.method, c.method);
    EXPECT_EQ(call.action, c.action);
    EXPECT_EQ(call.param, c.param);
    EXPECT_EQ(call.callbackTag, c.tag);
  }
}

// These can be called from game code but must reach no Java method, even when they take arguments.
// One check at the end is enough, because a call from any of them would leave an entry in the
// list.
TEST_F(NativeCalls, OperationsWithoutANativeSideSendNothing) {
  ZNUtils::ShowMoreGame();
  ZNUtils::HideMoreGame();
  ZNUtils::ShowPromoteInter();
  ZNUtils::AddLocalNotification("come back", 3600);
  ZNUtils::AddCommonLocalNotifications();
  // Does nothing only while no promote starter is installed; with one set, this call runs it.
  ZNUtils::InitPromote();
  // Sends nothing, but it can still change the stored "isFirstPlay" value.
  ZNUtils::ShowChartboostOnPlayButton();
  EXPECT_TRUE(Bridge::Calls().empty());
}

// --- Operations that ask and read the answer ---

TEST_F(NativeCalls, EachQuestionAsksItsCodeAndReadsTheAnswer) {
  // A row stores the answers, runs the question and compares both the converted result and the
  // full ordered list of what was asked. An extra, missing or reordered question therefore fails
  // even when the result is right.
  struct Case {
    const char* name;
    std::string javaClass;
    // A list, because one operation may ask more than once: GetDeviceUID asks 105 first and goes
    // on to 112 only when 105 comes back empty. An empty list stands for a Java side that returns
    // no text.
    std::vector<std::pair<int, std::string>> answers;
    std::function<std::string()> run;
    std::string expected;
    Asked asked;
    // Set only by the language rows; for other rows the system language stays whatever it was.
    std::optional<SystemLanguage> systemLanguage = std::nullopt;
  };
  // The answer is two digits. A leading 0 gives status 0 whatever follows, "10" gives 2 and "11"
  // gives 1. An empty answer also gives 1, so silence counts the same as "11".
  auto gdpr = [] { return std::to_string(static_cast<int>(ZNUtils::GetGDPRAdsConsent())); };
  // Only the exact lower-case words "chinese" and "english" decide the result. Anything else,
  // including "Chinese" and an empty answer, falls back to the system language: Chinese,
  // simplified and traditional all give Chinese, while English and Unknown give English.
  auto lang = [] { return std::to_string(static_cast<int>(ZNChannelUtils::GetLanguageByChannel())); };
  // Expected values are derived from the enum, so the rows hold even if its numbering changes.
  const std::string chinese = std::to_string(static_cast<int>(SystemLanguage::Chinese));
  const std::string english = std::to_string(static_cast<int>(SystemLanguage::English));
  // The banner size is asked for as "1", and the answer "(320,50)" is parsed into x and y. The
  // casts drop the decimals that to_string would otherwise print for floating-point values.
  auto adSize = [] {
    auto v = ZNUtils::GetAdsRealSize(ZNUtils::ADSIZE_BANNER);
    return std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y));
  };
  // Yes/no answers don't share one format. Most codes need exactly "Y", so "y", " Y" and "Y " are
  // false, but 118 and 93 need "1" and reject "Y". Code 79 is true on an empty answer and false on
  // "0". A notch width must be a whole int: "-3" is kept, while "12px", "1.5" and "99999999999"
  // give 0. The temporary folder gains a trailing slash only if it is non-empty and lacks one.
  // CallAction_RetBool drops the parameter it is given, but CallAction_RetStr sends it.
  const std::vector<Case> cases = {
      {"GetThisAppVerName", kLib, {{18, "1.2.3"}}, [] { return ZNUtils::GetThisAppVerName(); }, "1.2.3", {{18, ""}}},
      {"GetAppBundleID", kLib, {{73, "com.x"}}, [] { return ZNUtils::GetAppBundleID(); }, "com.x", {{73, ""}}},
      {"GetDeviceOSFullname", kLib, {{106, "Android 13"}}, [] { return ZNUtils::GetDeviceOSFullname(); },
       "Android 13", {{106, ""}}},
      {"GetVantorBIStyleDeviceType", kLib, {{107, "phone"}}, [] { return ZNUtils::GetVantorBIStyleDeviceType(); },
       "phone", {{107, ""}}},
      {"GetLocaleCountryCode", kLib, {{134, "CN"}}, [] { return ZNUtils::GetLocaleCountryCode(); }, "CN",
       {{134, ""}}},
      {"GetDeviceUID advertising id", kLib, {{105, "ad-id"}, {112, "vendor"}}, [] { return ZNUtils::GetDeviceUID(); },
       "ad-id", {{105, ""}}},
      {"GetDeviceUID vendor id", kLib, {{112, "vendor"}}, [] { return ZNUtils::GetDeviceUID(); }, "vendor",
       {{105, ""}, {112, ""}}},
      {"IsNetworkAvailable Y", kLib, {{64, "Y"}}, [] { return B(ZNUtils::IsNetworkAvailable()); }, "true", {{64, ""}}},
      {"IsNetworkAvailable y", kLib, {{64, "y"}}, [] { return B(ZNUtils::IsNetworkAvailable()); }, "false",
       {{64, ""}}},
      {"IsNetworkAvailable blank Y", kLib, {{64, " Y"}}, [] { return B(ZNUtils::IsNetworkAvailable()); }, "false",
       {{64, ""}}},
      {"IsNetworkAvailable 1", kLib, {{64, "1"}}, [] { return B(ZNUtils::IsNetworkAvailable()); }, "false",
       {{64, ""}}},
      {"IsWifiNetworkAvailable", kLib, {{104, "Y"}}, [] { return B(ZNUtils::IsWifiNetworkAvailable()); }, "true",
       {{104, ""}}},
      {"GetTemporaryFolderPath adds slash", kLib, {{40, "/data/tmp"}},
       [] { return ZNUtils::GetTemporaryFolderPath(); }, "/data/tmp/", {{40, ""}}},
      {"GetTemporaryFolderPath keeps slash", kLib, {{40, "/data/tmp/"}},
       [] { return ZNUtils::GetTemporaryFolderPath(); }, "/data/tmp/", {{40, ""}}},
      {"GetTemporaryFolderPath empty", kLib, {}, [] { return ZNUtils::GetTemporaryFolderPath(); }, "", {{40, ""}}},
      {"CheckPermission Y", kLib, {{6000, "Y"}}, [] { return B(ZNUtils::CheckPermission("android.permission.X")); },
       "true", {{6000, "android.permission.X"}}},
      {"CheckPermission 1", kLib, {{6000, "1"}}, [] { return B(ZNUtils::CheckPermission("p")); }, "false",
       {{6000, "p"}}},
      {"GDPR 00", kLib, {{138, "00"}}, gdpr, "0", {{138, ""}}},
      {"GDPR 01", kLib, {{138, "01"}}, gdpr, "0", {{138, ""}}},
      {"GDPR 10", kLib, {{138, "10"}}, gdpr, "2", {{138, ""}}},
      {"GDPR 11", kLib, {{138, "11"}}, gdpr, "1", {{138, ""}}},
      {"GDPR empty", kLib, {}, gdpr, "1", {{138, ""}}},
      {"IsMoreGameEnabled 0", kLib, {{79, "0"}}, [] { return B(ZNUtils::IsMoreGameEnabled()); }, "false", {{79, ""}}},
      {"IsMoreGameEnabled empty", kLib, {}, [] { return B(ZNUtils::IsMoreGameEnabled()); }, "true", {{79, ""}}},
      {"IsInterstitialReady 1", kLib, {{118, "1"}}, [] { return B(ZNUtils::IsInterstitialReady()); }, "true",
       {{118, ""}}},
      {"IsInterstitialReady Y", kLib, {{118, "Y"}}, [] { return B(ZNUtils::IsInterstitialReady()); }, "false",
       {{118, ""}}},
      {"IsAdsVisible", kLib, {{36, "Y"}}, [] { return B(ZNUtils::IsAdsVisible()); }, "true", {{36, ""}}},
      {"IsAdsReallyVisible 1", kLib, {{57, "1"}}, [] { return B(ZNUtils::IsAdsReallyVisible()); }, "false",
       {{57, ""}}},
      {"IsAdsReallyVisible Y", kLib, {{57, "Y"}}, [] { return B(ZNUtils::IsAdsReallyVisible()); }, "true",
       {{57, ""}}},
      {"IsOfferwallReady", kLib, {{93, "1"}}, [] { return B(ZNUtils::IsOfferwallReady()); }, "true", {{93, ""}}},
      {"IsOfferwallReady Y", kLib, {{93, "Y"}}, [] { return B(ZNUtils::IsOfferwallReady()); }, "false", {{93, ""}}},
      {"GetAdsRealSize", kLib, {{102, "(320,50)"}}, adSize, "320,50", {{102, "1"}}},
      {"IsAllowInfo", kChannel, {{1101, "Y"}}, [] { return B(ZNChannelUtils::IsAllowInfo()); }, "true", {{1101, ""}}},
      {"IsAllowInfo y", kChannel, {{1101, "y"}}, [] { return B(ZNChannelUtils::IsAllowInfo()); }, "false",
       {{1101, ""}}},
      {"IsAllowLikeUs", kChannel, {{1102, "Y"}}, [] { return B(ZNChannelUtils::IsAllowLikeUs()); }, "true",
       {{1102, ""}}},
      {"IsAllowContactUs", kChannel, {{1103, "Y"}}, [] { return B(ZNChannelUtils::IsAllowContactUs()); }, "true",
       {{1103, ""}}},
      {"IsAllowRateUs", kChannel, {{1104, "Y "}}, [] { return B(ZNChannelUtils::IsAllowRateUs()); }, "false",
       {{1104, ""}}},
      {"IsAllowReadBtn", kChannel, {{1106, "Y"}}, [] { return B(ZNChannelUtils::IsAllowReadBtn()); }, "true",
       {{1106, ""}}},
      {"IsAllowForParent missing", kChannel, {}, [] { return B(ZNChannelUtils::IsAllowForParent()); }, "false",
       {{1108, ""}}},
      {"IsNotchScreen", kChannel, {{1501, "Y"}}, [] { return B(ZNChannelUtils::IsNotchScreen()); }, "true",
       {{1501, ""}}},
      {"CallAction_RetBool sends no parameter", kChannel, {{1234, "Y"}},
       [] { return B(ZNChannelUtils::CallAction_RetBool(1234, "dropped")); }, "true", {{1234, ""}}},
      {"CallAction_RetStr", kChannel, {{1234, "abc"}}, [] { return ZNChannelUtils::CallAction_RetStr(1234, "p"); },
       "abc", {{1234, "p"}}},
      {"GetNotchWidth", kChannel, {{1502, "88"}}, [] { return std::to_string(ZNChannelUtils::GetNotchWidth()); },
       "88", {{1502, ""}}},
      {"GetNotchWidth negative", kChannel, {{1502, "-3"}},
       [] { return std::to_string(ZNChannelUtils::GetNotchWidth()); }, "-3", {{1502, ""}}},
      {"GetNotchWidth word", kChannel, {{1502, "wide"}},
       [] { return std::to_string(ZNChannelUtils::GetNotchWidth()); }, "0", {{1502, ""}}},
      {"GetNotchWidth with unit", kChannel, {{1502, "12px"}},
       [] { return std::to_string(ZNChannelUtils::GetNotchWidth()); }, "0", {{1502, ""}}},
      {"GetNotchWidth decimal", kChannel, {{1502, "1.5"}},
       [] { return std::to_string(ZNChannelUtils::GetNotchWidth()); }, "0", {{1502, ""}}},
      {"GetNotchWidth empty", kChannel, {}, [] { return std::to_string(ZNChannelUtils::GetNotchWidth()); }, "0",
       {{1502, ""}}},
      {"GetNotchWidth too big", kChannel, {{1502, "99999999999"}},
       [] { return std::to_string(ZNChannelUtils::GetNotchWidth()); }, "0", {{1502, ""}}},
      {"language chinese", kChannel, {{1402, "chinese"}}, lang, chinese, {{1402, ""}}, SystemLanguage::English},
      {"language english", kChannel, {{1402, "english"}}, lang, english, {{1402, ""}}, SystemLanguage::Chinese},
      {"language other, system Chinese", kChannel, {{1402, "Chinese"}}, lang, chinese, {{1402, ""}},
       SystemLanguage::Chinese},
      {"language empty, system Chinese Simplified", kChannel, {}, lang, chinese, {{1402, ""}},
       SystemLanguage::ChineseSimplified},
      {"language empty, system Chinese Traditional", kChannel, {}, lang, chinese, {{1402, ""}},
       SystemLanguage::ChineseTraditional},
      {"language other, system English", kChannel, {{1402, "french"}}, lang, english, {{1402, ""}},
       SystemLanguage::English},
      {"language empty, system unknown", kChannel, {}, lang, english, {{1402, ""}}, SystemLanguage::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears stored answers as well as calls. Otherwise the vendor id row of GetDeviceUID would
    // still find "ad-id" under 105 from the row before and never ask 112.
    Bridge::Reset();
    // Answers are stored per class and action, so a question sent to the wrong Java class would
    // not find the row's text.
    for (const auto& [action, text] : c.answers) Bridge::SetAnswer(c.javaClass, action, text);
    // This setting outlasts the row, which is why each language row brings its own value.
    if (c.systemLanguage) engine::Application::set_systemLanguage(*c.systemLanguage);
    // The question has to run before the call list is compared, since running it is what fills the
    // list.
    EXPECT_EQ(c.run(), c.expected);
    EXPECT_EQ(AskedSoFar(), c.asked);
    for (const auto& call : Bridge::Calls()) {
      EXPECT_EQ(call.javaClass, c.javaClass);
      // The return method follows from the class: rows here use either kLib or kChannel, and each
      // has its own method name.
      EXPECT_EQ(call.method, c.javaClass == kLib ? kRet : kChannelRet);
    }
  }
}

// Channel name, device type and store name are kept in static strings after the first question, so
// a later change on the Java side isn't seen until the caches are reset.
TEST_F(NativeCalls, CachedAnswersAreAskedOnce) {
  // The empty channel becomes "unknown" and stays so.
  EXPECT_EQ(ZNUtils::GetChannelName(), "unknown");
  // The real answer arrives too late: "unknown" is already cached, so 126 is not asked again.
  Bridge::SetAnswer(kLib, 126, "google");
  EXPECT_EQ(ZNUtils::GetChannelName(), "unknown");
  EXPECT_EQ(AskedSoFar(), (Asked{{126, ""}}));
  EXPECT_EQ(ZNUtils::sChannelName, "unknown");

  struct Case {
    const char* name;
    int action;
    std::function<std::string()> run;
    // A reference to the static cache itself, so the checks see its current content and not a copy
    // taken when the table was built.
    std::string& cache;
  };
  const std::vector<Case> cases = {
      {"GetChannelName", 126, [] { return ZNUtils::GetChannelName(); }, ZNUtils::sChannelName},
      {"GetDeviceType", 33, [] { return ZNUtils::GetDeviceType(); }, ZNUtils::s_deviceType},
      {"GetPlatformStoreName", 78, [] { return ZNUtils::GetPlatformStoreName(); }, ZNUtils::s_storeName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cache has to be emptied as well as Bridge. sChannelName still holds "unknown" from the
    // checks above, and the first row would otherwise return that and ask nothing.
    ZNUtils::ResetNativeCalls();
    Bridge::Reset();
    EXPECT_TRUE(c.cache.empty());
    Bridge::SetAnswer(kLib, c.action, "first");
    EXPECT_EQ(c.run(), "first");
    // Changing the answer between two runs shows that the second result comes from the cache; the
    // single recorded question below confirms it.
    Bridge::SetAnswer(kLib, c.action, "second");
    EXPECT_EQ(c.run(), "first");
    EXPECT_EQ(c.cache, "first");
    EXPECT_EQ(AskedSoFar(), (Asked{{c.action, ""}}));
  }
}

// No answers are stored, so each getter has to cope with an empty string in its own way. Most give
// false, 0 or an empty string, but consent and the more-game switch come out positive, and the
// language follows the system setting.
TEST_F(NativeCalls, WithoutTheNativePartCallersGetTheFallbacks) {
  engine::Application::set_systemLanguage(SystemLanguage::ChineseSimplified);
  EXPECT_EQ(ZNUtils::GetChannelName(), "unknown");
  EXPECT_EQ(ZNUtils::GetThisAppVerName(), "");
  EXPECT_EQ(ZNUtils::GetDeviceUID(), "");
  EXPECT_FALSE(ZNUtils::IsNetworkAvailable());
  EXPECT_FALSE(ZNUtils::IsInterstitialReady());
  EXPECT_FALSE(ZNUtils::IsGetFreeRewardVideoReady(false, "k"));
  EXPECT_EQ(ZNUtils::GetGDPRAdsConsent(), ZNUtils::GDPRConsentStatus::HAS_USER_CONSENT);
  EXPECT_TRUE(ZNUtils::IsMoreGameEnabled());
  EXPECT_FALSE(ZNChannelUtils::IsAllowRateUs());
  EXPECT_EQ(ZNChannelUtils::GetNotchWidth(), 0);
  EXPECT_EQ(ZNChannelUtils::GetLanguageByChannel(), SystemLanguage::Chinese);
  // False for another reason than the rest: no more-game source is installed, and that source is
  // what decides this answer.
  EXPECT_FALSE(ZNChannelUtils::IsAllowMoreGame());
}

// These results come from constants or from Prefs. The empty call list at the end covers the whole
// test, the first-run checks included.
TEST_F(NativeCalls, FixedAnswersNeedNoNativeCall) {
  EXPECT_FALSE(ZNUtils::IsIPhone());
  EXPECT_FALSE(ZNUtils::IsIPad());
  EXPECT_FALSE(ZNUtils::IsIPhone5());
  EXPECT_FALSE(ZNUtils::IsIosLowPerformanceDevice());
  EXPECT_FALSE(ZNUtils::IsIosLowPerformanceDeviceIPad2());
  EXPECT_FALSE(ZNUtils::IsIosLowPerformanceDeviceIPad2Mini1());
  EXPECT_FALSE(ZNUtils::IsIosRetina());
  EXPECT_FALSE(ZNUtils::HasIDFA());
  EXPECT_FALSE(ZNUtils::IsAuditPackage());
  EXPECT_EQ(ZNUtils::IsInReviewStatus(), ZNUtils::ReviewStatus::NotInReview);
  EXPECT_EQ(ZNUtils::getIOSDisplayScaleTimes(), 1);
  EXPECT_EQ(ZNUtils::GetDeviceOSVersion(), 0);

  EXPECT_TRUE(ZNUtils::IsFirstRunAfterInstall());  // absent counts as 1
  // The value is read again on each query, so changing it takes effect at once, unlike the cached
  // channel name.
  engine::Prefs::SetInt("isFirstRunAfterInstall", 0);
  EXPECT_FALSE(ZNUtils::IsFirstRunAfterInstall());
  engine::Prefs::SetInt("isFirstRunAfterInstall", 1);
  EXPECT_TRUE(ZNUtils::IsFirstRunAfterInstall());
  EXPECT_TRUE(Bridge::Calls().empty());
}

// --- The three calls ---

TEST_F(NativeCalls, TheVoidCallLogsItsActionAndParameter) {
  // Collects log lines so that the exact text, the number of occurrences and the log type can be
  // checked.
  engine::testing::LogCapture log;
  ZNUtils::CallAction_Void(7, "abc");
  EXPECT_EQ(log.Count("android_callaction_void: 7, param:abc"), 1);
  EXPECT_EQ(log.lines().back().type, engine::LogType::Log);

  // The other two calls write nothing.
  log.Clear();
  // The log was cleared just before, so the final check sees only these two calls. The callback
  // variant also accepts a null handler.
  ZNUtils::CallAction_Retstr(18, "x");
  ZNUtils::CallAction_Void_Callback(3, 1, "y", nullptr);
  EXPECT_TRUE(log.lines().empty());
}

// There is a single slot for the pending handler, not one per tag. A second callback call
// overwrites the first, whose handler can then no longer be reached through the slot.
TEST_F(NativeCalls, EveryCallbackCallReplacesThePendingHandler) {
  int seen = 0;
  // The handler captures a local by reference, so it must not stay in the static slot after the
  // test ends; the message box below removes it.
  ZNUtils::ShowMessageBoxYesNo("t", "m", 4, [&](int, const std::string&) { ++seen; });
  ASSERT_TRUE(ZNUtils::last_callback_delegate);
  // Calling the slot directly plays the part of the Java reply, with the tag of the request and an
  // answer text.
  ZNUtils::last_callback_delegate(4, "Y");
  EXPECT_EQ(seen, 1);

  // A message box has no handler and so clears the pending one.
  ZNUtils::ShowMessageBox("hello");
  EXPECT_FALSE(ZNUtils::last_callback_delegate);
}

// The handshake sends the given version as the parameter of 136 and stores its key only when the
// answer is exactly "Y". The ad rule then depends on what was stored.
TEST_F(NativeCalls, NativeVersionHandshake) {
  struct Case {
    const char* answer;
    bool newRule;
  };
  for (const Case& c : {Case{"Y", true}, Case{"N", false}, Case{"y", false}, Case{"", false}}) {
    SCOPED_TRACE(c.answer);
    // The "Y" row stores the key, so without this it could still be present when the "N" row
    // checks that it is absent.
    engine::Prefs::DeleteAll();
    Bridge::Reset();
    Bridge::SetAnswer(kLib, 136, c.answer);
    ZNUtils::SetTamselNativeAndroidVersion(2);
    EXPECT_EQ(AskedSoFar(), (Asked{{136, "2"}}));
    EXPECT_EQ(engine::Prefs::HasKey("IsNewTamselAndroidNativeVersion"), c.newRule);
    EXPECT_EQ(ZNUtils::IsUseNewAndroidAdRule(), c.newRule);
  }
  // The key exists here but the rule is still off, so the rule looks at the stored value and not
  // merely at whether the key is present.
  engine::Prefs::SetInt("IsNewTamselAndroidNativeVersion", 2);
  EXPECT_FALSE(ZNUtils::IsUseNewAndroidAdRule());
}

// The button has a click guard based on the test clock. An accepted click writes 0 to
// "isFirstPlay"; a refused one leaves the value alone, and neither sends a Java call.
TEST_F(NativeCalls, PlayButtonOnlyClearsTheFirstPlayMark) {
  // Well past any click an earlier test recorded on its own clock.
  clock.Advance(1000.0);
  ZNUtils::ShowChartboostOnPlayButton();
  // The default is 1, so reading 0 proves that the click really wrote the value.
  EXPECT_EQ(engine::Prefs::GetInt("isFirstPlay", 1), 0);

  // Within 3 s the click is refused and nothing changes.
  engine::Prefs::SetInt("isFirstPlay", 1);
  // Only 1 s after the accepted click. The mark was set back to 1, so finding it unchanged shows
  // that the click was refused.
  clock.Advance(1.0);
  ZNUtils::ShowChartboostOnPlayButton();
  EXPECT_EQ(engine::Prefs::GetInt("isFirstPlay", 1), 1);
  // Now 4 s have passed since the accepted click, which is beyond the 3 s limit, so the next one
  // counts again.
  clock.Advance(3.0);
  ZNUtils::ShowChartboostOnPlayButton();
  EXPECT_EQ(engine::Prefs::GetInt("isFirstPlay", 1), 0);
  EXPECT_TRUE(Bridge::Calls().empty());
}

// InitPromote and IsAllowMoreGame hand their work to functions installed from outside. With none
// installed, the first does nothing and the second answers false.
TEST_F(NativeCalls, PromotionEntryPointsUseTheInstalledWorker) {
  int started = 0;
  ZNUtils::SetPromoteStarter([&] { ++started; });
  ZNChannelUtils::SetMoreGameSource([] { return true; });
  ZNUtils::InitPromote();
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(ZNChannelUtils::IsAllowMoreGame());
  // Both functions live in static state, and the starter refers to the local counter. Removing
  // them keeps a later InitPromote from running it after this test's variables are gone, and keeps
  // other tests on the defaults.
  ZNUtils::SetPromoteStarter(nullptr);
  ZNChannelUtils::SetMoreGameSource(nullptr);
  ZNUtils::InitPromote();
  // The count stays at 1, because the second InitPromote found no starter to run.
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(ZNChannelUtils::IsAllowMoreGame());
}

}  // namespace
