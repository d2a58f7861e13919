/*
 * Receives the native part's text messages, each made of a tag, a value and an action code, and
 * turns the code into an event, a mute or restore of all sound, or a stored ad source. Codes
 * without a case go to the pending reply handler kept by the calls class, and action 56 is sent on
 * to the active game objects by function name. Rewarded videos rely on shared state: starting one
 * stores its lock key, and the later start, reward and close messages are reported under that key.
 * The world's reset hook clears this state and all subscribers.
 */
#include "shell/ZNNativeMessages.h"

#include <exception>

#include "engine/audio/AudioListener.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "shell/ZNApplication.h"
#include "shell/ZNSound2D.h"

namespace {

// Splits on every separator, keeping empty parts.
std::vector<std::string> SplitKeepEmpty(const std::string& text, const std::string& separator) {
  // The result has at least one part, even for an empty text: "a||b" split at "|" gives "a", ""
  // and "b". The separator must not be empty, since the search would then never move forward.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(text.substr(start, at - start));
  // The rest after the last separator, possibly empty, is always added.
  parts.push_back(text.substr(start));
  return parts;
}

// While an ad plays the whole app is silent.
void MuteAll() { engine::AudioListener::set_volume(0.f); }
// A user who muted the app stays silent after the ad.
void RestoreAll() { engine::AudioListener::set_volume(ZNSound2D::Mute() ? 0.f : 1.f); }

// Holds every subscriber list in one object, so that one function-local static can own them all.
// An event added here also needs a line in ResetNativeMessages, or its subscribers outlive a
// reset.
struct Events {
  ZNNativeMessages::RewardVideoCallbackEvent rewardStart, rewardCallback, rewardClose;
  ZNNativeMessages::NoticeEvent interstitialStart, interstitialStop, interstitialFail;
  engine::Event<int> adsClick;
  ZNNativeMessages::NoticeEvent feedListShow, feedListHide, bannerShow, bannerHide, moreGameShow, moreGameHide;
  ZNNativeMessages::NoticeEvent moreGameButtonClicked, chartboostParentControl, moreGameDialogClicked, rateClicked;
  ZNNativeMessages::OfferwallCallbackEvent offerwall;
  ZNNativeMessages::NoticeEvent showGDPRDialog;
  ZNNativeMessages::ShareResultCallbackEvent shareResult;
  engine::Event<bool> cameraPermission;
};

// Built on first use, so static initialisers in other files may subscribe in any order. The object
// is never replaced, so references handed out by the accessors stay valid.
Events& E() {
  static Events events;
  return events;
}

// Registers the reset while the program loads. It covers only this class's state; the pending
// handler and cached answers are cleared by the calls class's own hook.
const bool g_resetHooked = [] {
  engine::World::hooks().reset.Add([] { ZNNativeMessages::ResetNativeMessages(); });
  return true;
}();

// The event is dropped when no application instance exists.
void RaiseMoreGameEvent(MoreGameEvent e) {
  if (ZNApplication* app = ZNApplication::AppInstance()) app->OnMoreGameEvent(e);
}

}  // namespace

// --- Events ---

ZNNativeMessages::RewardVideoCallbackEvent& ZNNativeMessages::OnGetFreeRewardVideoStart() { return E().rewardStart; }
// Raised by message 53 after the lock has been opened, so a subscriber that asks IsGetFreeUnlocked
// for the key already gets true.
ZNNativeMessages::RewardVideoCallbackEvent& ZNNativeMessages::OnGetFreeRewardVideoCallback() {
  return E().rewardCallback;
}
ZNNativeMessages::RewardVideoCallbackEvent& ZNNativeMessages::OnGetFreeRewardVideoClose() { return E().rewardClose; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnInterstitialStart() { return E().interstitialStart; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnInterstitialStop() { return E().interstitialStop; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnInterstitialFail() { return E().interstitialFail; }
engine::Event<int>& ZNNativeMessages::OnAdsClick() { return E().adsClick; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnFeedListShow() { return E().feedListShow; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnFeedListHide() { return E().feedListHide; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnBannerShow() { return E().bannerShow; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnBannerHide() { return E().bannerHide; }
// Raised through InvokeMoreGameEvent, not by the message switch: messages 68 to 70 go to the
// application object instead.
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnMoreGameShow() { return E().moreGameShow; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnMoreGameHide() { return E().moreGameHide; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnMoreGameButtonClickedCallback() {
  return E().moreGameButtonClicked;
}
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnChartboostParentControlCallback() {
  return E().chartboostParentControl;
}
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnMoreGameDialogClickedCallback() {
  return E().moreGameDialogClicked;
}
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnRateClickedCallback() { return E().rateClicked; }
ZNNativeMessages::OfferwallCallbackEvent& ZNNativeMessages::OnOfferwallCallback() { return E().offerwall; }
ZNNativeMessages::NoticeEvent& ZNNativeMessages::OnShowGDPRDialog() { return E().showGDPRDialog; }
ZNNativeMessages::ShareResultCallbackEvent& ZNNativeMessages::OnShareResultCallback() { return E().shareResult; }
engine::Event<bool>& ZNNativeMessages::OnRequestCameraPermissionCallback() { return E().cameraPermission; }

int ZNNativeMessages::GetOnOfferwallCallbackInvokeListCount() { return static_cast<int>(E().offerwall.Count()); }

// --- Dispatch ---

void ZNNativeMessages::Native_Callback(const std::string& param) {
  // An exception from parsing, an event subscriber or the reply handler ends this message only; it
  // is logged here and does not reach the caller.
  try {
    std::vector<std::string> parts = SplitKeepEmpty(param, ACTION_MESSAGE_SEPARATOR.front());
    // Exactly three parts are needed. A value that contains the separator makes more, and such a
    // message is dropped without a log entry.
    if (parts.size() != 3) return;

    int tag = 0, action = 0;
    if (!TryParseNativeInt(parts[0], tag)) {
      engine::Log::Error("native message \"" + param + "\": the tag \"" + parts[0] + "\" is not an integer");
      return;
    }
    if (!TryParseNativeInt(parts[2], action)) {
      engine::Log::Error("native message \"" + param + "\": the action \"" + parts[2] + "\" is not an integer");
      return;
    }
    // Refers into `parts`, which lives until the end of the try block.
    const std::string& value = parts[1];

    // The value is "function,argument", cut at the first comma only, so the argument may contain
    // commas: "OnPick,a,b" calls OnPick with the string "a,b". Without a comma nothing is sent.
    if (action == 56) {
      std::size_t comma = value.find(',');
      if (comma == std::string::npos) return;
      Broadcast(value.substr(0, comma), std::any(value.substr(comma + 1)));
      return;
    }

    // The handler stays set: it hears every later unhandled message until the
    // next void-with-callback call replaces it.
    if (!HandleActionCallback(tag, value, action) && last_callback_delegate) last_callback_delegate(tag, value);
  } catch (const std::exception& e) {
    engine::Log::Exception("native message \"" + param + "\" failed: " + e.what());
  } catch (...) {
    engine::Log::Exception("native message \"" + param + "\" failed");
  }
}

// True means the message is used up; false lets Native_Callback offer it to the pending handler.
bool ZNNativeMessages::HandleActionCallback(int tag, const std::string& value, int action) {
  auto& e = E();
  switch (action) {
    case 16:
      engine::Application::Quit();
      return true;
    case 53:
      // The message carries no lock key, so the reward goes to the key of the last
      // PlayGetFreeRewardVideo call.
      s_getFreeUnlockedMap[s_lastWatchGetFreeLockKey] = true;
      rewardedVideoSource = value;
      e.rewardCallback.Raise(s_lastWatchGetFreeLockKey, tag);
      return true;
    case 54:
      // Sound and source are set before the event, so subscribers already see the new state. The
      // matching restore comes with message 55.
      MuteAll();
      rewardedVideoSource = value;
      e.rewardStart.Raise(s_lastWatchGetFreeLockKey, tag);
      return true;
    case 55:
      RestoreAll();
      rewardedVideoSource = value;
      e.rewardClose.Raise(s_lastWatchGetFreeLockKey, tag);
      return true;
    case 68:
      RaiseMoreGameEvent(MoreGameEvent::Show);
      return true;
    case 69:
      RaiseMoreGameEvent(MoreGameEvent::Close);
      return true;
    case 70:
      RaiseMoreGameEvent(MoreGameEvent::Selected);
      return true;
    case 74:
      e.moreGameButtonClicked.Raise();
      return true;
    case 81:
      e.chartboostParentControl.Raise();
      return true;
    case 84:
      e.moreGameDialogClicked.Raise();
      return true;
    case 87:
      e.rateClicked.Raise();
      return true;
    case 91:
      e.offerwall.Raise(tag);  // the tag carries the credits
      return true;
    // Messages 94 and 95 only mute and restore; no event goes with them.
    case 94:
      MuteAll();
      return true;
    case 95:
      RestoreAll();
      return true;
    case 119:
      MuteAll();
      interstitialSource = value;
      e.interstitialStart.Raise();
      return true;
    case 120:
      RestoreAll();
      interstitialSource = value;
      e.interstitialStop.Raise();
      return true;
    case 121:
      // Volume is untouched here, as only the start message of an interstitial mutes.
      e.interstitialFail.Raise();
      return true;
    case 122: {
      // "<ad kind>|<source>"
      std::vector<std::string> parts = SplitKeepEmpty(value, "|");
      // "2|net" stores "net" as the source and raises kind 2. Without a "|" the earlier source
      // stays; parts[0] exists in either case.
      if (parts.size() >= 2) adClickSource = parts[1];
      // The kind is parsed only when someone listens, so a malformed one is not logged otherwise.
      if (!e.adsClick.Empty()) {
        int kind = 0;
        if (TryParseNativeInt(parts[0], kind)) e.adsClick.Raise(kind);
        else engine::Log::Error("native ad click \"" + value + "\": \"" + parts[0] + "\" is not an integer");
      }
      return true;
    }
    case 131:
      e.showGDPRDialog.Raise();
      return true;
    case 141:
      e.feedListShow.Raise();
      return true;
    case 142:
      e.feedListHide.Raise();
      return true;
    case 144:  // more-games data ready: nothing to do
      // Returning true still matters, as it keeps this message away from the pending reply
      // handler.
      return true;
    case 153:
      e.bannerShow.Raise();
      return true;
    case 154:
      e.bannerHide.Raise();
      return true;
    case 999:
      // Only tag 1 reports success; the value is passed on unchanged.
      e.shareResult.Raise(tag == 1, value);
      return true;
    case 6002:
      e.cameraPermission.Raise(value == ACTION_RESULT_YES);
      return true;
    default:
      // Yes/no dialog answers and other codes without a case take this way to the pending handler.
      return false;
  }
}

// Sends an empty std::any, so a receiver must check has_value before casting.
void ZNNativeMessages::Broadcast(const std::string& funcName) { Broadcast(funcName, std::any()); }

void ZNNativeMessages::Broadcast(const std::string& funcName, const std::any& param) {
  // Collected first: a handler may create or destroy objects.
  std::vector<engine::Ref<engine::GameObject>> targets;
  // Activity is tested only while collecting: an object switched off by an earlier receiver is
  // still sent the message, and one created meanwhile is not. The later test of each reference
  // skips objects that are gone.
  engine::World::ForEachObject([&](engine::GameObject* go) {
    if (go->activeInHierarchy()) targets.emplace_back(go);
  });
  for (auto& target : targets)
    if (target) target.get()->SendMessage(funcName, param);
}

void ZNNativeMessages::InvokeMoreGameEvent(bool isShow) {
  if (isShow) E().moreGameShow.Raise();
  else E().moreGameHide.Raise();
}

// --- Rewarded video ---

bool ZNNativeMessages::IsGetFreeRewardVideoReady(bool /*removeGetFreeByAdsRemoved*/,
                                                 const std::string& getFreeLockKey) {
  // The first parameter has no effect; only the exact answer "1" means a video is ready.
  return CallAction_Retstr(52, getFreeLockKey) == "1";
}

void ZNNativeMessages::PlayGetFreeRewardVideo(const std::string& getFreeLockKey, bool removeThisGetFreeUnlocked) {
  // Stored before the request, because messages 53 to 55 take the key from here and may arrive at
  // once.
  s_lastWatchGetFreeLockKey = getFreeLockKey;
  // Closes the lock again, so an unlock earned by an earlier video does not count for this one.
  if (removeThisGetFreeUnlocked) s_getFreeUnlockedMap[getFreeLockKey] = false;
  CallAction_Void(51, getFreeLockKey);
}

bool ZNNativeMessages::IsGetFreeUnlocked(const std::string& getFreeLockKey) {
  // Uses find rather than the index operator, so asking about an unknown key adds no entry;
  // unknown reads as locked.
  auto it = s_getFreeUnlockedMap.find(getFreeLockKey);
  return it != s_getFreeUnlockedMap.end() && it->second;
}

void ZNNativeMessages::SetGetFreeUnlocked(const std::string& getFreeLockKey, bool value) {
  s_getFreeUnlockedMap[getFreeLockKey] = value;
}

// The last watched key is kept, so a reward message still on its way opens its lock again.
void ZNNativeMessages::ClearGetFreeUnlocked() { s_getFreeUnlockedMap.clear(); }

std::string ZNNativeMessages::GetLastRewardVideoLockKey() { return s_lastWatchGetFreeLockKey; }

void ZNNativeMessages::ResetNativeMessages() {
  adClickSource.clear();
  interstitialSource.clear();
  rewardedVideoSource.clear();
  s_getFreeUnlockedMap.clear();
  s_lastWatchGetFreeLockKey.clear();
  // Cleared rather than replaced, so a handler id handed out before can never
  // name a later subscriber.
  auto& e = E();
  // The events are grouped by type because a braced list of pointers needs one common type; the
  // four with types of their own are cleared singly below.
  for (auto* ev : {&e.rewardStart, &e.rewardCallback, &e.rewardClose}) ev->Clear();
  for (auto* ev : {&e.interstitialStart, &e.interstitialStop, &e.interstitialFail, &e.feedListShow, &e.feedListHide,
                   &e.bannerShow, &e.bannerHide, &e.moreGameShow, &e.moreGameHide, &e.moreGameButtonClicked,
                   &e.chartboostParentControl, &e.moreGameDialogClicked, &e.rateClicked, &e.showGDPRDialog})
    ev->Clear();
  e.adsClick.Clear();
  e.offerwall.Clear();
  e.shareResult.Clear();
  e.cameraPermission.Clear();
}
