#include "shell/lua/ShellBindings.h"

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/lua/CoreBindings.h"
#include "engine/core/GameObject.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "shell/ZNAdUtils.h"
#include "shell/ZNApplication.h"
#include "shell/ZNChannelUtils.h"
#include "shell/ZNSound2D.h"
#include "shell/ZNUtils.h"

namespace lua = engine::lua;
using engine::lua::EventOf;
using engine::lua::Out;

namespace {

using engine::Camera;
using engine::GameObject;
using engine::Quaternion;
using engine::RaycastHit;
using engine::Vector2;
using engine::Vector3;

// The native part's one-character codes (ad sizes, text colours) are
// one-character strings in Lua.
std::string CharText(char c) { return std::string(1, c); }
char OneChar(std::string_view text, const char* what) {
  if (text.size() != 1) throw std::invalid_argument(std::string(what) + ": a one-character string expected");
  return text.front();
}

lua::RoutineValue Started(engine::Routine r) { return lua::RoutineValue(std::move(r)); }

using Callback = ZNUtils::OnActionCallbackDelegate;

// ---- the native calls and operations -----------------------------------------

template <typename B>
void BindNativeCalls(B& b) {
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
                      ZNUtils::ShowMessageBoxYesNo(titleAndMessage, tag, std::move(cb));
                    })
      .StaticMethod("ShowMessageBoxYesNo",
                    [](const std::string& title, const std::string& message, int tag, Callback cb) {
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

  lua::Enum<ZNUtils::ChartboostLocation>("ZNUtils.ChartboostLocation")
      .Value("Default", ZNUtils::ChartboostLocation::Default)
      .Value("Startup", ZNUtils::ChartboostLocation::Startup)
      .Value("HomeScreen", ZNUtils::ChartboostLocation::HomeScreen)
      .Value("LevelComplete", ZNUtils::ChartboostLocation::LevelComplete);
  lua::Enum<ZNUtils::GDPRConsentStatus>("ZNUtils.GDPRConsentStatus")
      .Value("SDK_NOT_INITIALIZED", ZNUtils::GDPRConsentStatus::SDK_NOT_INITIALIZED)
      .Value("HAS_USER_CONSENT", ZNUtils::GDPRConsentStatus::HAS_USER_CONSENT)
      .Value("NO_USER_CONSENT", ZNUtils::GDPRConsentStatus::NO_USER_CONSENT);
  lua::Enum<ZNUtils::ReviewStatus>("ZNUtils.ReviewStatus")
      .Value("Uninitialized", ZNUtils::ReviewStatus::Uninitialized)
      .Value("NotInReview", ZNUtils::ReviewStatus::NotInReview)
      .Value("InReview", ZNUtils::ReviewStatus::InReview);
}

// ---- native messages, static events, rewarded video ---------------------------

template <typename B>
void BindNativeMessages(B& b) {
  b.StaticField("ACTION_MESSAGE_SEPARATOR", &ZNUtils::ACTION_MESSAGE_SEPARATOR)
      .StaticField("adClickSource", &ZNUtils::adClickSource)
      .StaticField("interstitialSource", &ZNUtils::interstitialSource)
      .StaticField("rewardedVideoSource", &ZNUtils::rewardedVideoSource)
      .StaticField("s_getFreeUnlockedMap", &ZNUtils::s_getFreeUnlockedMap)
      .StaticField("s_lastWatchGetFreeLockKey", &ZNUtils::s_lastWatchGetFreeLockKey)
      // Lua: local id = host.ZNUtils.OnGetFreeRewardVideoClose:Add(function(key, rewarded) ... end)
      //      host.ZNUtils.OnGetFreeRewardVideoClose:Remove(id)
      .StaticEvent("OnGetFreeRewardVideoStart", EventOf<&ZNUtils::OnGetFreeRewardVideoStart>())
      .StaticEvent("OnGetFreeRewardVideoCallback", EventOf<&ZNUtils::OnGetFreeRewardVideoCallback>())
      .StaticEvent("OnGetFreeRewardVideoClose", EventOf<&ZNUtils::OnGetFreeRewardVideoClose>())
      .StaticEvent("OnInterstitialStart", EventOf<&ZNUtils::OnInterstitialStart>())
      .StaticEvent("OnInterstitialStop", EventOf<&ZNUtils::OnInterstitialStop>())
      .StaticEvent("OnInterstitialFail", EventOf<&ZNUtils::OnInterstitialFail>())
      .StaticEvent("OnAdsClick", EventOf<&ZNUtils::OnAdsClick>())
      .StaticEvent("OnFeedListShow", EventOf<&ZNUtils::OnFeedListShow>())
      .StaticEvent("OnFeedListHide", EventOf<&ZNUtils::OnFeedListHide>())
      .StaticEvent("OnBannerShow", EventOf<&ZNUtils::OnBannerShow>())
      .StaticEvent("OnBannerHide", EventOf<&ZNUtils::OnBannerHide>())
      .StaticEvent("OnMoreGameShow", EventOf<&ZNUtils::OnMoreGameShow>())
      .StaticEvent("OnMoreGameHide", EventOf<&ZNUtils::OnMoreGameHide>())
      .StaticEvent("OnMoreGameButtonClickedCallback", EventOf<&ZNUtils::OnMoreGameButtonClickedCallback>())
      .StaticEvent("OnChartboostParentControlCallback", EventOf<&ZNUtils::OnChartboostParentControlCallback>())
      .StaticEvent("OnMoreGameDialogClickedCallback", EventOf<&ZNUtils::OnMoreGameDialogClickedCallback>())
      .StaticEvent("OnRateClickedCallback", EventOf<&ZNUtils::OnRateClickedCallback>())
      .StaticEvent("OnOfferwallCallback", EventOf<&ZNUtils::OnOfferwallCallback>())
      .StaticEvent("OnShowGDPRDialog", EventOf<&ZNUtils::OnShowGDPRDialog>())
      .StaticEvent("OnShareResultCallback", EventOf<&ZNUtils::OnShareResultCallback>())
      .StaticEvent("OnRequestCameraPermissionCallback", EventOf<&ZNUtils::OnRequestCameraPermissionCallback>())
      .StaticMethod("GetOnOfferwallCallbackInvokeListCount", &ZNUtils::GetOnOfferwallCallbackInvokeListCount)

      .StaticMethod("Native_Callback", &ZNUtils::Native_Callback)
      .StaticMethod("HandleActionCallback", &ZNUtils::HandleActionCallback)
      // The parameter reaches the handlers as a std::any of std::string, int, float, bool or a Lua table.
      .StaticMethod("Broadcast", [](const std::string& f) { ZNUtils::Broadcast(f); })
      .StaticMethod("Broadcast", [](const std::string& f, const std::string& p) { ZNUtils::Broadcast(f, std::any(p)); })
      .StaticMethod("Broadcast", [](const std::string& f, int p) { ZNUtils::Broadcast(f, std::any(p)); })
      .StaticMethod("Broadcast", [](const std::string& f, float p) { ZNUtils::Broadcast(f, std::any(p)); })
      .StaticMethod("Broadcast", [](const std::string& f, bool p) { ZNUtils::Broadcast(f, std::any(p)); })
      .StaticMethod("Broadcast", [](const std::string& f, lua::Table p) { ZNUtils::Broadcast(f, std::any(std::move(p))); })
      .StaticMethod("InvokeMoreGameEvent", &ZNUtils::InvokeMoreGameEvent)

      .StaticMethod("IsGetFreeRewardVideoReady", &ZNUtils::IsGetFreeRewardVideoReady)
      .StaticMethod("PlayGetFreeRewardVideo", &ZNUtils::PlayGetFreeRewardVideo)
      .StaticMethod("IsGetFreeUnlocked", &ZNUtils::IsGetFreeUnlocked)
      .StaticMethod("SetGetFreeUnlocked", &ZNUtils::SetGetFreeUnlocked)
      .StaticMethod("ClearGetFreeUnlocked", &ZNUtils::ClearGetFreeUnlocked)
      .StaticMethod("GetLastRewardVideoLockKey", &ZNUtils::GetLastRewardVideoLockKey);
}

// ---- the local utilities --------------------------------------------------------

// The hit tests answer (hit?, hitInfo); a nil camera means the main camera.
template <typename B>
void BindLocalUtils(B& b) {
  using ZNU = ZNLocalUtils;
  b.StaticProperty("s_sin_values",
                   [] { return std::vector<float>(ZNU::s_sin_values.begin(), ZNU::s_sin_values.end()); })
      .StaticProperty("s_canClickLastTimeMap", [] { return ZNU::s_canClickLastTimeMap; })

      // Hit tests.
      .StaticMethod("IsScreenPointHitGameObject",
                    [](const Vector3& pt, const GameObject* go, std::optional<bool> all, Out<RaycastHit>& hit) {
                      return ZNU::IsScreenPointHitGameObject(pt, go, nullptr, hit.value, all.value_or(false));
                    })
      .StaticMethod("IsScreenPointHitGameObject",
                    [](const Vector3& pt, const GameObject* go, Camera* cam, std::optional<bool> all,
                       Out<RaycastHit>& hit) {
                      return ZNU::IsScreenPointHitGameObject(pt, go, cam, hit.value, all.value_or(false));
                    })
      .StaticMethod("IsWorldPointHitGameObject",
                    [](const Vector3& pt, const GameObject* go, std::optional<bool> all, Out<RaycastHit>& hit) {
                      return ZNU::IsWorldPointHitGameObject(pt, go, nullptr, hit.value, all.value_or(false));
                    })
      .StaticMethod("IsWorldPointHitGameObject",
                    [](const Vector3& pt, const GameObject* go, Camera* cam, std::optional<bool> all,
                       Out<RaycastHit>& hit) {
                      return ZNU::IsWorldPointHitGameObject(pt, go, cam, hit.value, all.value_or(false));
                    })
      .StaticMethod("ScreenPointRaycastClosestPoint",
                    [](const Vector3& pt, Out<RaycastHit>& hit, std::optional<int> layerMask,
                       std::optional<float> distance, std::optional<Camera*> cam) {
                      return ZNU::ScreenPointRaycastClosestPoint(
                          pt, hit.value, layerMask.value_or(engine::Physics::DefaultRaycastLayers),
                          distance.value_or(engine::Mathf::Infinity), cam.value_or(nullptr));
                    })
      .StaticMethod("QueryPositionInScreen",
                    [](const GameObject* go, std::optional<Camera*> cam) {
                      return ZNU::QueryPositionInScreen(go, cam.value_or(nullptr));
                    })
      .StaticMethod("QueryDistanceInScreen", &ZNU::QueryDistanceInScreen)

      // Objects.
      .StaticMethod("FindGameObjectByName", &ZNU::FindGameObjectByName)
      .StaticMethod("FindGameObjectByNameInAllChildren", &ZNU::FindGameObjectByNameInAllChildren)
      .StaticMethod("InstantiatePrefab", [](const std::string& path) { return ZNU::InstantiatePrefab(path); })
      .StaticMethod("InstantiatePrefab",
                    [](const std::string& path, GameObject* parent) { return ZNU::InstantiatePrefab(path, parent); })
      .StaticMethod("InstantiatePrefab",
                    [](const std::string& path, const Vector3& pos, const Quaternion& rot,
                       std::optional<GameObject*> parent) {
                      return ZNU::InstantiatePrefab(path, pos, rot, parent.value_or(nullptr));
                    })
      .StaticMethod("AddChild",
                    [](GameObject* parent, GameObject* child, std::optional<bool> layerFollowParent) {
                      return ZNU::AddChild(parent, child, layerFollowParent.value_or(true));
                    })
      .StaticMethod("CalcLayer", &ZNU::CalcLayer)
      .StaticMethod("SetAllRenderersLayer", &ZNU::SetAllRenderersLayer)
      .StaticMethod("SetShader", &ZNU::SetShader)
      .StaticMethod("CombineMeshCollidersToTarget", &ZNU::CombineMeshCollidersToTarget)
      .StaticMethod("CalcGamaObjectBoundsInWorld", &ZNU::CalcGamaObjectBoundsInWorld)

      // Files and texts. The routine forms answer a host.engine.Routine to
      // start with CoroutineManager:DoAction or Coroutine_Runner:YieldAndCallback.
      .StaticMethod("GetWritableFolderPath", &ZNU::GetWritableFolderPath)
      .StaticMethod("GetCachesFolderPath", &ZNU::GetCachesFolderPath)
      .StaticMethod("ReadFileAllText", [](const std::string& path) { return ZNU::ReadFileAllText(path); })
      .StaticMethod("ReadFileAllText",
                    [](const std::string& path, TAMSEL::Encoding e) { return ZNU::ReadFileAllText(path, e); })
      .StaticMethod("ReadFileAllText",
                    [](std::string path, ZNU::OnFinished done) {
                      return Started(ZNU::ReadFileAllText(std::move(path), std::move(done)));
                    })
      .StaticMethod("ReadFileAllText",
                    [](std::string path, TAMSEL::Encoding e, ZNU::OnFinished done) {
                      return Started(ZNU::ReadFileAllText(std::move(path), e, std::move(done)));
                    })
      .StaticMethod("ReadStreamingAssetsFileAllText",
                    [](const std::string& path) { return ZNU::ReadStreamingAssetsFileAllText(path); })
      .StaticMethod("ReadStreamingAssetsFileAllText",
                    [](std::string path, ZNU::OnFinished done) {
                      return Started(ZNU::ReadStreamingAssetsFileAllText(std::move(path), std::move(done)));
                    })
      .StaticMethod("ReadStreamingAssetsPlist",
                    [](const std::string& path) { return lua::JsonValue{ZNU::ReadStreamingAssetsPlist(path)}; })
      .StaticMethod("ReadStreamingAssetsPlistArray",
                    [](const std::string& path) { return lua::JsonValue{ZNU::ReadStreamingAssetsPlistArray(path)}; })
      .StaticMethod("QueryAllFilePaths",
                    [](const std::string& root, std::optional<bool> needMeta,
                       std::optional<std::vector<std::string>> excludeDir) {
                      return ZNU::QueryAllFilePaths(root, needMeta.value_or(false),
                                                    excludeDir.value_or(std::vector<std::string>{}));
                    })
      .StaticMethod("CreateFileName", &ZNU::CreateFileName)
      // The pooled list reaches Lua as an array table of its items.
      .StaticMethod("CreateFileList",
                    [](const std::string& path, int count, const std::string& suffix, int startNo, int minDigits) {
                      auto list = ZNU::CreateFileList(path, count, suffix, startNo, minDigits);
                      return std::vector<std::string>(list.begin(), list.end());
                    })
      .StaticMethod("ParsePositionString", &ZNU::ParsePositionString)
      .StaticMethod("ParseVector2String", &ZNU::ParseVector2String)
      .StaticMethod("ParseVector3String", &ZNU::ParseVector3String)
      .StaticMethod("ReadDictObjectByKeys",
                    [](const lua::JsonValue& o, const std::vector<std::string>& keys) {
                      return lua::JsonValue{ZNU::ReadDictObjectByKeys(o.value, keys)};
                    })
      .StaticMethod("ReadDictStringByKeys",
                    [](const lua::JsonValue& o, const std::vector<std::string>& keys) {
                      return ZNU::ReadDictStringByKeys(o.value, keys);
                    })
      .StaticMethod("ReadDictFloatByKeys",
                    [](const lua::JsonValue& o, const std::vector<std::string>& keys) {
                      return ZNU::ReadDictFloatByKeys(o.value, keys);
                    })
      .StaticMethod("ReadDictIntByKeys",
                    [](const lua::JsonValue& o, const std::vector<std::string>& keys) {
                      return ZNU::ReadDictIntByKeys(o.value, keys);
                    })
      .StaticMethod("CheckAvailableSpace", &ZNU::CheckAvailableSpace)

      // Small utilities.
      .StaticMethod("GetSystemYMDHMS", &ZNU::GetSystemYMDHMS)
      .StaticMethod("GetSystemYMD", &ZNU::GetSystemYMD)
      .StaticMethod("RandomInt", &ZNU::RandomInt)
      .StaticMethod("CanClick", [](const std::string& key, float t) { return ZNU::CanClick(key, t); })
      .StaticMethod("CanClick", [](float t) { return ZNU::CanClick(t); })
      .StaticMethod("Md5", &ZNU::Md5)
      // Vectors convert as 3D (a 2D table gets z = 0).
      .StaticMethod("Dp2Pixel", [](float dp) { return ZNU::Dp2Pixel(dp); })
      .StaticMethod("Dp2Pixel", [](const Vector3& dp) { return ZNU::Dp2Pixel(dp); })
      .StaticMethod("Pixel2Dp", [](float px) { return ZNU::Pixel2Dp(px); })
      .StaticMethod("Pixel2Dp", [](const Vector3& px) { return ZNU::Pixel2Dp(px); })

      // Geometry and colour.
      .StaticMethod("ClosestPointOnLine",
                    [](Vector2 a, Vector2 b, Vector2 p, Out<Vector2>& retPoint, Out<float>& d) {
                      return ZNU::ClosestPointOnLine(a, b, p, retPoint.value, d.value);
                    })
      .StaticMethod("IsPointInPoly", &ZNU::IsPointInPoly)
      .StaticMethod("IsPointOnLine", &ZNU::IsPointOnLine)
      .StaticMethod("CalcLineIntersection", &ZNU::CalcLineIntersection)
      .StaticMethod("OptimizePolygon",
                    [](const std::vector<Vector2>& in, Out<std::vector<Vector2>>& out, float optimization) {
                      ZNU::OptimizePolygon(in, out.value, optimization);
                    })
      // The 3D form ignores z, so one form serves both.
      .StaticMethod("CalcIncludedAngle", [](Vector2 from, Vector2 to) { return ZNU::CalcIncludedAngle(from, to); })
      .StaticMethod("Clamp", &ZNU::Clamp)
      .StaticMethod("HighPerformanceSin", &ZNU::HighPerformanceSin)
      .StaticMethod("HighPerformanceCos", &ZNU::HighPerformanceCos)
      .StaticMethod("Sqrt", &ZNU::Sqrt)
      .StaticMethod("Hue2RGB", [](float hue, std::optional<float> alpha) { return ZNU::Hue2RGB(hue, alpha.value_or(1.f)); })
      .StaticMethod("RGB2Hue", &ZNU::RGB2Hue);
}

// ---- root object, sound, channel and ad bridges ---------------------------------

void BindRootAndSound() {
  lua::Enum<MoreGameEvent>("MoreGameEvent")
      .Value("Show", MoreGameEvent::Show)
      .Value("Close", MoreGameEvent::Close)
      .Value("Selected", MoreGameEvent::Selected);

  lua::Bind<ZNApplication>("ZNApplication")
      .Base<engine::Component>()
      .StaticField("kObjectName", &ZNApplication::kObjectName)
      .StaticProperty("AppInstance", &ZNApplication::AppInstance)
      .Event("onApplicationDidEnterBackground", &ZNApplication::onApplicationDidEnterBackground)
      .Event("onApplicationWillEnterForeground", &ZNApplication::onApplicationWillEnterForeground)
      .Event("onMoreGameEventCallback", &ZNApplication::onMoreGameEventCallback)
      .Method("ApplicationDidEnterBackground", &ZNApplication::ApplicationDidEnterBackground)
      .Method("ApplicationWillEnterForeground", &ZNApplication::ApplicationWillEnterForeground)
      .Method("OnApplicationStart", &ZNApplication::OnApplicationStart)
      .Method("OnMoreGameEvent", &ZNApplication::OnMoreGameEvent)
      .Method("Native_Callback", &ZNApplication::Native_Callback);

  lua::Record<PlayingEffectInfo>("PlayingEffectInfo")
      .Field("Source", &PlayingEffectInfo::Source)
      .Field("StartTime", &PlayingEffectInfo::StartTime)
      .Field("IsInPool", &PlayingEffectInfo::IsInPool)
      .Field("KeyEffectId", &PlayingEffectInfo::KeyEffectId)
      .Field("IsPause", &PlayingEffectInfo::IsPause);

  using Clip = std::shared_ptr<engine::AudioClip>;
  lua::Bind<ZNSound2D>("ZNSound2D")
      .Base<engine::Component>()
      .StaticField("audioClipPathPrefix", &ZNSound2D::audioClipPathPrefix)
      .StaticEvent("OnMuteCallback", &ZNSound2D::OnMuteCallback)
      .StaticField("EFFECT_SOURCE_POOL_SIZE", &ZNSound2D::EFFECT_SOURCE_POOL_SIZE)
      .StaticField("EFFECT_MIN_PLAY_TIME", &ZNSound2D::EFFECT_MIN_PLAY_TIME)
      .StaticField("kMuteKey", &ZNSound2D::kMuteKey)
      .StaticField("kMuteSoundEffectKey", &ZNSound2D::kMuteSoundEffectKey)
      .StaticField("kMuteBackgroundKey", &ZNSound2D::kMuteBackgroundKey)
      .StaticMethod("PlayBackgroundMusic",
                    [](const std::string& name, std::optional<float> volume, std::optional<float> delay) {
                      ZNSound2D::PlayBackgroundMusic(name, volume.value_or(1.f), delay.value_or(0.f));
                    })
      .StaticMethod("PlayBackgroundMusic",
                    [](const Clip& clip, std::optional<float> volume, std::optional<float> delay) {
                      ZNSound2D::PlayBackgroundMusic(clip, volume.value_or(1.f), delay.value_or(0.f));
                    })
      .StaticMethod("SetBackgroundMusicVolume", &ZNSound2D::SetBackgroundMusicVolume)
      .StaticMethod("StopBackgroundMusic", &ZNSound2D::StopBackgroundMusic)
      .StaticMethod("PauseBackgroundMusic", &ZNSound2D::PauseBackgroundMusic)
      .StaticMethod("ResumeBackgroundMusic", &ZNSound2D::ResumeBackgroundMusic)
      .StaticMethod("PlayEffect",
                    [](const std::string& name, std::optional<bool> loop, std::optional<float> volume,
                       std::optional<float> delay) {
                      return ZNSound2D::PlayEffect(name, loop.value_or(false), volume.value_or(1.f), delay.value_or(0.f));
                    })
      .StaticMethod("PlayEffect",
                    [](const Clip& clip, std::optional<bool> loop, std::optional<float> volume,
                       std::optional<float> delay) {
                      return ZNSound2D::PlayEffect(clip, loop.value_or(false), volume.value_or(1.f), delay.value_or(0.f));
                    })
      .StaticMethod("PlayEffectOneShot",
                    [](const std::string& name, std::optional<float> volume) {
                      ZNSound2D::PlayEffectOneShot(name, volume.value_or(1.f));
                    })
      .StaticMethod("PlayEffectOneShot",
                    [](const Clip& clip, std::optional<float> volume) {
                      ZNSound2D::PlayEffectOneShot(clip, volume.value_or(1.f));
                    })
      .StaticMethod("StopEffect", &ZNSound2D::StopEffect)
      .StaticMethod("StopAllEffect", &ZNSound2D::StopAllEffect)
      .StaticMethod("IsPlaying", &ZNSound2D::IsPlaying)
      .StaticMethod("PauseEffect", &ZNSound2D::PauseEffect)
      .StaticMethod("ResumeEffect", &ZNSound2D::ResumeEffect)
      .StaticMethod("FindEffect", &ZNSound2D::FindEffect)
      .StaticProperty("Mute", &ZNSound2D::Mute, &ZNSound2D::set_Mute)
      .StaticProperty("MuteSoundEffect", &ZNSound2D::MuteSoundEffect, &ZNSound2D::set_MuteSoundEffect)
      .StaticProperty("MuteBackground", &ZNSound2D::MuteBackground, &ZNSound2D::set_MuteBackground)
      .StaticMethod("CreateAudioListener", &ZNSound2D::CreateAudioListener)
      .StaticMethod("RemoveAudioListener", &ZNSound2D::RemoveAudioListener)
      .Method("StopEffectImmediate", &ZNSound2D::StopEffectImmediate)
      .Method("StopAllEffectImmediate", &ZNSound2D::StopAllEffectImmediate)
      .Method("QueryEffect", &ZNSound2D::QueryEffect)
      .Method("InitAudioListener", &ZNSound2D::InitAudioListener)
      .Method("DeleteAudioListener", &ZNSound2D::DeleteAudioListener);

  lua::Bind<ZNChannelUtils>("ZNChannelUtils")
      .StaticField("kJavaClass", &ZNChannelUtils::kJavaClass)
      .StaticField("kMethod", &ZNChannelUtils::kMethod)
      .StaticMethod("CallAction_RetStr", &ZNChannelUtils::CallAction_RetStr)
      .StaticMethod("CallAction_RetBool", &ZNChannelUtils::CallAction_RetBool)
      .StaticMethod("IsAllowInfo", &ZNChannelUtils::IsAllowInfo)
      .StaticMethod("IsAllowLikeUs", &ZNChannelUtils::IsAllowLikeUs)
      .StaticMethod("IsAllowContactUs", &ZNChannelUtils::IsAllowContactUs)
      .StaticMethod("IsAllowRateUs", &ZNChannelUtils::IsAllowRateUs)
      .StaticMethod("IsAllowReadBtn", &ZNChannelUtils::IsAllowReadBtn)
      .StaticMethod("IsAllowForParent", &ZNChannelUtils::IsAllowForParent)
      .StaticMethod("IsNotchScreen", &ZNChannelUtils::IsNotchScreen)
      .StaticMethod("GetNotchWidth", &ZNChannelUtils::GetNotchWidth)
      .StaticMethod("GetLanguageByChannel", &ZNChannelUtils::GetLanguageByChannel)
      .StaticMethod("IsAllowMoreGame", &ZNChannelUtils::IsAllowMoreGame);

  lua::Bind<ZNAdUtils>("ZNAdUtils")
      .StaticField("kJavaClass", &ZNAdUtils::kJavaClass)
      .StaticField("kMethod", &ZNAdUtils::kMethod)
      .StaticField("IOSInGameEnabled", &ZNAdUtils::IOSInGameEnabled)
      .StaticMethod("CallAction_Void", &ZNAdUtils::CallAction_Void)
      .StaticMethod("ShowChartboost", &ZNAdUtils::ShowChartboost)
      .StaticMethod("SetAdSwitch", &ZNAdUtils::SetAdSwitch);
  lua::Enum<ZNAdUtils::ChartboostLevel>("ZNAdUtils.ChartboostLevel")
      .Value("LEVEL_START_UP", ZNAdUtils::ChartboostLevel::LEVEL_START_UP)
      .Value("LEVEL_CLICK_PLAY_BUTTON", ZNAdUtils::ChartboostLevel::LEVEL_CLICK_PLAY_BUTTON)
      .Value("LEVEL_RESUME", ZNAdUtils::ChartboostLevel::LEVEL_RESUME)
      .Value("LEVEL_PICTURE", ZNAdUtils::ChartboostLevel::LEVEL_PICTURE)
      .Value("LEVEL_LOADING_IN_GAME", ZNAdUtils::ChartboostLevel::LEVEL_LOADING_IN_GAME)
      .Value("LEVEL_LOADING_OUT_GAME", ZNAdUtils::ChartboostLevel::LEVEL_LOADING_OUT_GAME);
}

}  // namespace

void RegisterShellBindings() {
  RegisterCoreBindings();
  // The registry is the record of what is bound, so this runs again after ResetBindings().
  if (engine::lua::detail::Registry::Get().FindClass(typeid(ZNUtils))) return;
  // All static: the one shared instance carries no state, so Lua may hold it.
  auto utils = lua::Bind<ZNUtils>("ZNUtils").LongLived().StaticProperty("SharedInstance", [] {
    return &ZNUtils::SharedInstance();
  });
  BindNativeCalls(utils);
  BindNativeMessages(utils);
  BindLocalUtils(utils);
  BindRootAndSound();
}
