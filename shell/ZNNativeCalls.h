#pragma once
// The calls out to the phone's native part and the operations built on them.
// Every request is one of three static Java methods of the native library
// class, with an action code and a text parameter; answers come back either
// as the return text or later as a message to the root object (see
// ZNNativeMessages). All members are static; callers use them through ZNUtils.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"

class ZNNativeCalls {
 public:
  // The pending reply handler's type: (callbackTag, callbackValue).
  using OnActionCallbackDelegate = std::function<void(int callbackTag, const std::string& callbackValue)>;

  static constexpr const char* kJavaClass = "zn.utils.KPLibraryAndroidOrvane";
  static constexpr const char* kMethodVoid = "android_callaction_void";
  static constexpr const char* kMethodRetstring = "android_callaction_retstring";
  static constexpr const char* kMethodVoidCallback = "android_callaction_void_callback";

  // Answer words of the native part.
  static inline const std::string ACTION_RESULT_YES = "Y";
  static inline const std::string ACTION_RESULT_NO = "N";
  static inline const std::string ACTION_RESULT_OK = "O";

  // The one pending reply handler: replaced (also by none) by every
  // void-with-callback call, never cleared after use.
  static inline OnActionCallbackDelegate last_callback_delegate;

  // Cached answers: empty until first asked, then kept for the process.
  static inline std::string s_deviceType;
  static inline std::string s_storeName;
  static inline std::string sChannelName;

  enum class ChartboostLocation { Default = 0, Startup = 1, HomeScreen = 2, LevelComplete = 3 };
  enum class GDPRConsentStatus { SDK_NOT_INITIALIZED = 0, HAS_USER_CONSENT = 1, NO_USER_CONSENT = 2 };
  enum class ReviewStatus { Uninitialized = -1, NotInReview = 0, InReview = 1 };

  // Banner sizes and positions.
  static constexpr char ADSIZE_BANNER = '1';
  static constexpr char ADSIZE_IAB_MRECT = '2';
  static constexpr char ADSIZE_IAB_BANNER = '3';
  static constexpr char ADSIZE_IAB_LEADERBOARD = '4';
  static constexpr char ADSIZE_BANNER_AUTO = '5';
  static constexpr int ADPOS_X_LEFT = -1;
  static constexpr int ADPOS_X_CENTER = -2;
  static constexpr int ADPOS_Y_TOP = -1;
  static constexpr int ADPOS_Y_BOTTOM = -2;
  // More-games button position and text colours.
  static constexpr int MOREGAME_BUTTON_POS_X_RIGHT = -1;
  static constexpr int MOREGAME_BUTTON_POS_Y_BOTTOM = -1;
  static constexpr char MOREGAME_TEXT_HIDE = '0';
  static constexpr char MOREGAME_TEXT_COLOR_WHITE = '1';
  static constexpr char MOREGAME_TEXT_COLOR_BLACK = '2';

  // --- The three calls ---
  static void CallAction_Void(int actiontype, const std::string& param);
  static std::string CallAction_Retstr(int actiontype, const std::string& param);
  static void CallAction_Void_Callback(int actiontype, int callbackTag, const std::string& param,
                                       OnActionCallbackDelegate callbackDelegate);

  // Native-version handshake: action 136; "Y" sets the preference
  // "IsNewTamselAndroidNativeVersion" to 1.
  static void SetTamselNativeAndroidVersion(int version);
  static bool IsUseNewAndroidAdRule();

  // --- App and device facts ---
  static std::string GetThisAppVerName();
  static std::string GetAppBundleID();
  static std::string GetChannelName();  // "unknown" when the native part has none
  static std::string GetDeviceType();
  static std::string GetPlatformStoreName();
  static std::string GetDeviceUID();  // advertising id, else the vendor id
  static std::string GetDeviceOSFullname();
  static std::string GetVantorBIStyleDeviceType();
  static bool IsNetworkAvailable();
  static bool IsWifiNetworkAvailable();
  static std::string GetLocaleCountryCode();
  static std::string GetTemporaryFolderPath();  // ends with "/" unless empty
  static bool CheckPermission(const std::string& permission);
  static GDPRConsentStatus GetGDPRAdsConsent();
  static bool IsMoreGameEnabled();
  static bool IsInterstitialReady();
  static bool IsAdsVisible();
  static bool IsAdsReallyVisible();
  static engine::Vector2 GetAdsRealSize(char adSize);
  static bool IsOfferwallReady();

  // Facts only an iPhone build knows; fixed answers here.
  static bool IsIPhone() { return false; }
  static bool IsIPad() { return false; }
  static bool IsIPhone5() { return false; }
  static bool IsIosLowPerformanceDevice() { return false; }
  static bool IsIosLowPerformanceDeviceIPad2() { return false; }
  static bool IsIosLowPerformanceDeviceIPad2Mini1() { return false; }
  static bool IsIosRetina() { return false; }
  static bool HasIDFA() { return false; }
  static bool IsAuditPackage() { return false; }
  static ReviewStatus IsInReviewStatus() { return ReviewStatus::NotInReview; }
  static int getIOSDisplayScaleTimes() { return 1; }
  static int GetDeviceOSVersion() { return 0; }
  static bool IsFirstRunAfterInstall();

  // --- Links, mail, sharing, dialogs ---
  static void OpenURL(const std::string& url, bool openInApp = false);
  static void SendEMail(const std::string& toAddress, const std::string& subject, const std::string& content,
                        const std::string& attachment);
  static void SendEMail(const std::string& allInOne);
  static void CorvidaUploadPhoto(const std::string& photoFileName, const std::string& description,
                                 const std::string& corvidaId);
  static void SharePhoto(const std::string& photoFileName, const std::string& description,
                         const std::string& corvidaId);
  static void RichSharePhoto(const std::string& photoFileName, const std::string& description,
                             const std::string& URL, const std::string& hashTag);
  static void ShowMessageBox(const std::string& titleAndMessage);
  static void ShowMessageBox(const std::string& title, const std::string& message);
  static void ShowMessageBoxYesNo(const std::string& titleAndMessage, int callbackTag,
                                  OnActionCallbackDelegate callback);
  static void ShowMessageBoxYesNo(const std::string& title, const std::string& message, int callbackTag,
                                  OnActionCallbackDelegate callback);
  static void ShowAwardDialog(const std::string& thisAppId, const std::string& url);
  static void ShowForParentDialog(const std::string& thisAppId, const std::string& url);
  static void ShowARCamera(int callbackTag, const std::string& topFileName, bool topTouchAble, bool topFullscreen,
                           bool bgTouchAble, bool bgFullscreen, OnActionCallbackDelegate callback,
                           const std::string& cameraFrame, const std::string& otherParams);
  static void PlayUIImpactFeedback(int type);
  static void RequestCameraPermission();  // answer: message 6002

  // --- Rating ---
  static void CheckRatingOnStartup(const std::string& title, const std::string& msg, const std::string& rateUrl,
                                   bool bnewVersionRateAgain);
  static void PromptForRating(const std::string& title, const std::string& msg, const std::string& rateUrl,
                              bool bnewVersionRateAgain);
  static void FirstTimeRating(const std::string& title, const std::string& msg, const std::string& rateUrl);
  static void CallRating(bool prompt, const std::string& title, const std::string& msg, const std::string& rateUrl,
                         bool bnewVersionRateAgain);
  static void SetRateClickCallbackEnabled(bool enabled);  // clicks: message 87
  static void RateDoRating(const std::string& rateUrl);

  // --- Banners, interstitials, feed list, offer wall, consent ---
  static void ShowAds(const std::string& adsId, char adSize, int x, int y);
  static void HideAds();
  static void PrepareAdsFullScreen(const std::string& interstitialId);
  static void ShowAdsFullScreen();
  static void ShowChartboost(ChartboostLocation location);
  static void ShowChartboostOnPlayButton();
  static void ChartboostParentControlPass(bool didPass);
  static void SetUseReplacementInterstitial(bool enabled);
  static void ShowFeedList(float x, float y, float width, float height);
  static void HideFeedList();
  static void ShowOfferwall();
  static void CheckOfferwallRewardOnStartup();
  static void setGDPRAdsConsent(bool consent);

  // --- More games ---
  static void ShowMoreGameButton(int x, int y, int w, int h, const std::string& thisAppId, const std::string& defUrl,
                                 char textColor, bool clickCallback);
  static void HideMoreGameButton();
  static void UpdateMoreGameData(const std::string& thisAppId);
  static void ShowMoreGameDialog(const std::string& thisAppId, const std::string& defUrl);
  static void RequestMoreGameData();  // readiness: message 144
  static void SetMoreGameDialogClickCallbackEnabled(bool enabled);  // clicks: message 84
  static void MoreGameDialogClickContinue();
  static void ReportMoreGameShow(const std::string& param);
  static void ReportMoreGameClick(const std::string& param);
  static void ShowMoreGame() {}
  static void HideMoreGame() {}
  static void ShowPromoteInter() {}
  // Starts the cross-promotion worker. The worker lives in a later layer and
  // installs its start here (SetPromoteStarter); until then this does nothing.
  static void InitPromote();
  static void SetPromoteStarter(std::function<void()> starter);

  // --- Analytics, game services, sign-in, notifications ---
  static void UmengEvent(const std::string& eventId, const std::vector<std::string>& values = {});
  static void setMaxUserID(const std::string& userID);
  static void GameCenterLogin();
  static void GameCenterShowLeaderBoard();
  static void GameCenterShowAchievement();
  static void GameCenterSubmitScore(std::int64_t score, const std::string& category);
  static void GameCenterSubmitAchievement(float percent, const std::string& achievement);
  static void ShowHuaweiSignInButton();
  static void HideHuaweiSignInButton();
  static void RegisterNotification();
  static void ClearAllLocalNotifications();
  // The Android native part schedules no local notifications.
  static void AddLocalNotification(const std::string& /*message*/, int /*delaySeconds*/) {}
  static void AddCommonLocalNotifications() {}

  // Reads a native answer or message field as a decimal integer the way the
  // invariant-culture parser does: blanks around it and a sign are allowed,
  // nothing else. False (and `out` untouched) for anything else or out of range.
  static bool TryParseNativeInt(const std::string& text, int& out);

  // Forgets the pending handler and the cached answers (also run by World::Reset).
  static void ResetNativeCalls();
};
