#pragma once
// Messages from the phone's native part. They arrive as "tag#$#value#$#action"
// texts at the root object "_KPLibraryOrvane_", whose handler passes them to
// Native_Callback. Fixed actions (quit, ad and rewarded-video notices, audio
// muting while ads play, more-games and rating clicks) raise the static events
// below; anything else goes to the pending reply handler of the last
// void-with-callback call.
//
// Events are engine::Event objects reached through static functions:
//   auto id = ZNUtils::OnGetFreeRewardVideoClose().Add([](const std::string& key, int rewarded) {...});
//   ZNUtils::OnGetFreeRewardVideoClose().Remove(id);
#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "shell/ZNNativeCalls.h"

class ZNNativeMessages : public ZNNativeCalls {
 public:
  using RewardVideoCallbackDelegate = std::function<void(const std::string& getFreeLockKey, int rewarded)>;
  using ShareResultCallbackDelegate = std::function<void(bool result, const std::string& msg)>;
  using OfferwallCallbackDelegate = std::function<void(int credits)>;
  using MoreGameButtonClickedCallbackDelegate = std::function<void()>;
  using MoreGameDialogClickedCallbackDelegate = std::function<void()>;
  using RateClickedCallbackDelegate = std::function<void()>;
  using ChartboostParentControlCallbackDelegate = std::function<void()>;

  // The event types; each one's Handler is the delegate type above.
  using RewardVideoCallbackEvent = engine::Event<const std::string&, int>;
  using ShareResultCallbackEvent = engine::Event<bool, const std::string&>;
  using OfferwallCallbackEvent = engine::Event<int>;
  using NoticeEvent = engine::Event<>;

  static inline const std::vector<std::string> ACTION_MESSAGE_SEPARATOR = {"#$#"};

  // Where the last ad click, interstitial and rewarded video came from; set
  // before the matching event is raised so subscribers can read them.
  static inline std::string adClickSource;
  static inline std::string interstitialSource;
  static inline std::string rewardedVideoSource;

  // Rewarded-video unlock marks by lock key (memory only) and the key of the
  // last video asked to play.
  static inline std::map<std::string, bool> s_getFreeUnlockedMap;
  static inline std::string s_lastWatchGetFreeLockKey;

  // --- Events ---
  static RewardVideoCallbackEvent& OnGetFreeRewardVideoStart();     // 54
  static RewardVideoCallbackEvent& OnGetFreeRewardVideoCallback();  // 53
  static RewardVideoCallbackEvent& OnGetFreeRewardVideoClose();     // 55
  static NoticeEvent& OnInterstitialStart();                        // 119
  static NoticeEvent& OnInterstitialStop();                         // 120
  static NoticeEvent& OnInterstitialFail();                         // 121
  static engine::Event<int>& OnAdsClick();                          // 122
  static NoticeEvent& OnFeedListShow();                             // 141
  static NoticeEvent& OnFeedListHide();                             // 142
  static NoticeEvent& OnBannerShow();                               // 153
  static NoticeEvent& OnBannerHide();                               // 154
  static NoticeEvent& OnMoreGameShow();                             // InvokeMoreGameEvent(true)
  static NoticeEvent& OnMoreGameHide();                             // InvokeMoreGameEvent(false)
  static NoticeEvent& OnMoreGameButtonClickedCallback();            // 74
  static NoticeEvent& OnChartboostParentControlCallback();          // 81
  static NoticeEvent& OnMoreGameDialogClickedCallback();            // 84
  static NoticeEvent& OnRateClickedCallback();                      // 87
  static OfferwallCallbackEvent& OnOfferwallCallback();             // 91
  static NoticeEvent& OnShowGDPRDialog();                           // 131
  static ShareResultCallbackEvent& OnShareResultCallback();         // 999
  static engine::Event<bool>& OnRequestCameraPermissionCallback();  // 6002

  static int GetOnOfferwallCallbackInvokeListCount();

  // --- Dispatch ---
  // Never throws: a malformed message is ignored or logged.
  static void Native_Callback(const std::string& param);
  // The fixed reactions; true when the action is one of them.
  static bool HandleActionCallback(int tag, const std::string& value, int action);
  // Every active scene object gets SendMessage(funcName[, param]); only
  // components that registered a handler for that name (OnMessage) hear it.
  static void Broadcast(const std::string& funcName);
  static void Broadcast(const std::string& funcName, const std::any& param);
  static void InvokeMoreGameEvent(bool isShow);

  // --- Rewarded video ---
  // Ready when the native part answers "1" to action 52; the flag has no effect.
  static bool IsGetFreeRewardVideoReady(bool removeGetFreeByAdsRemoved, const std::string& getFreeLockKey);
  static void PlayGetFreeRewardVideo(const std::string& getFreeLockKey, bool removeThisGetFreeUnlocked);
  static bool IsGetFreeUnlocked(const std::string& getFreeLockKey);
  static void SetGetFreeUnlocked(const std::string& getFreeLockKey, bool value);
  static void ClearGetFreeUnlocked();
  static std::string GetLastRewardVideoLockKey();

  // Forgets the marks, sources and every event subscriber (also run by World::Reset).
  static void ResetNativeMessages();
};
