/*
 * Packs each request into an action code and one text, and sends it through one of three bridge
 * calls: no answer, answer as return text, or answer later through a stored handler. Fields are
 * joined unescaped with a separator that differs by action, so field order and separator are part
 * of the agreement with the Java side. Yes/no answers are compared with an exact word or digit.
 * Device type, store name and channel name are remembered after a non-empty answer, and the
 * world's reset hook forgets them together with the pending handler.
 */
#include "shell/ZNNativeCalls.h"

#include <fmt/format.h>

#include <charconv>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/native/Bridge.h"
#include "shell/ZNUtils.h"

using engine::native::Bridge;

namespace {

// Written as 1 by SetTamselNativeAndroidVersion and read back by IsUseNewAndroidAdRule, which
// treats a missing entry as 0.
constexpr const char* kNativeVersionPref = "IsNewTamselAndroidNativeVersion";

// Flags travel as the digits "1" and "0", not as the "Y" and "N" of the answers. The result points
// to a literal, so it needs no freeing.
const char* Bool01(bool b) { return b ? "1" : "0"; }

// A fixed set of six ASCII blanks, independent of the locale; Trim and TryParseNativeInt share it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& text) {
  // Both indexes move inwards and stop when they meet, so an all-blank text gives an empty result.
  // " a b\n" ends with begin 1 and end 4, which yields "a b"; inner blanks stay.
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The function-local static is built on first use, so a starter can be installed even from another
// file's static initialiser. ResetNativeCalls does not touch it.
std::function<void()>& PromoteStarter() {
  static std::function<void()> starter;
  return starter;
}

// Initialising this constant is what registers the reset hook when the program loads; the value
// itself carries no information.
const bool g_resetHooked = [] {
  engine::World::hooks().reset.Add([] { ZNNativeCalls::ResetNativeCalls(); });
  return true;
}();

}  // namespace

// --- The three calls ---

void ZNNativeCalls::CallAction_Void(int actiontype, const std::string& param) {
  // The log line follows the bridge call, so anything logged during the call appears before it.
  Bridge::CallStatic(kJavaClass, kMethodVoid, actiontype, param);
  engine::Log::Info("android_callaction_void: " + std::to_string(actiontype) + ", param:" + param);
}

std::string ZNNativeCalls::CallAction_Retstr(int actiontype, const std::string& param) {
  return Bridge::CallStatic(kJavaClass, kMethodRetstring, actiontype, param);
}

// The handler goes into the single shared slot, so a second request made before the first is
// answered takes the first one's handler away. A null delegate empties the slot.
void ZNNativeCalls::CallAction_Void_Callback(int actiontype, int callbackTag, const std::string& param,
                                             OnActionCallbackDelegate callbackDelegate) {
  // Set before the call: a stand-in may answer at once.
  last_callback_delegate = std::move(callbackDelegate);
  Bridge::CallStatic(kJavaClass, kMethodVoidCallback, actiontype, callbackTag, param);
}

void ZNNativeCalls::SetTamselNativeAndroidVersion(int version) {
  // Any answer other than "Y" leaves the stored preference as it was; it is not set back to 0.
  if (CallAction_Retstr(136, std::to_string(version)) == ACTION_RESULT_YES) engine::Prefs::SetInt(kNativeVersionPref, 1);
}

bool ZNNativeCalls::IsUseNewAndroidAdRule() { return engine::Prefs::GetInt(kNativeVersionPref, 0) == 1; }

// --- App and device facts ---

std::string ZNNativeCalls::GetThisAppVerName() { return CallAction_Retstr(18, ""); }

std::string ZNNativeCalls::GetAppBundleID() { return CallAction_Retstr(73, ""); }

std::string ZNNativeCalls::GetChannelName() {
  // The fallback word is cached too, so an empty answer is asked for only once until the next
  // reset.
  if (sChannelName.empty()) {
    sChannelName = CallAction_Retstr(126, "");
    if (sChannelName.empty()) sChannelName = "unknown";
  }
  return sChannelName;
}

std::string ZNNativeCalls::GetDeviceType() {
  // An empty answer is not remembered here: the cache still looks unasked and the next call goes
  // to the native part again. GetPlatformStoreName works the same way.
  if (s_deviceType.empty()) s_deviceType = CallAction_Retstr(33, "");
  return s_deviceType;
}

std::string ZNNativeCalls::GetPlatformStoreName() {
  if (s_storeName.empty()) s_storeName = CallAction_Retstr(78, "");
  return s_storeName;
}

std::string ZNNativeCalls::GetDeviceUID() {
  std::string uid = CallAction_Retstr(105, "");
  // Action 112 is asked only when 105 answers with nothing. Neither answer is cached, so each call
  // costs one or two bridge calls.
  if (uid.empty()) uid = CallAction_Retstr(112, "");
  return uid;
}

std::string ZNNativeCalls::GetDeviceOSFullname() { return CallAction_Retstr(106, ""); }

std::string ZNNativeCalls::GetVantorBIStyleDeviceType() { return CallAction_Retstr(107, ""); }

// Only an exact "Y" counts; "N", an empty text or any other word reads as no network.
bool ZNNativeCalls::IsNetworkAvailable() { return CallAction_Retstr(64, "") == ACTION_RESULT_YES; }

bool ZNNativeCalls::IsWifiNetworkAvailable() { return CallAction_Retstr(104, "") == ACTION_RESULT_YES; }

std::string ZNNativeCalls::GetLocaleCountryCode() { return CallAction_Retstr(134, ""); }

std::string ZNNativeCalls::GetTemporaryFolderPath() {
  std::string path = CallAction_Retstr(40, "");
  // An empty answer must stay empty, because adding the slash would turn it into the root folder.
  // "/data/tmp" becomes "/data/tmp/", while a path that already ends in a slash is unchanged.
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

bool ZNNativeCalls::CheckPermission(const std::string& permission) {
  return CallAction_Retstr(6000, permission) == ACTION_RESULT_YES;
}

ZNNativeCalls::GDPRConsentStatus ZNNativeCalls::GetGDPRAdsConsent() {
  std::string answer = CallAction_Retstr(138, "");
  // A leading 0 means the consent SDK is not ready, and the second digit is then ignored.
  if (answer == "00" || answer == "01") return GDPRConsentStatus::SDK_NOT_INITIALIZED;
  if (answer == "10") return GDPRConsentStatus::NO_USER_CONSENT;
  return GDPRConsentStatus::HAS_USER_CONSENT;
}

// Enabled unless the answer is exactly "0", so an empty answer counts as enabled.
// IsInterstitialReady and IsOfferwallReady are the other way round and need an exact "1".
bool ZNNativeCalls::IsMoreGameEnabled() { return CallAction_Retstr(79, "") != "0"; }

bool ZNNativeCalls::IsInterstitialReady() { return CallAction_Retstr(118, "") == "1"; }

bool ZNNativeCalls::IsAdsVisible() { return CallAction_Retstr(36, "") == ACTION_RESULT_YES; }

bool ZNNativeCalls::IsAdsReallyVisible() { return CallAction_Retstr(57, "") == ACTION_RESULT_YES; }

engine::Vector2 ZNNativeCalls::GetAdsRealSize(char adSize) {
  // The size code is sent as a one-character text, so ADSIZE_BANNER goes out as "1"; the answer is
  // parsed as a position string into a vector.
  return ZNUtils::ParsePositionString(CallAction_Retstr(102, std::string(1, adSize)));
}

bool ZNNativeCalls::IsOfferwallReady() { return CallAction_Retstr(93, "") == "1"; }

// A missing entry reads as 1, so this stays true until other code stores a different value under
// the key.
bool ZNNativeCalls::IsFirstRunAfterInstall() { return engine::Prefs::GetInt("isFirstRunAfterInstall", 1) == 1; }

// --- Links, mail, sharing, dialogs ---

void ZNNativeCalls::OpenURL(const std::string& url, bool openInApp) {
  // Trimming comes before the suffix, otherwise trailing blanks would end up between the address
  // and the "|||1" that asks for opening inside the app.
  std::string param = Trim(url);
  if (openInApp) param += "|||1";
  CallAction_Void(1, param);
}

void ZNNativeCalls::SendEMail(const std::string& toAddress, const std::string& subject, const std::string& content,
                              const std::string& attachment) {
  CallAction_Void(2, toAddress + "|" + subject + "|" + content + "|" + attachment);
}

// The caller supplies the text already joined, in the order the four-argument form uses: address,
// subject, content, attachment.
void ZNNativeCalls::SendEMail(const std::string& allInOne) { CallAction_Void(2, allInOne); }

void ZNNativeCalls::CorvidaUploadPhoto(const std::string& photoFileName, const std::string& description,
                                       const std::string& corvidaId) {
  // The id goes first on the wire although it is the last parameter.
  CallAction_Void(8, corvidaId + "|" + photoFileName + "|" + description);
}

void ZNNativeCalls::SharePhoto(const std::string& photoFileName, const std::string& description,
                               const std::string& corvidaId) {
  CorvidaUploadPhoto(photoFileName, description, corvidaId);
}

// The empty id still produces its separator, so the param starts with "|" and the file name
// remains the second field.
void ZNNativeCalls::RichSharePhoto(const std::string& photoFileName, const std::string& description,
                                   const std::string& /*URL*/, const std::string& /*hashTag*/) {
  // The native share sheet takes no link or hash tag.
  SharePhoto(photoFileName, description, "");
}

void ZNNativeCalls::ShowMessageBox(const std::string& titleAndMessage) {
  // Using the callback call with a null handler empties the pending slot, so a reply to this box
  // cannot reach the handler of an earlier yes/no question.
  CallAction_Void_Callback(7, -1, titleAndMessage, nullptr);
}

void ZNNativeCalls::ShowMessageBox(const std::string& title, const std::string& message) {
  ShowMessageBox(title + "|" + message);
}

void ZNNativeCalls::ShowMessageBoxYesNo(const std::string& titleAndMessage, int callbackTag,
                                        OnActionCallbackDelegate callback) {
  // The callback is moved down to the pending slot; it must stay callable until the reply arrives,
  // so whatever it captures has to live that long.
  CallAction_Void_Callback(3, callbackTag, titleAndMessage, std::move(callback));
}

void ZNNativeCalls::ShowMessageBoxYesNo(const std::string& title, const std::string& message, int callbackTag,
                                        OnActionCallbackDelegate callback) {
  ShowMessageBoxYesNo(title + "|" + message, callbackTag, std::move(callback));
}

void ZNNativeCalls::ShowAwardDialog(const std::string& thisAppId, const std::string& url) {
  CallAction_Void(29, thisAppId + "|" + url);
}

void ZNNativeCalls::ShowForParentDialog(const std::string& thisAppId, const std::string& url) {
  CallAction_Void(63, thisAppId + "|" + url);
}

void ZNNativeCalls::ShowARCamera(int callbackTag, const std::string& topFileName, bool topTouchAble,
                                 bool topFullscreen, bool bgTouchAble, bool bgFullscreen,
                                 OnActionCallbackDelegate callback, const std::string& cameraFrame,
                                 const std::string& otherParams) {
  // With a touchable, non-fullscreen top layer and both background flags on, the text is
  // "top.png|1|0|1|1|frame|other".
  std::string param = fmt::format("{}|{}|{}|{}|{}|{}|{}", topFileName, Bool01(topTouchAble), Bool01(topFullscreen),
                                  Bool01(bgTouchAble), Bool01(bgFullscreen), cameraFrame, otherParams);
  CallAction_Void_Callback(30, callbackTag, param, std::move(callback));
}

void ZNNativeCalls::PlayUIImpactFeedback(int type) { CallAction_Void(133, std::to_string(type)); }

// Sent with the plain void call, so a pending reply handler is left in place.
void ZNNativeCalls::RequestCameraPermission() { CallAction_Void(6001, "android.permission.CAMERA"); }

// --- Rating ---

void ZNNativeCalls::CheckRatingOnStartup(const std::string& title, const std::string& msg, const std::string& rateUrl,
                                         bool bnewVersionRateAgain) {
  CallRating(false, title, msg, rateUrl, bnewVersionRateAgain);
}

void ZNNativeCalls::PromptForRating(const std::string& title, const std::string& msg, const std::string& rateUrl,
                                    bool bnewVersionRateAgain) {
  CallRating(true, title, msg, rateUrl, bnewVersionRateAgain);
}

void ZNNativeCalls::FirstTimeRating(const std::string& title, const std::string& msg, const std::string& rateUrl) {
  // Uses the same action as CheckRatingOnStartup, with the rate-again flag fixed to 0.
  CallRating(false, title, msg, rateUrl, false);
}

void ZNNativeCalls::CallRating(bool prompt, const std::string& title, const std::string& msg,
                               const std::string& rateUrl, bool bnewVersionRateAgain) {
  // The flag picks the action, 23 for prompting and 22 otherwise, while the text is the same for
  // both: "Title,Text,url,1".
  CallAction_Void(prompt ? 23 : 22, title + "," + msg + "," + rateUrl + "," + Bool01(bnewVersionRateAgain));
}

void ZNNativeCalls::SetRateClickCallbackEnabled(bool enabled) { CallAction_Void(86, Bool01(enabled)); }

// The two leading commas leave title and message empty, so the address stands third as it does in
// CallRating.
void ZNNativeCalls::RateDoRating(const std::string& rateUrl) { CallAction_Void(88, ",," + rateUrl); }

// --- Banners, interstitials, feed list, offer wall, consent ---

void ZNNativeCalls::ShowAds(const std::string& adsId, char adSize, int x, int y) {
  // The size comes first and the id sixth, with zeros in the unused places. ShowAds("id", '1', -2,
  // -2) sends "1,-2,-2,0,0,id,0,0"; the size is a char and is printed as that character, not as
  // its code.
  CallAction_Void(12, fmt::format("{},{},{},{},{},{},{},{}", adSize, x, y, 0, 0, adsId, 0, 0));
}

void ZNNativeCalls::HideAds() { CallAction_Void(13, ""); }

void ZNNativeCalls::PrepareAdsFullScreen(const std::string& interstitialId) { CallAction_Void(41, interstitialId); }

void ZNNativeCalls::ShowAdsFullScreen() { CallAction_Void(42, ""); }

void ZNNativeCalls::ShowChartboost(ChartboostLocation location) {
  // The enum's numeric value is what gets sent, LevelComplete as "3", so renumbering
  // ChartboostLocation changes the message.
  CallAction_Void(31, std::to_string(static_cast<int>(location)));
}

void ZNNativeCalls::ShowChartboostOnPlayButton() {
  // No ad is shown on the play button any more; only the first-play mark is kept.
  if (!ZNUtils::CanClick("playClick", 3.f)) return;
  // A missing entry reads as 1, so the first accepted click writes 0 and later ones write nothing.
  if (engine::Prefs::GetInt("isFirstPlay", 1) == 1) engine::Prefs::SetInt("isFirstPlay", 0);
}

void ZNNativeCalls::ChartboostParentControlPass(bool didPass) { CallAction_Void(82, Bool01(didPass)); }

void ZNNativeCalls::SetUseReplacementInterstitial(bool enabled) { CallAction_Void(143, Bool01(enabled)); }

void ZNNativeCalls::ShowFeedList(float x, float y, float width, float height) {
  // fmt prints a decimal point whatever the locale, so the numbers cannot pick up a comma; 0.5 is
  // sent as "0.50".
  CallAction_Void(139, fmt::format("{:.2f}|||{:.2f}|||{:.2f}|||{:.2f}", x, y, width, height));
}

void ZNNativeCalls::HideFeedList() { CallAction_Void(140, ""); }

void ZNNativeCalls::ShowOfferwall() { CallAction_Void(92, ""); }

void ZNNativeCalls::CheckOfferwallRewardOnStartup() { CallAction_Void(96, ""); }

void ZNNativeCalls::setGDPRAdsConsent(bool consent) { CallAction_Void(132, Bool01(consent)); }

// --- More games ---

void ZNNativeCalls::ShowMoreGameButton(int x, int y, int w, int h, const std::string& thisAppId,
                                       const std::string& defUrl, char textColor, bool clickCallback) {
  // The text colour sits between the size and the ids. A right-bottom button of 80 by 40 with
  // black text and clicks reported sends "-1,-1,80,40,2,app,url,1".
  CallAction_Void(19, fmt::format("{},{},{},{},{},{},{},{}", x, y, w, h, textColor, thisAppId, defUrl,
                                  Bool01(clickCallback)));
}

void ZNNativeCalls::HideMoreGameButton() { CallAction_Void(20, ""); }

void ZNNativeCalls::UpdateMoreGameData(const std::string& thisAppId) { CallAction_Void(21, ",0," + thisAppId); }

void ZNNativeCalls::ShowMoreGameDialog(const std::string& thisAppId, const std::string& defUrl) {
  CallAction_Void(25, thisAppId + "," + defUrl);
}

void ZNNativeCalls::RequestMoreGameData() { CallAction_Void(144, ""); }

void ZNNativeCalls::SetMoreGameDialogClickCallbackEnabled(bool enabled) { CallAction_Void(83, Bool01(enabled)); }

void ZNNativeCalls::MoreGameDialogClickContinue() { CallAction_Void(85, ""); }

void ZNNativeCalls::ReportMoreGameShow(const std::string& param) { CallAction_Void(145, param); }

void ZNNativeCalls::ReportMoreGameClick(const std::string& param) { CallAction_Void(146, param); }

void ZNNativeCalls::InitPromote() {
  // An empty std::function tests false; calling it unchecked would throw.
  if (auto& starter = PromoteStarter()) starter();
}

// A later starter replaces the earlier one, and a null one makes InitPromote do nothing again.
void ZNNativeCalls::SetPromoteStarter(std::function<void()> starter) { PromoteStarter() = std::move(starter); }

// --- Analytics, game services, sign-in, notifications ---

void ZNNativeCalls::UmengEvent(const std::string& eventId, const std::vector<std::string>& values) {
  std::string param = eventId;
  // Each value brings its own comma, so an event without values is just its id; "buy" with "a" and
  // "b" becomes "buy,a,b".
  for (const std::string& value : values) param += "," + value;
  CallAction_Void(43, param);
}

void ZNNativeCalls::setMaxUserID(const std::string& userID) { CallAction_Void(7031, userID); }

void ZNNativeCalls::GameCenterLogin() { CallAction_Void(58, ""); }

void ZNNativeCalls::GameCenterShowLeaderBoard() { CallAction_Void(59, ""); }

void ZNNativeCalls::GameCenterShowAchievement() { CallAction_Void(60, ""); }

void ZNNativeCalls::GameCenterSubmitScore(std::int64_t score, const std::string& category) {
  CallAction_Void(61, std::to_string(score) + "," + category);
}

void ZNNativeCalls::GameCenterSubmitAchievement(float percent, const std::string& achievement) {
  // The percentage is sent unscaled with two decimals: 12.5 for "first" gives "12.50,first".
  CallAction_Void(62, fmt::format("{:.2f},{}", percent, achievement));
}

void ZNNativeCalls::ShowHuaweiSignInButton() { CallAction_Void(115, ""); }

void ZNNativeCalls::HideHuaweiSignInButton() { CallAction_Void(116, ""); }

void ZNNativeCalls::RegisterNotification() { CallAction_Void(123, ""); }

void ZNNativeCalls::ClearAllLocalNotifications() { CallAction_Void(49, ""); }

// --- Helpers and state ---

bool ZNNativeCalls::TryParseNativeInt(const std::string& text, int& out) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  // std::from_chars accepts a minus but not a plus, so the plus is skipped by hand. Without the
  // check that follows, "+-5" would then be read as -5.
  if (begin < end && text[begin] == '+') {
    ++begin;
    // "+-5" is not a number.
    if (begin < end && text[begin] == '-') return false;
  }
  // Catches empty and all-blank texts as well as a lone "+".
  if (begin == end) return false;
  // Parsing goes into a local so that `out` changes only on success.
  int value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // The pointer test rejects leftovers: "12a" stops at the "a". The error code covers texts
  // without digits and values outside the range of int.
  if (ec != std::errc() || ptr != last) return false;
  out = value;
  return true;
}

void ZNNativeCalls::ResetNativeCalls() {
  // Empty means "not asked yet" for the three caches, so clearing them makes the next getter call
  // ask again. The promote starter and the stored preferences survive.
  last_callback_delegate = nullptr;
  s_deviceType.clear();
  s_storeName.clear();
  sChannelName.clear();
}
