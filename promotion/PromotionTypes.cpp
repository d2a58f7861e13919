/*
 * Connects the promotion feature to the rest of the program at start-up. RegisterPromotionTypes
 * gives the component factory a name for each widget class and installs two hooks through which
 * the shell reaches the promotion worker. ApplyPromotionDeployment checks the deployment block and
 * then lays its texts over the current tracking, attribution and server settings. The two
 * functions share no state in this code.
 */
#include "promotion/PromotionTypes.h"

#include <string>

#include "core/G.h"
#include "engine/assets/ComponentFactory.h"
#include "promotion/PromoteManager.h"
#include "promotion/QuillmereHelper.h"
#include "promotion/SdkWrappers.h"
#include "engine/video/VideoPlayer.h"
#include "promotion/ui/CornerRoundedRawImage.h"
#include "promotion/ui/EmbededMoreGameScript.h"
#include "promotion/ui/IconScript.h"
#include "promotion/ui/InterstitialPanels.h"
#include "promotion/ui/MoreGameButtons.h"
#include "promotion/ui/PageIndicator.h"
#include "promotion/ui/PageView.h"
#include "promotion/ui/PromoteUIScript.h"
#include "promotion/ui/RoundCornerRawImage.h"
#include "promotion/ui/WebImage.h"
#include "shell/ZNChannelUtils.h"
#include "shell/ZNNativeCalls.h"

void RegisterPromotionTypes() {
  // Makes later calls do nothing, so the types are registered and the hooks set a single time.
  static bool done = false;
  if (done) return;
  done = true;
  engine::ComponentFactory::Register<TAMSEL::CorvidaEventHelper>("CorvidaEventHelper");
  // By their full names: the toolkit has paged views of its own.
  engine::ComponentFactory::Register<MoreGame::UI::PageView>("MoreGame.UI.PageView");
  // The text is the name the class is registered under and is independent of the C++ name:
  // renaming the class does not change it, and changing the text breaks whatever asks for the old
  // one.
  engine::ComponentFactory::Register<MoreGame::UI::PageIndicator>("MoreGame.UI.PageIndicator");
  engine::ComponentFactory::Register<MoreGame::RoundCornerRawImage>("MoreGame.RoundCornerRawImage");
  engine::ComponentFactory::Register<MoreGame::WebImage>("MoreGame.WebImage");
  engine::ComponentFactory::Register<MoreGame::PromoteUIScript>("MoreGame.PromoteUIScript");
  engine::ComponentFactory::Register<MoreGame::MoreGameButtonScript>("MoreGame.MoreGameButtonScript");
  engine::ComponentFactory::Register<MoreGame::MoreGameBigButton>("MoreGame.MoreGameBigButton");
  engine::ComponentFactory::Register<MoreGame::BannerItemScript>("MoreGame.BannerItemScript");
  engine::ComponentFactory::Register<MoreGame::TableItemScript>("MoreGame.TableItemScript");
  // The interstitial layouts carry a video player.
  engine::RegisterVideoTypes();
  engine::ComponentFactory::Register<MoreGame::InterstitialPicPanel>("MoreGame.InterstitialPicPanel");
  engine::ComponentFactory::Register<MoreGame::InterstitialVideoPanel>("MoreGame.InterstitialVideoPanel");
  engine::ComponentFactory::Register<MoreGame::VideoPlayPanel>("MoreGame.VideoPlayPanel");
  engine::ComponentFactory::Register<MoreGame::FinalPanel>("MoreGame.FinalPanel");
  engine::ComponentFactory::Register<MoreGame::CornerRoundedRawImage>("MoreGame.CornerRoundedRawImage");
  engine::ComponentFactory::Register<MoreGame::EmbededMoreGameScript>("MoreGame.EmbededMoreGameScript");
  engine::ComponentFactory::Register<MoreGame::DragScrollRect>("MoreGame.DragScrollRect");
  engine::ComponentFactory::Register<MoreGame::IconScript>("MoreGame.IconScript");
  // Both hooks look the worker up when they are called, not now, so registration does not need it
  // to exist. Without a worker the starter does nothing and the source below answers false.
  ZNNativeCalls::SetPromoteStarter([] {
    if (auto* worker = MoreGame::PromoteManager::Instance()) worker->DoInit();
  });
  ZNChannelUtils::SetMoreGameSource([] {
    auto* worker = MoreGame::PromoteManager::Instance();
    return worker && worker->isMoreGameEnabled();
  });
}

bool ApplyPromotionDeployment(const nlohmann::json& deployment, std::string* error) {
  // A null block means nothing to apply: it succeeds and leaves the settings as they are.
  if (deployment.is_null()) return true;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!deployment.is_object()) return fail("\"deployment\" must be an object");
  // All keys are checked before any setting changes, so a failure leaves everything untouched:
  // {"trackingHost":"a","reportServer":7} returns false and "a" is not applied. A key with a null
  // value fails too, while keys not in this list are ignored. A key read below must also stand
  // here, or a wrong type would make get throw.
  for (const char* key : {"trackingAppKey", "trackingHost", "trackingDomesticHost", "attributionKey", "promoteServer",
                          "reportServer"}) {
    // contains comes first because indexing a const JSON object with an absent key is undefined.
    if (deployment.contains(key) && !deployment[key].is_string())
      return fail(std::string("\"deployment\".\"") + key + "\" must be a text");
  }
  auto text = [&](const char* key, const std::string& fallback) {
    // An absent key keeps the current value, but a key that is present with an empty text replaces
    // it.
    return deployment.contains(key) ? deployment[key].get<std::string>() : fallback;
  };
  // Starts from a copy of the current settings, as the two blocks after it do, so members the
  // deployment does not name survive the set.
  TAMSEL::TrackingSettings tracking = TAMSEL::QuillmereHelper::settings();
  tracking.appKey = text("trackingAppKey", tracking.appKey);
  tracking.mainHost = text("trackingHost", tracking.mainHost);
  tracking.domesticHost = text("trackingDomesticHost", tracking.domesticHost);
  TAMSEL::QuillmereHelper::SetSettings(tracking);
  TAMSEL::AttributionSettings attribution = TAMSEL::ValtraceEventHelper::settings();
  attribution.developerKey = text("attributionKey", attribution.developerKey);
  TAMSEL::ValtraceEventHelper::SetSettings(attribution);
  G::Settings servers = G::settings();
  servers.promoteServer = text("promoteServer", servers.promoteServer);
  servers.reportServer = text("reportServer", servers.reportServer);
  G::SetSettings(servers);
  return true;
}
