/*
 * Keeps big more-games buttons from showing together with other promotions, and opens
 * interstitials. Native events set static flags, and each event then triggers CheckAdStatus, which
 * recounts what is showing and closes or reopens buttons. ShowAds tries the own interstitial on
 * some calls and otherwise hands over to Chartboost. InitCallback has to run first for the flags
 * to follow the native side.
 */
#include "promotion/ui/PromoteUIManager.h"

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "promotion/PromoteManager.h"
#include "promotion/ui/EmbededMoreGameScript.h"
#include "promotion/ui/InterstitialPanels.h"
#include "shell/ZNAdUtils.h"
#include "shell/ZNUtils.h"

namespace MoreGame {

namespace {

void Log(const std::string& line) { engine::Log::Info(line); }

// One handler per native event: log, set the flag, check.
void Follow(ZNUtils::NoticeEvent& event, const char* line, bool* flag, bool value) {
  // The pointer is kept for as long as the handler is, so it must point to a static flag, as those
  // passed below do.
  event.Add([line, flag, value] {
    Log(line);
    *flag = value;
    // Runs after the flag is written, so the recount sees the new state.
    PromoteUIManager::CheckAdStatus();
  });
}

}  // namespace

// Forgets the state without destroying the interstitial or reactivating closed buttons; it runs
// when the world resets.
void PromoteUIManager::Reset() {
  instertitialObject = nullptr;
  isBannerShow = isMoreGameShow = isInterstitialShow = isRewardShow = false;
  moregameScripts.clear();
  closedScripts.clear();
  showCount = 0;
}

void PromoteUIManager::InitCallback() {
  // The static local registers the reset hook once, however often InitCallback is called, and does
  // so on every channel.
  static const bool hooked = [] {
    engine::World::hooks().reset.Add([] { Reset(); });
    return true;
  }();
  (void)hooked;
  // Other channels get no handlers, so their flags do not follow native events.
  if (ZNUtils::GetChannelName() != kChannel) return;
  Follow(ZNUtils::OnBannerShow(), "PROMOTE: OnBannerShow", &isBannerShow, true);
  Follow(ZNUtils::OnBannerHide(), "PROMOTE: OnBannerHide", &isBannerShow, false);
  Follow(ZNUtils::OnInterstitialStart(), "PROMOTE: OnInterstitialStart", &isInterstitialShow, true);
  Follow(ZNUtils::OnInterstitialStop(), "PROMOTE: OnInterstitialStop", &isInterstitialShow, false);
  Follow(ZNUtils::OnMoreGameShow(), "PROMOTE: OnMoreGameShow", &isMoreGameShow, true);
  Follow(ZNUtils::OnMoreGameHide(), "PROMOTE: OnMoreGameHide", &isMoreGameShow, false);
}

void PromoteUIManager::CheckMoreGameStatus() {
  moregameScripts.clear();
  for (MoreGameBigButton* button : EmbededMoreGameScript::GetAllVisibleBigMoreGame(nullptr))
    moregameScripts.emplace_back(button);
  // The button list decides this flag, so the value an event handler has just written is replaced
  // during the same check.
  isMoreGameShow = !moregameScripts.empty();
}

// Allows one kind of promotion at a time. With the banner showing and one big button listed the
// count is 1 + 1 = 2, so the button is closed and remembered. At exactly 1 nothing changes; only a
// later count of 0 brings the remembered buttons back.
void PromoteUIManager::CheckAdStatus() {
  CheckMoreGameStatus();
  showCount = (isMoreGameShow ? 1 : 0) + (isBannerShow ? 1 : 0) + (isInterstitialShow ? 1 : 0);
  Log("PROMOTE: showing count = " + std::to_string(showCount));
  if (showCount > 1) {
    for (auto& ref : moregameScripts) {
      MoreGameBigButton* button = ref.get();
      if (!button) continue;
      Log("PROMOTE: close " + button->gameObject()->name());
      button->gameObject()->SetActive(false);
      // Remembered by reference, so a button destroyed in the meantime is skipped on reopening.
      closedScripts.push_back(ref);
    }
  } else if (showCount <= 0 && !closedScripts.empty()) {
    for (auto& ref : closedScripts) {
      MoreGameBigButton* button = ref.get();
      if (!button) continue;
      Log("PROMOTE: open " + button->gameObject()->name());
      button->gameObject()->SetActive(true);
    }
    closedScripts.clear();
  }
}

// On the followed channel nothing may be showing as of the last CheckAdStatus. Elsewhere only the
// manager's switch counts, because showCount is not driven by events there.
bool PromoteUIManager::isMoreGameCanShow() {
  PromoteManager* worker = PromoteManager::Instance();
  const bool enabled = worker && worker->isMoreGameEnabled();
  if (ZNUtils::GetChannelName() == kChannel) return enabled && showCount <= 0;
  return enabled;
}

void PromoteUIManager::ShowAds(int location) {
  const bool tried = engine::Random::Range(0, 4) == 0;
  // If the own interstitial was drawn but cannot be shown, the call still falls through to
  // Chartboost.
  if (tried && ShowInterstitial()) return;
  ZNAdUtils::ShowChartboost(static_cast<ZNAdUtils::ChartboostLevel>(location));
}

bool PromoteUIManager::ShowInterstitial() {
  // Refuses a second interstitial while one is held.
  if (instertitialObject) return false;
  PromoteManager* worker = PromoteManager::Instance();
  if (!worker || !worker->isInterstitialReady()) {
    Log("INTERSTITIAL: failed to show interstitial <--- Not data or cached ready");
    return false;
  }
  const bool video = worker->isIntertitialVideo();
  // A video on a 1920 by 1080 screen gives "InterstitialPanelVid_L"; a picture on a square screen
  // gives "InterstitialPanelPic_P", since only a height below the width counts as L.
  const std::string layout = std::string("InterstitialPanel") + (video ? "Vid" : "Pic") + "_" +
                             (engine::Screen::height() < engine::Screen::width() ? "L" : "P");
  auto prefab = engine::Resources::Load<engine::ObjectTemplate>(layout);
  engine::GameObject* go = prefab ? engine::Instantiate(*prefab) : nullptr;
  if (!go) {
    engine::Log::Error("PROMOTE: the interstitial layout \"" + layout + "\" is not in the built-in resources");
    return false;
  }
  instertitialObject = go;
  // Keeps the interstitial alive across scene changes.
  engine::DontDestroyOnLoad(go);
  // Sent only once the layout exists, so a failed load does not announce a start.
  SendInterstitialMessage(kInterstitialStarted);
  std::shared_ptr<DisplayInterstitialModel> model = worker->GetInterstitialDisplayModel();
  if (model) {
    if (video) {
      if (auto* panel = go->GetComponent<InterstitialVideoPanel>()) panel->SetData(*model);
    } else if (auto* panel = go->GetComponent<InterstitialPicPanel>()) {
      panel->SetData(*model);
    }
  }
  // Comes after the display model has been taken. The early returns above leave the current
  // interstitial in place for another attempt.
  worker->set_currentInterstitial(nullptr);
  return true;
}

}  // namespace MoreGame
