#pragma once
// Opens the own interstitial and keeps the big more-games buttons out of the
// way while other promotion surfaces show. On the "GOOGLE_PLAY" channel it
// follows the native banner, interstitial and more-games events and counts
// what shows: with more than one, the visible big buttons are deactivated;
// once nothing shows they come back.
//
//   PromoteUIManager::InitCallback();         // once, at start-up
//   PromoteUIManager::ShowInterstitial();     // true when a panel opened
#include <vector>

#include "engine/core/Object.h"
#include "promotion/ui/MoreGameButtons.h"

namespace MoreGame {

class PromoteUIManager {
 public:
  static constexpr const char* kChannel = "GOOGLE_PLAY";

  static inline engine::Ref<engine::GameObject> instertitialObject;
  static inline bool isBannerShow = false;
  static inline bool isMoreGameShow = false;
  static inline bool isInterstitialShow = false;
  static inline bool isRewardShow = false;
  static inline std::vector<engine::Ref<MoreGameBigButton>> moregameScripts;
  static inline std::vector<engine::Ref<MoreGameBigButton>> closedScripts;
  static inline int showCount = 0;

  static void InitCallback();
  static void CheckMoreGameStatus();
  static void CheckAdStatus();
  static bool isMoreGameCanShow();
  // With a chance of one in four the own interstitial, else (or when it
  // cannot open) the outside ad network's at that location.
  static void ShowAds(int location);
  static bool ShowInterstitial();
  // Back to the state before InitCallback (tests and a new world).
  static void Reset();
};

}  // namespace MoreGame
