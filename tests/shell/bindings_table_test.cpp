// The Lua bindings the content scripts rely on: a table of every
// script-facing (class, member) that must be reachable from Lua, and calls
// from Lua through the engine, core and shell bindings that show they work
// end to end (queues over frames, native answers and messages, transforms,
// preferences, destroyed objects).
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/CoroutineManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/native/Bridge.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/WorldTest.h"
#include "shell/ShellTypes.h"
#include "shell/ZNApplication.h"
#include "shell/ZNSound2D.h"
#include "shell/ZNUtils.h"

using engine::lua::BindingRow;
using engine::native::Bridge;
using engine::testing::LogCapture;

namespace {

// Records what SendMessage hands over, by the type it arrives as.
class Ear : public engine::Component {
 public:
  // One entry per message, in the order of arrival, so a test can compare the whole sequence at
  // once.
  std::vector<std::string> heard;
  void Awake() override {
    // The handler is registered in Awake so that it is in place before a script sends anything.
    // Each any_cast takes a pointer, which gives null on another type instead of throwing, and
    // matches the exact type only. A float therefore can't be mistaken for an int, and a type
    // outside the list ends up as "other".
    OnMessage("Hear", [this](const std::any& a) {
      // A message sent without an argument arrives as an empty any. It is checked first so that it
      // is recorded as "none" and not as "other".
      if (!a.has_value()) heard.push_back("none");
      else if (auto* s = std::any_cast<std::string>(&a)) heard.push_back("string:" + *s);
      else if (auto* i = std::any_cast<int>(&a)) heard.push_back("int:" + std::to_string(*i));
      else if (auto* f = std::any_cast<float>(&a)) heard.push_back("float:" + std::to_string(*f));
      else if (auto* b = std::any_cast<bool>(&a)) heard.push_back(std::string("bool:") + (*b ? "true" : "false"));
      else if (std::any_cast<engine::lua::Table>(&a)) heard.push_back("table");
      else heard.push_back("other");
    });
  }
};

// Every member the scripts use, one row per line; later layers add theirs.
const std::vector<BindingRow> kScriptFacing = {
    // ---- engine: objects and components
    {"engine.Object", "name"},
    {"engine.Object", "GetInstanceID"},
    {"engine.Object", "Destroy"},
    {"engine.Object", "DontDestroyOnLoad"},
    {"engine.Object", "Instantiate"},
    {"engine.GameObject", "Create"},
    {"engine.GameObject", "new"},
    {"engine.GameObject", "Find"},
    {"engine.GameObject", "SetActive"},
    {"engine.GameObject", "activeSelf"},
    {"engine.GameObject", "activeInHierarchy"},
    {"engine.GameObject", "layer"},
    {"engine.GameObject", "tag"},
    {"engine.GameObject", "CompareTag"},
    {"engine.GameObject", "transform"},
    {"engine.GameObject", "AddComponent"},
    {"engine.GameObject", "GetComponent"},
    {"engine.GameObject", "SendMessage"},
    {"engine.GameObject", "BroadcastMessage"},
    {"engine.GameObject", "Destroy"},
    {"engine.GameObject", "DontDestroyOnLoad"},
    {"engine.GameObject", "Instantiate"},
    {"engine.GameObject", "name"},
    {"engine.GameObject", "GetInstanceID"},
    {"engine.Component", "gameObject"},
    {"engine.Component", "transform"},
    {"engine.Component", "enabled"},
    {"engine.Component", "name"},
    {"engine.Transform", "position"},
    {"engine.Transform", "localPosition"},
    {"engine.Transform", "rotation"},
    {"engine.Transform", "localRotation"},
    {"engine.Transform", "localScale"},
    {"engine.Transform", "lossyScale"},
    {"engine.Transform", "eulerAngles"},
    {"engine.Transform", "localEulerAngles"},
    {"engine.Transform", "parent"},
    {"engine.Transform", "SetParent"},
    {"engine.Transform", "GetChild"},
    {"engine.Transform", "childCount"},
    {"engine.Transform", "Find"},
    {"engine.Transform", "Translate"},
    {"engine.Transform", "Rotate"},
    {"engine.Transform", "LookAt"},
    {"engine.Transform", "TransformPoint"},
    {"engine.Transform", "InverseTransformPoint"},
    {"engine.Transform", "gameObject"},
    // ---- engine: math records
    {"engine.Vector2", "x"},
    {"engine.Vector2", "y"},
    {"engine.Vector2", "zero"},
    {"engine.Vector2", "one"},
    {"engine.Vector2", "New"},
    {"engine.Vector2", "Dot"},
    {"engine.Vector2", "Distance"},
    {"engine.Vector2", "Lerp"},
    {"engine.Vector3", "x"},
    {"engine.Vector3", "y"},
    {"engine.Vector3", "z"},
    {"engine.Vector3", "zero"},
    {"engine.Vector3", "one"},
    {"engine.Vector3", "up"},
    {"engine.Vector3", "forward"},
    {"engine.Vector3", "New"},
    {"engine.Vector3", "Dot"},
    {"engine.Vector3", "Cross"},
    {"engine.Vector3", "Distance"},
    {"engine.Vector3", "Lerp"},
    {"engine.Vector3", "MoveTowards"},
    {"engine.Vector3", "Normalize"},
    {"engine.Vector3", "magnitude"},
    {"engine.Vector4", "x"},
    {"engine.Vector4", "w"},
    {"engine.Vector4", "zero"},
    {"engine.Vector4", "Dot"},
    {"engine.Vector4", "Lerp"},
    {"engine.Quaternion", "x"},
    {"engine.Quaternion", "w"},
    {"engine.Quaternion", "identity"},
    {"engine.Quaternion", "Euler"},
    {"engine.Quaternion", "AngleAxis"},
    {"engine.Quaternion", "LookRotation"},
    {"engine.Quaternion", "Inverse"},
    {"engine.Quaternion", "Angle"},
    {"engine.Quaternion", "Slerp"},
    {"engine.Quaternion", "Lerp"},
    {"engine.Quaternion", "eulerAngles"},
    {"engine.Color", "r"},
    {"engine.Color", "g"},
    {"engine.Color", "b"},
    {"engine.Color", "a"},
    {"engine.Color", "white"},
    {"engine.Color", "clear"},
    {"engine.Color", "Lerp"},
    {"engine.Rect", "x"},
    {"engine.Rect", "y"},
    {"engine.Rect", "width"},
    {"engine.Rect", "height"},
    {"engine.Rect", "Contains"},
    {"engine.Rect", "Overlaps"},
    {"engine.Rect", "zero"},
    // ---- engine: frame, input, device
    {"engine.Time", "deltaTime"},
    {"engine.Time", "time"},
    {"engine.Time", "unscaledDeltaTime"},
    {"engine.Time", "unscaledTime"},
    {"engine.Time", "frameCount"},
    {"engine.Time", "timeScale"},
    {"engine.Time", "fixedDeltaTime"},
    {"engine.Time", "realtimeSinceStartup"},
    {"engine.Input", "GetMouseButton"},
    {"engine.Input", "GetMouseButtonDown"},
    {"engine.Input", "GetMouseButtonUp"},
    {"engine.Input", "mousePosition"},
    {"engine.Input", "touchCount"},
    {"engine.Input", "GetTouch"},
    {"engine.Input", "GetKey"},
    {"engine.Input", "GetKeyDown"},
    {"engine.Input", "GetKeyUp"},
    {"engine.Input", "multiTouchEnabled"},
    {"engine.Touch", "fingerId"},
    {"engine.Touch", "position"},
    {"engine.Touch", "deltaPosition"},
    {"engine.Touch", "phase"},
    {"engine.Touch", "tapCount"},
    {"engine.Screen", "width"},
    {"engine.Screen", "height"},
    {"engine.Screen", "dpi"},
    {"engine.Screen", "safeArea"},
    {"engine.Application", "version"},
    {"engine.Application", "identifier"},
    {"engine.Application", "platform"},
    {"engine.Application", "systemLanguage"},
    {"engine.Application", "Quit"},
    {"engine.Application", "targetFrameRate"},
    {"engine.Application", "internetReachability"},
    {"engine.Application", "persistentDataPath"},
    {"engine.Log", "Info"},
    {"engine.Log", "Warning"},
    {"engine.Log", "Error"},
    {"engine.Prefs", "SetInt"},
    {"engine.Prefs", "GetInt"},
    {"engine.Prefs", "SetFloat"},
    {"engine.Prefs", "GetFloat"},
    {"engine.Prefs", "SetString"},
    {"engine.Prefs", "GetString"},
    {"engine.Prefs", "HasKey"},
    {"engine.Prefs", "DeleteKey"},
    {"engine.Prefs", "DeleteAll"},
    {"engine.Prefs", "Save"},
    // ---- engine: scenes, assets, cameras, ray casts, audio
    {"engine.SceneManager", "LoadScene"},
    {"engine.SceneManager", "LoadSceneAsync"},
    {"engine.SceneManager", "GetActiveScene"},
    {"engine.Scene", "name"},
    {"engine.AsyncOperation", "isDone"},
    {"engine.AsyncOperation", "progress"},
    {"engine.Resources", "Load"},
    {"engine.TextAsset", "text"},
    {"engine.Camera", "main"},
    {"engine.Camera", "ScreenToWorldPoint"},
    {"engine.Camera", "WorldToScreenPoint"},
    {"engine.Camera", "ScreenPointToRay"},
    {"engine.Physics", "Raycast"},
    {"engine.RaycastHit", "point"},
    {"engine.RaycastHit", "normal"},
    {"engine.RaycastHit", "distance"},
    {"engine.RaycastHit", "collider"},
    {"engine.Ray", "origin"},
    {"engine.Ray", "direction"},
    {"engine.AudioClip", "length"},
    {"engine.AudioSource", "clip"},
    {"engine.AudioSource", "volume"},
    {"engine.AudioSource", "loop"},
    {"engine.AudioSource", "isPlaying"},
    {"engine.AudioSource", "Play"},
    {"engine.AudioSource", "Stop"},
    {"engine.AudioSource", "Pause"},
    // ---- engine: waits and enums
    {"engine", "WaitForSeconds"},
    {"engine", "WaitForSecondsRealtime"},
    {"engine", "WaitForEndOfFrame"},
    {"engine", "WaitForFixedUpdate"},
    {"engine", "WaitUntil"},
    {"engine.LoadSceneMode", "Single"},
    {"engine.LoadSceneMode", "Additive"},
    {"engine.TouchPhase", "Began"},
    {"engine.TouchPhase", "Moved"},
    {"engine.TouchPhase", "Stationary"},
    {"engine.TouchPhase", "Ended"},
    {"engine.TouchPhase", "Canceled"},
    {"engine.KeyCode", "Escape"},
    {"engine.KeyCode", "Space"},
    {"engine.KeyCode", "A"},
    {"engine.KeyCode", "Alpha0"},
    {"engine.KeyCode", "F12"},
    {"engine.SystemLanguage", "Chinese"},
    {"engine.SystemLanguage", "English"},
    {"engine.SystemLanguage", "ChineseSimplified"},
    {"engine.RuntimePlatform", "Android"},
    {"engine.RuntimePlatform", "IPhonePlayer"},
    {"engine.NetworkReachability", "NotReachable"},
    {"engine.NetworkReachability", "ReachableViaLocalAreaNetwork"},

    // ---- core: action queues
    {"CoroutineManager", "new"},
    {"CoroutineManager", "Instance"},
    {"CoroutineManager", "DoAction"},
    {"CoroutineManager", "DoActionWithDelay"},
    {"CoroutineManager", "QueueAction"},
    {"CoroutineManager", "ImmediateAction"},
    {"CoroutineManager", "ClearQueue"},
    {"CoroutineManager", "Dispose"},
    {"CoroutineManager", "MaxRunningCoroutinesCount"},
    {"CoroutineRunner", "ActionOneByOne"},
    {"CoroutineRunner", "ActionOneByOneWithDelay"},
    {"CoroutineRunner", "ActionAfterDelay"},
    {"CoroutineRunner", "DelayBetweenActions"},
    {"CoroutineRunner", "InfiniteDoOneAction"},
    {"CoroutineRunner", "EveryFrameDoOneAction"},
    {"CoroutineRunner", "WWWLoader"},
    {"Coroutine_Runner", "YieldAndCallback"},
    // ---- core: settings
    {"SettingReader", "new"},
    {"SettingReader", "ScriptableObject"},
    {"SettingReader", "ScriptableObjectAssetNameInResources"},
    {"SettingReader", "SubGameScriptableObjectAssetNameInResources"},
    {"SettingAsset", "Language"},
    {"SettingAsset", "isSingleGameApp"},
    {"SettingAsset", "isLoadFromAssetBundle"},
    {"SettingAsset", "GameName"},
    {"SettingAsset", "MainAppName"},
    {"SettingAsset", "isUseProductionServerInDebug"},
    {"SettingAsset", "nativeInstallGame"},
    {"SettingAsset", "IsNeedHotFix"},
    {"SettingAsset", "IsRealtimeHotFix"},
    {"SettingAsset", "IsStaging"},
    {"SettingAsset", "IsEducationalApp"},
    {"SettingAsset", "IsUsingServer"},
    {"SettingAsset", "IsClearCache"},
    {"SettingAsset", "PromoteGames"},
    {"SettingAsset", "IsLogEnabled"},
    {"SettingAsset", "CommandPostions"},
    {"SettingAsset", "IsParentControlEnable"},
    {"SettingAsset", "showHealthNotice"},
    {"SettingAsset", "showTamselGameCode"},
    {"SettingAsset", "code1"},
    {"SettingAsset", "code2"},
    {"SettingAsset", "code3"},
    {"SettingAsset", "code4"},
    {"SettingAsset", "code5"},
    {"SettingAsset", "code6"},
    {"SettingAsset", "BaseUrl"},
    {"SettingAsset", "RootFolder"},
    {"SettingAsset", "BuildTime"},
    {"SettingAsset", "IsLoadFromWeb"},
    {"SettingAsset", "GetCopyRightString"},
    {"SettingAsset", "GetBaseUrl"},
    {"keyValuePair", "key"},
    {"keyValuePair", "value"},
    {"RuntimeDebug.CommandPosEnum", "LeftTop"},
    {"RuntimeDebug.CommandPosEnum", "Left"},
    // ---- core: helpers, hashing, shared constants
    {"TollbrookMain.Extensions", "ToFloatArray"},
    {"TollbrookMain.Extensions", "ToIntArray"},
    {"TollbrookMain.Extensions", "DeleteDirectory"},
    {"TollbrookMain.Extensions", "MoveDirectory"},
    {"TAMSEL.CryptUtils", "Md5"},
    {"TAMSEL.CryptUtils", "Md5FromFile"},
    {"TAMSEL.CryptUtils", "CRC32"},
    {"TAMSEL.Encoding", "UTF8"},
    {"TAMSEL.Encoding", "ASCII"},
    {"G", "QuarterSeconds"},
    {"G", "HalfSeconds"},
    {"G", "OneSecond"},
    {"G", "TwoSeconds"},
    {"G", "ThreeSeconds"},
    {"G", "FiveSeconds"},
    {"G", "TenSeconds"},
    {"G", "SPEED_LIMITATION"},
    {"G", "CACHE_DATA_HOURS"},
    {"G", "BASE_PROMOTE_URL"},
    {"G", "AD_URL_INTERSITIAL"},
    {"G", "AD_ICON_ENTRY_URL"},
    {"G", "BASE_URL"},
    {"G", "AD_URL_MANAGE_INFO"},
    {"G", "REPORT_BASE_URL"},
    {"G", "REPORT_URL_AD"},
    {"G", "AD_ACTION_GET"},
    {"G", "AD_ACTION_BUFFER"},
    {"G", "AD_ACTION_SHOW"},
    {"G", "AD_ACTION_CLICK"},
    {"G", "AD_ACTION_INSTALL"},
    {"G", "GAME_ACTION_LAUNCH"},
    {"G", "GAME_ACTION_INSTALL"},
    {"G", "GAME_ACTION_ACTIVE"},
    {"G", "GAME_ACTION_SESSION_IN"},
    {"G", "GAME_ACTION_SESSION_OUT"},
    {"G", "AD_SOURCE_INNER"},
    {"G", "AD_SOURCE_OUTER"},
    {"G", "AD_SOURCE_MOREGAME"},
    {"G", "AD_SHOW_TYPE_SPLASH"},
    {"G", "AD_SHOW_TYPE_BANNER"},
    {"G", "AD_SHOW_TYPE_INTER"},
    {"G", "AD_SHOW_TYPE_VIDEO"},
    {"G", "AD_SHOW_TYPE_FLOAT"},
    {"G", "AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY"},
    {"G", "AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN"},
    {"G", "AD_SHOW_TYPE_MOREGAME_PROMOTION"},
    {"G", "IsCacheValid"},
    {"G", "GetDateString"},
    {"G", "DEFAULT_URL_ANDROID"},
    {"NetWorkUtils", "GetIP"},
    {"NetWorkUtils.ADDRESSFAM", "IPv4"},
    {"NetWorkUtils.ADDRESSFAM", "IPv6"},

    // ---- shell: the three calls, answer words, cached answers, constants
    {"ZNUtils", "SharedInstance"},
    {"ZNUtils", "CallAction_Void"},
    {"ZNUtils", "CallAction_Retstr"},
    {"ZNUtils", "CallAction_Void_Callback"},
    {"ZNUtils", "SetTamselNativeAndroidVersion"},
    {"ZNUtils", "IsUseNewAndroidAdRule"},
    {"ZNUtils", "ACTION_RESULT_YES"},
    {"ZNUtils", "ACTION_RESULT_NO"},
    {"ZNUtils", "ACTION_RESULT_OK"},
    {"ZNUtils", "s_deviceType"},
    {"ZNUtils", "s_storeName"},
    {"ZNUtils", "sChannelName"},
    {"ZNUtils", "ADSIZE_BANNER"},
    {"ZNUtils", "ADSIZE_IAB_MRECT"},
    {"ZNUtils", "ADSIZE_IAB_BANNER"},
    {"ZNUtils", "ADSIZE_IAB_LEADERBOARD"},
    {"ZNUtils", "ADSIZE_BANNER_AUTO"},
    {"ZNUtils", "ADPOS_X_LEFT"},
    {"ZNUtils", "ADPOS_X_CENTER"},
    {"ZNUtils", "ADPOS_Y_TOP"},
    {"ZNUtils", "ADPOS_Y_BOTTOM"},
    {"ZNUtils", "MOREGAME_BUTTON_POS_X_RIGHT"},
    {"ZNUtils", "MOREGAME_BUTTON_POS_Y_BOTTOM"},
    {"ZNUtils", "MOREGAME_TEXT_HIDE"},
    {"ZNUtils", "MOREGAME_TEXT_COLOR_WHITE"},
    {"ZNUtils", "MOREGAME_TEXT_COLOR_BLACK"},
    {"ZNUtils.ChartboostLocation", "Default"},
    {"ZNUtils.ChartboostLocation", "Startup"},
    {"ZNUtils.ChartboostLocation", "HomeScreen"},
    {"ZNUtils.ChartboostLocation", "LevelComplete"},
    {"ZNUtils.GDPRConsentStatus", "SDK_NOT_INITIALIZED"},
    {"ZNUtils.GDPRConsentStatus", "HAS_USER_CONSENT"},
    {"ZNUtils.GDPRConsentStatus", "NO_USER_CONSENT"},
    {"ZNUtils.ReviewStatus", "Uninitialized"},
    {"ZNUtils.ReviewStatus", "NotInReview"},
    {"ZNUtils.ReviewStatus", "InReview"},
    // ---- shell: app and device facts
    {"ZNUtils", "GetThisAppVerName"},
    {"ZNUtils", "GetAppBundleID"},
    {"ZNUtils", "GetChannelName"},
    {"ZNUtils", "GetDeviceType"},
    {"ZNUtils", "GetPlatformStoreName"},
    {"ZNUtils", "GetDeviceUID"},
    {"ZNUtils", "GetDeviceOSFullname"},
    {"ZNUtils", "GetVantorBIStyleDeviceType"},
    {"ZNUtils", "IsNetworkAvailable"},
    {"ZNUtils", "IsWifiNetworkAvailable"},
    {"ZNUtils", "GetLocaleCountryCode"},
    {"ZNUtils", "GetTemporaryFolderPath"},
    {"ZNUtils", "CheckPermission"},
    {"ZNUtils", "GetGDPRAdsConsent"},
    {"ZNUtils", "IsMoreGameEnabled"},
    {"ZNUtils", "IsInterstitialReady"},
    {"ZNUtils", "IsAdsVisible"},
    {"ZNUtils", "IsAdsReallyVisible"},
    {"ZNUtils", "GetAdsRealSize"},
    {"ZNUtils", "IsOfferwallReady"},
    {"ZNUtils", "IsIPhone"},
    {"ZNUtils", "IsIPad"},
    {"ZNUtils", "IsIPhone5"},
    {"ZNUtils", "IsIosLowPerformanceDevice"},
    {"ZNUtils", "IsIosLowPerformanceDeviceIPad2"},
    {"ZNUtils", "IsIosLowPerformanceDeviceIPad2Mini1"},
    {"ZNUtils", "IsIosRetina"},
    {"ZNUtils", "HasIDFA"},
    {"ZNUtils", "IsAuditPackage"},
    {"ZNUtils", "IsInReviewStatus"},
    {"ZNUtils", "getIOSDisplayScaleTimes"},
    {"ZNUtils", "GetDeviceOSVersion"},
    {"ZNUtils", "IsFirstRunAfterInstall"},
    // ---- shell: links, mail, sharing, dialogs
    {"ZNUtils", "OpenURL"},
    {"ZNUtils", "SendEMail"},
    {"ZNUtils", "CorvidaUploadPhoto"},
    {"ZNUtils", "SharePhoto"},
    {"ZNUtils", "RichSharePhoto"},
    {"ZNUtils", "ShowMessageBox"},
    {"ZNUtils", "ShowMessageBoxYesNo"},
    {"ZNUtils", "ShowAwardDialog"},
    {"ZNUtils", "ShowForParentDialog"},
    {"ZNUtils", "ShowARCamera"},
    {"ZNUtils", "PlayUIImpactFeedback"},
    {"ZNUtils", "RequestCameraPermission"},
    // ---- shell: rating
    {"ZNUtils", "CheckRatingOnStartup"},
    {"ZNUtils", "PromptForRating"},
    {"ZNUtils", "FirstTimeRating"},
    {"ZNUtils", "CallRating"},
    {"ZNUtils", "SetRateClickCallbackEnabled"},
    {"ZNUtils", "RateDoRating"},
    // ---- shell: banners, interstitials, feed list, offer wall, consent
    {"ZNUtils", "ShowAds"},
    {"ZNUtils", "HideAds"},
    {"ZNUtils", "PrepareAdsFullScreen"},
    {"ZNUtils", "ShowAdsFullScreen"},
    {"ZNUtils", "ShowChartboost"},
    {"ZNUtils", "ShowChartboostOnPlayButton"},
    {"ZNUtils", "ChartboostParentControlPass"},
    {"ZNUtils", "SetUseReplacementInterstitial"},
    {"ZNUtils", "ShowFeedList"},
    {"ZNUtils", "HideFeedList"},
    {"ZNUtils", "ShowOfferwall"},
    {"ZNUtils", "CheckOfferwallRewardOnStartup"},
    {"ZNUtils", "setGDPRAdsConsent"},
    {"ZNUtils", "GetOnOfferwallCallbackInvokeListCount"},
    // ---- shell: more games
    {"ZNUtils", "ShowMoreGameButton"},
    {"ZNUtils", "HideMoreGameButton"},
    {"ZNUtils", "UpdateMoreGameData"},
    {"ZNUtils", "ShowMoreGameDialog"},
    {"ZNUtils", "RequestMoreGameData"},
    {"ZNUtils", "SetMoreGameDialogClickCallbackEnabled"},
    {"ZNUtils", "MoreGameDialogClickContinue"},
    {"ZNUtils", "ReportMoreGameShow"},
    {"ZNUtils", "ReportMoreGameClick"},
    {"ZNUtils", "ShowMoreGame"},
    {"ZNUtils", "HideMoreGame"},
    {"ZNUtils", "ShowPromoteInter"},
    {"ZNUtils", "InitPromote"},
    // ---- shell: analytics, game services, sign-in, notifications
    {"ZNUtils", "UmengEvent"},
    {"ZNUtils", "setMaxUserID"},
    {"ZNUtils", "GameCenterLogin"},
    {"ZNUtils", "GameCenterShowLeaderBoard"},
    {"ZNUtils", "GameCenterShowAchievement"},
    {"ZNUtils", "GameCenterSubmitScore"},
    {"ZNUtils", "GameCenterSubmitAchievement"},
    {"ZNUtils", "ShowHuaweiSignInButton"},
    {"ZNUtils", "HideHuaweiSignInButton"},
    {"ZNUtils", "RegisterNotification"},
    {"ZNUtils", "ClearAllLocalNotifications"},
    {"ZNUtils", "AddLocalNotification"},
    {"ZNUtils", "AddCommonLocalNotifications"},
    // ---- shell: native messages and static events
    {"ZNUtils", "ACTION_MESSAGE_SEPARATOR"},
    {"ZNUtils", "adClickSource"},
    {"ZNUtils", "interstitialSource"},
    {"ZNUtils", "rewardedVideoSource"},
    {"ZNUtils", "s_getFreeUnlockedMap"},
    {"ZNUtils", "s_lastWatchGetFreeLockKey"},
    {"ZNUtils", "Native_Callback"},
    {"ZNUtils", "HandleActionCallback"},
    {"ZNUtils", "Broadcast"},
    {"ZNUtils", "InvokeMoreGameEvent"},
    {"ZNUtils", "OnGetFreeRewardVideoStart"},
    {"ZNUtils", "OnGetFreeRewardVideoCallback"},
    {"ZNUtils", "OnGetFreeRewardVideoClose"},
    {"ZNUtils", "OnInterstitialStart"},
    {"ZNUtils", "OnInterstitialStop"},
    {"ZNUtils", "OnInterstitialFail"},
    {"ZNUtils", "OnAdsClick"},
    {"ZNUtils", "OnFeedListShow"},
    {"ZNUtils", "OnFeedListHide"},
    {"ZNUtils", "OnBannerShow"},
    {"ZNUtils", "OnBannerHide"},
    {"ZNUtils", "OnMoreGameShow"},
    {"ZNUtils", "OnMoreGameHide"},
    {"ZNUtils", "OnMoreGameButtonClickedCallback"},
    {"ZNUtils", "OnChartboostParentControlCallback"},
    {"ZNUtils", "OnMoreGameDialogClickedCallback"},
    {"ZNUtils", "OnRateClickedCallback"},
    {"ZNUtils", "OnOfferwallCallback"},
    {"ZNUtils", "OnShowGDPRDialog"},
    {"ZNUtils", "OnShareResultCallback"},
    {"ZNUtils", "OnRequestCameraPermissionCallback"},
    // ---- shell: the rewarded-video convention
    {"ZNUtils", "IsGetFreeRewardVideoReady"},
    {"ZNUtils", "PlayGetFreeRewardVideo"},
    {"ZNUtils", "IsGetFreeUnlocked"},
    {"ZNUtils", "SetGetFreeUnlocked"},
    {"ZNUtils", "ClearGetFreeUnlocked"},
    {"ZNUtils", "GetLastRewardVideoLockKey"},
    // ---- shell: local utilities
    {"ZNUtils", "s_sin_values"},
    {"ZNUtils", "s_canClickLastTimeMap"},
    {"ZNUtils", "IsScreenPointHitGameObject"},
    {"ZNUtils", "IsWorldPointHitGameObject"},
    {"ZNUtils", "ScreenPointRaycastClosestPoint"},
    {"ZNUtils", "QueryPositionInScreen"},
    {"ZNUtils", "QueryDistanceInScreen"},
    {"ZNUtils", "FindGameObjectByName"},
    {"ZNUtils", "FindGameObjectByNameInAllChildren"},
    {"ZNUtils", "InstantiatePrefab"},
    {"ZNUtils", "AddChild"},
    {"ZNUtils", "CalcLayer"},
    {"ZNUtils", "SetAllRenderersLayer"},
    {"ZNUtils", "SetShader"},
    {"ZNUtils", "CombineMeshCollidersToTarget"},
    {"ZNUtils", "CalcGamaObjectBoundsInWorld"},
    {"ZNUtils", "GetWritableFolderPath"},
    {"ZNUtils", "GetCachesFolderPath"},
    {"ZNUtils", "ReadFileAllText"},
    {"ZNUtils", "ReadStreamingAssetsFileAllText"},
    {"ZNUtils", "ReadStreamingAssetsPlist"},
    {"ZNUtils", "ReadStreamingAssetsPlistArray"},
    {"ZNUtils", "QueryAllFilePaths"},
    {"ZNUtils", "CreateFileName"},
    {"ZNUtils", "CreateFileList"},
    {"ZNUtils", "ParsePositionString"},
    {"ZNUtils", "ParseVector2String"},
    {"ZNUtils", "ParseVector3String"},
    {"ZNUtils", "ReadDictObjectByKeys"},
    {"ZNUtils", "ReadDictStringByKeys"},
    {"ZNUtils", "ReadDictFloatByKeys"},
    {"ZNUtils", "ReadDictIntByKeys"},
    {"ZNUtils", "CheckAvailableSpace"},
    {"ZNUtils", "GetSystemYMDHMS"},
    {"ZNUtils", "GetSystemYMD"},
    {"ZNUtils", "RandomInt"},
    {"ZNUtils", "CanClick"},
    {"ZNUtils", "Md5"},
    {"ZNUtils", "Dp2Pixel"},
    {"ZNUtils", "Pixel2Dp"},
    {"ZNUtils", "ClosestPointOnLine"},
    {"ZNUtils", "IsPointInPoly"},
    {"ZNUtils", "IsPointOnLine"},
    {"ZNUtils", "CalcLineIntersection"},
    {"ZNUtils", "OptimizePolygon"},
    {"ZNUtils", "CalcIncludedAngle"},
    {"ZNUtils", "Clamp"},
    {"ZNUtils", "HighPerformanceSin"},
    {"ZNUtils", "HighPerformanceCos"},
    {"ZNUtils", "Sqrt"},
    {"ZNUtils", "Hue2RGB"},
    {"ZNUtils", "RGB2Hue"},
    // ---- shell: root object and sound
    {"ZNApplication", "AppInstance"},
    {"ZNApplication", "onApplicationDidEnterBackground"},
    {"ZNApplication", "onApplicationWillEnterForeground"},
    {"ZNApplication", "onMoreGameEventCallback"},
    {"ZNApplication", "ApplicationDidEnterBackground"},
    {"ZNApplication", "ApplicationWillEnterForeground"},
    {"ZNApplication", "OnApplicationStart"},
    {"ZNApplication", "OnMoreGameEvent"},
    {"ZNApplication", "Native_Callback"},
    {"MoreGameEvent", "Show"},
    {"MoreGameEvent", "Close"},
    {"MoreGameEvent", "Selected"},
    {"ZNSound2D", "audioClipPathPrefix"},
    {"ZNSound2D", "OnMuteCallback"},
    {"ZNSound2D", "EFFECT_SOURCE_POOL_SIZE"},
    {"ZNSound2D", "EFFECT_MIN_PLAY_TIME"},
    {"ZNSound2D", "PlayBackgroundMusic"},
    {"ZNSound2D", "SetBackgroundMusicVolume"},
    {"ZNSound2D", "StopBackgroundMusic"},
    {"ZNSound2D", "PauseBackgroundMusic"},
    {"ZNSound2D", "ResumeBackgroundMusic"},
    {"ZNSound2D", "PlayEffect"},
    {"ZNSound2D", "PlayEffectOneShot"},
    {"ZNSound2D", "StopEffect"},
    {"ZNSound2D", "StopAllEffect"},
    {"ZNSound2D", "IsPlaying"},
    {"ZNSound2D", "PauseEffect"},
    {"ZNSound2D", "ResumeEffect"},
    {"ZNSound2D", "FindEffect"},
    {"ZNSound2D", "Mute"},
    {"ZNSound2D", "MuteSoundEffect"},
    {"ZNSound2D", "MuteBackground"},
    {"ZNSound2D", "CreateAudioListener"},
    {"ZNSound2D", "RemoveAudioListener"},
    {"ZNSound2D", "StopEffectImmediate"},
    {"ZNSound2D", "StopAllEffectImmediate"},
    {"ZNSound2D", "QueryEffect"},
    {"ZNSound2D", "InitAudioListener"},
    {"ZNSound2D", "DeleteAudioListener"},
    {"PlayingEffectInfo", "Source"},
    {"PlayingEffectInfo", "StartTime"},
    {"PlayingEffectInfo", "IsInPool"},
    {"PlayingEffectInfo", "KeyEffectId"},
    {"PlayingEffectInfo", "IsPause"},
    // ---- shell: channel and ad bridges
    {"ZNChannelUtils", "CallAction_RetStr"},
    {"ZNChannelUtils", "CallAction_RetBool"},
    {"ZNChannelUtils", "IsAllowInfo"},
    {"ZNChannelUtils", "IsAllowLikeUs"},
    {"ZNChannelUtils", "IsAllowContactUs"},
    {"ZNChannelUtils", "IsAllowRateUs"},
    {"ZNChannelUtils", "IsAllowReadBtn"},
    {"ZNChannelUtils", "IsAllowForParent"},
    {"ZNChannelUtils", "IsNotchScreen"},
    {"ZNChannelUtils", "GetNotchWidth"},
    {"ZNChannelUtils", "GetLanguageByChannel"},
    {"ZNChannelUtils", "IsAllowMoreGame"},
    {"ZNAdUtils", "CallAction_Void"},
    {"ZNAdUtils", "ShowChartboost"},
    {"ZNAdUtils", "SetAdSwitch"},
    {"ZNAdUtils", "IOSInGameEnabled"},
    {"ZNAdUtils.ChartboostLevel", "LEVEL_START_UP"},
    {"ZNAdUtils.ChartboostLevel", "LEVEL_CLICK_PLAY_BUTTON"},
    {"ZNAdUtils.ChartboostLevel", "LEVEL_RESUME"},
    {"ZNAdUtils.ChartboostLevel", "LEVEL_PICTURE"},
    {"ZNAdUtils.ChartboostLevel", "LEVEL_LOADING_IN_GAME"},
    {"ZNAdUtils.ChartboostLevel", "LEVEL_LOADING_OUT_GAME"},
};

// Inside the tests the plain name BindingTable means this fixture, so the function of the same
// name has to be written engine::lua::BindingTable(). Each test makes its own lua::State after
// SetUp has registered the types. Run executes a chunk in that state, and Value then reads the
// globals the chunk left behind.
class BindingTable : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    // This override replaces the base version, so the base set-up has to be called by hand. It
    // comes first, before anything is registered.
    WorldTest::SetUp();
    RegisterShellTypes();
    engine::RegisterPhysicsTypes();
    engine::RegisterRenderTypes();
  }

  // Runs a chunk that must succeed.
  static void Run(engine::lua::State& lua, const std::string& code) {
    auto r = lua.DoString(code, "test.lua");
    // ASSERT_TRUE only returns from Run, not from the test that called it. After a failed chunk
    // the test goes on, and its Value checks may fail as well, so the first failure with its
    // traceback is the one to read. The error is touched only when the check fails, because the
    // streamed part isn't evaluated otherwise.
    ASSERT_TRUE(r.ok()) << r.error().message << "\n" << r.error().traceback;
  }
  // Reads a global by name, or a field inside a global table by a dotted path such as "result.ok".
  // Variables a chunk declares as local can't be read this way, so the scripts leave their results
  // in globals.
  template <typename T>
  static T Value(engine::lua::State& lua, const std::string& path) {
    auto r = lua.Get<T>(path);
    EXPECT_TRUE(r.ok()) << path << ": " << r.error().message;
    // A missing or mistyped value gives T{}, so the caller can go on comparing. That alone could
    // let an EXPECT_FALSE pass, since a missing bool reads as false, but the failure recorded just
    // above still fails the test.
    return r.ok() ? r.value() : T{};
  }
};

// Both loops report with ADD_FAILURE, which doesn't stop the test, so one run lists every missing
// row and every bad refusal. A member that scripts start to use needs a row in kScriptFacing, or
// neither check will look at it.
TEST_F(BindingTable, EveryScriptFacingMemberIsReachableAndRefusesAWrongCallByName) {
  engine::lua::State lua;
  // This form takes the state and so asks whether each member can be reached from Lua itself. The
  // form without a state, used in the next test, needs no Lua state at all.
  for (const auto& row : engine::lua::MissingBindings(lua, kScriptFacing)) ADD_FAILURE() << engine::lua::Describe(row);
  for (const auto& problem : engine::lua::UncleanRefusals(lua, kScriptFacing)) ADD_FAILURE() << problem;
}

TEST_F(BindingTable, RegisteringAgainAddsNothingAndResetThenRegisterRestoresAll) {
  // The size is taken after SetUp has registered everything. It is the reference for both the
  // repeated registration and the rebuild after the reset.
  const std::size_t bound = engine::lua::BindingTable().size();
  RegisterShellTypes();
  EXPECT_EQ(engine::lua::BindingTable().size(), bound);

  // Asserted rather than expected, because the checks that follow mean nothing if the table was
  // not emptied.
  ASSERT_TRUE(engine::lua::ResetBindings());
  // Every row has to be missing, so the two sizes must be equal. One row that survived the reset
  // would make the left side smaller, and the rebuild below would then prove less.
  EXPECT_EQ(engine::lua::MissingBindings(kScriptFacing).size(), kScriptFacing.size());
  // This single call brings back the engine and core rows too, though SetUp also calls the physics
  // and render registrations. The check that follows would otherwise still list rows such as
  // engine.Physics or CoroutineManager.
  RegisterShellTypes();
  EXPECT_TRUE(engine::lua::MissingBindings(kScriptFacing).empty());
  // The row check covers only the members in kScriptFacing. Comparing the total also catches
  // bindings outside that list that were lost or registered twice.
  EXPECT_EQ(engine::lua::BindingTable().size(), bound);
}

// ---- engine ------------------------------------------------------------------

TEST_F(BindingTable, ScriptMovesAndParentsTransforms) {
  engine::lua::State lua;
  // SetParent gets false, and the local position is set afterwards, so (1, 2, 3) is relative to
  // the parent at (10, 0, 0). Translate runs while the child is still unrotated, which makes its
  // step of 1 go along z and the local position (1, 2, 4). Rotating after that turns the child
  // without moving it. With the order swapped, the step could point along another axis.
  Run(lua, R"(
    local V = host.engine.Vector3
    local parent = host.engine.GameObject.Create("Parent")
    local child = host.engine.GameObject.new("Child")
    parent.transform.position = V.New(10, 0, 0)
    child.transform:SetParent(parent.transform, false)
    child.transform.localPosition = {x = 1, y = 2, z = 3}
    child.transform:Translate(0, 0, 1)
    child.transform:Rotate(V.New(0, 90, 0))
    world = child.transform.position
    count = parent.transform.childCount
    found = parent.transform:Find("Child").gameObject.name
    same = parent.transform:GetChild(0) == child.transform
    back = child.transform:InverseTransformPoint(child.transform:TransformPoint(V.one))
    parent:SetActive(false)
    active = {parent.activeSelf, child.activeSelf, child.activeInHierarchy}
    child.tag = "Player"
    tagged = child:CompareTag("Player")
  )");
  // The parent's (10, 0, 0) plus the local (1, 2, 4). The parent has no rotation or scale of its
  // own, so a plain sum is enough.
  EXPECT_EQ(Value<engine::Vector3>(lua, "world"), engine::Vector3(11, 2, 4));
  EXPECT_EQ(Value<int>(lua, "count"), 1);
  EXPECT_EQ(Value<std::string>(lua, "found"), "Child");
  // The two sides come from separate lookups, one through the parent and one through the child.
  // Scripts may compare such values with ==, so equality has to follow the object and not the
  // lookup.
  EXPECT_TRUE(Value<bool>(lua, "same"));
  // TransformPoint takes (1, 1, 1) through the child's quarter turn and both positions, and
  // InverseTransformPoint has to undo all of it.
  EXPECT_EQ(Value<engine::Vector3>(lua, "back"), engine::Vector3::one);
  // Switching the parent off leaves the child's own flag alone: activeSelf stays true while
  // activeInHierarchy becomes false. Switching the parent on again therefore needs no memory of
  // which children were active.
  EXPECT_EQ(Value<std::vector<bool>>(lua, "active"), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(Value<bool>(lua, "tagged"));
}

// Covers two things that go by name: components looked up by type name, and messages whose Lua
// arguments must arrive as a definite C++ type. The script finds the listener by its object name,
// while the C++ side keeps the pointer to read what was heard.
TEST_F(BindingTable, ComponentsByTypeNameAndMessages) {
  engine::lua::State lua;
  // The capture has to exist before the script runs, because the text checked at the end is logged
  // during the chunk.
  LogCapture log;
  Ear* ear = engine::GameObject::Create("Ear")->AddComponent<Ear>();
  // A type can be named short or with its "engine." prefix. Asking for the base type "Component"
  // gives the Transform, although an AudioSource was added too. The message to "Nobody" has no
  // listener and must pass quietly, since an error would fail the whole chunk. The last message
  // goes through a component, ear.transform, and still reaches the listener on the same object.
  Run(lua, R"(
    local go = host.engine.GameObject.Create("Speaker")
    local src = go:AddComponent("AudioSource")
    src.volume = 0.5
    src.clip = host.engine.AudioClip.Create("beep", 1.0)
    src:Play()
    names = {
      go:GetComponent("AudioSource").gameObject.name,
      go:GetComponent("engine.AudioSource"):GetTypeName(),
      go:GetComponent("Component"):GetTypeName(),
    }
    volume = go:GetComponent("AudioSource").volume
    playing = src.isPlaying
    none = go:GetComponent("NoSuchType") == nil
    notAdded = go:AddComponent("NoSuchType") == nil
    go:SendMessage("Nobody", "hi")
    local ear = host.engine.GameObject.Find("Ear")
    ear:SendMessage("Hear", "hi")
    ear:SendMessage("Hear", 3)
    ear:SendMessage("Hear", 2.5)
    ear:SendMessage("Hear", true)
    ear:SendMessage("Hear", {1, 2})
    ear.transform:SendMessage("Hear")
  )");
  // Lua has one number type with two subtypes, and the receiver sees the difference: 3 arrives as
  // an int and 2.5 as a float. The six decimals come from std::to_string. The table is recorded
  // only by its kind, and the call without an argument gives "none".
  EXPECT_EQ(ear->heard, (std::vector<std::string>{"string:hi", "int:3", "float:2.500000", "bool:true", "table", "none"}));
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "names"),
            (std::vector<std::string>{"Speaker", "AudioSource", "Transform"}));
  EXPECT_FLOAT_EQ(Value<float>(lua, "volume"), 0.5f);
  EXPECT_TRUE(Value<bool>(lua, "playing"));
  // An unknown type name gives nil instead of raising, for the lookup here and for AddComponent in
  // the next check. Scripts can therefore test the result without pcall.
  EXPECT_TRUE(Value<bool>(lua, "none"));
  EXPECT_TRUE(Value<bool>(lua, "notAdded"));
  // Because nil alone is easy to overlook, the log has to carry the name that was asked for.
  EXPECT_TRUE(log.Contains("no component type named 'NoSuchType'"));
}

// A Lua variable can outlive the object it refers to. IsNull has to notice that, and any use of
// the object has to raise a readable error rather than reach the destroyed object.
TEST_F(BindingTable, DestroyedObjectIsNullAndUsingItRaises) {
  engine::lua::State lua;
  // The variable held is global on purpose, so that the later chunks in this state still see it
  // after the object is gone.
  Run(lua, R"(
    held = host.engine.GameObject.Create("Doomed")
    alive = IsNull(held)
  )");
  // The variable alive holds the answer of IsNull, so false is the expected value while the object
  // exists.
  EXPECT_FALSE(Value<bool>(lua, "alive"));
  // DestroyImmediate takes effect within the call. The next chunk can therefore check for null
  // without a Step in between.
  engine::DestroyImmediate(engine::GameObject::Find("Doomed"));
  Run(lua, "gone = IsNull(held) and host.IsNull(held)");
  EXPECT_TRUE(Value<bool>(lua, "gone"));
  // The three uses take different routes through the binding: a method call, a property read and a
  // property write. Each one needs its own check for a destroyed object.
  for (const char* use : {"held:SetActive(true)", "return held.name", "held.layer = 3"}) {
    // Calls DoString directly because Run treats an error as a test failure, and here the error is
    // the expected result.
    auto r = lua.DoString(use, "use.lua");
    // Has to be an ASSERT: the next line reads r.error(), which makes sense only if the chunk
    // failed.
    ASSERT_FALSE(r.ok()) << use;
    EXPECT_NE(r.error().message.find("has been destroyed"), std::string::npos) << r.error().message;
  }
  // Passed as an argument it arrives as null: destroying it again is harmless.
  Run(lua, "host.engine.Object.Destroy(held)");
}

TEST_F(BindingTable, FrameInputPrefsAndResources) {
  engine::lua::State lua;
  // The file is written with its extension, but the script loads "Texts/hello" without it and
  // names the type instead.
  WriteResource("Texts/hello.txt", "hi there");
  // A queued key is not seen until a frame has been stepped. No release is queued, so the key
  // still counts as held after the second frame, when the script asks.
  engine::Input::QueueKey(engine::KeyCode::Space, true);
  Step(2);
  // Each getter is tried with a stored key and with a missing one, where the second argument is
  // the answer: 12 and 7, then "Mia" and "none". The last line gives Log.Info a number instead of
  // a text, and an error there would fail the chunk.
  Run(lua, R"(
    local E = host.engine
    frames = E.Time.frameCount
    space = E.Input.GetKey(E.KeyCode.Space)
    escape = E.Input.GetKey(E.KeyCode.Escape)
    E.Prefs.SetInt("coins", 12)
    E.Prefs.SetString("name", "Mia")
    prefs = {E.Prefs.GetInt("coins"), E.Prefs.GetInt("missing", 7)}
    name = E.Prefs.GetString("name") .. "/" .. E.Prefs.GetString("missing", "none")
    saved = E.Prefs.Save()
    text = E.Resources.Load("Texts/hello", "TextAsset").text
    noClip = E.Resources.Load("Texts/hello", "AudioClip") == nil
    E.Log.Info(42)
  )");
  // No frame is stepped between the script and this check, so both sides must read the same count.
  EXPECT_EQ(Value<int>(lua, "frames"), engine::Time::frameCount());
  EXPECT_TRUE(Value<bool>(lua, "space"));
  EXPECT_FALSE(Value<bool>(lua, "escape"));
  EXPECT_EQ(Value<std::vector<int>>(lua, "prefs"), (std::vector<int>{12, 7}));
  EXPECT_EQ(Value<std::string>(lua, "name"), "Mia/none");
  EXPECT_TRUE(Value<bool>(lua, "saved"));
  // Reading from C++ shows that the script wrote to the same store the engine uses, not to a copy
  // kept in Lua.
  EXPECT_EQ(engine::Prefs::GetInt("coins"), 12);
  // This relies on the script's call to Save, which has to put the file into the persistent folder
  // the fixture provides.
  EXPECT_TRUE(std::filesystem::exists(persistent / "prefs.json"));
  EXPECT_EQ(Value<std::string>(lua, "text"), "hi there");
  // The file exists, but it is a text and not a clip. Asking for the wrong type gives nil rather
  // than an object of another type.
  EXPECT_TRUE(Value<bool>(lua, "noClip"));
}

// Raycast returns two values to Lua, first whether something was hit and then the hit itself. A
// script that needs only the answer can take the first value and ignore the second, as missed and
// viaCamera do.
TEST_F(BindingTable, RaycastAnswersTheHitAfterTheResult) {
  engine::lua::State lua;
  // The ray can be given as one table with origin and direction, or as two vectors. The camera
  // part works as a loop: the world origin is projected to the screen, must land in the middle,
  // and is turned back into a ray that has to hit the box there. The camera sits at z = -10 with
  // no rotation, so it looks straight at the box.
  Run(lua, R"(
    local E = host.engine
    local box = E.GameObject.Create("Box")
    box:AddComponent("BoxCollider")
    local ok, hit = E.Physics.Raycast({origin = E.Vector3.New(0, 0, -10), direction = E.Vector3.New(0, 0, 2)})
    result = {ok = ok, name = hit.collider.gameObject.name, distance = hit.distance}
    missed = E.Physics.Raycast(E.Vector3.New(5, 5, -10), E.Vector3.forward)

    local eye = E.GameObject.Create("Eye")
    eye.tag = "MainCamera"
    eye.transform.position = E.Vector3.New(0, 0, -10)
    local cam = eye:AddComponent("Camera")
    mainIsCam = E.Camera.main == cam
    local centre = cam:WorldToScreenPoint(E.Vector3.zero)
    centred = math.abs(centre.x - E.Screen.width / 2) < 0.01 and math.abs(centre.y - E.Screen.height / 2) < 0.01
    viaCamera = E.Physics.Raycast(cam:ScreenPointToRay(centre))
  )");
  // Camera.main is found through the "MainCamera" tag, which the script sets on the object before
  // adding the camera.
  EXPECT_TRUE(Value<bool>(lua, "mainIsCam"));
  EXPECT_TRUE(Value<bool>(lua, "centred"));
  EXPECT_TRUE(Value<bool>(lua, "viaCamera"));
  EXPECT_TRUE(Value<bool>(lua, "result.ok"));
  EXPECT_EQ(Value<std::string>(lua, "result.name"), "Box");
  // The ray starts at z = -10, and the near face of the unit box is at -0.5, which makes 9.5. The
  // direction was given with length 2, so it has to be normalised first; counting in steps of that
  // vector would give 4.75.
  EXPECT_NEAR(Value<float>(lua, "result.distance"), 9.5f, 1e-4f);
  // At x = 5 and y = 5 the ray passes well outside the box, which reaches only 0.5 from the
  // centre.
  EXPECT_FALSE(Value<bool>(lua, "missed"));
}

// ---- core --------------------------------------------------------------------

TEST_F(BindingTable, ScriptQueuesRunOneActionPerFrame) {
  engine::lua::State lua;
  // Queues are separate by name: "a" holds three actions and "b" one, and each queue advances on
  // its own. The immediate actions are added after them but must not wait behind them. Queue "c"
  // is cleared before any frame has run, so its action must never show up in the log.
  Run(lua, R"(
    log = {}
    local function add(s) return function() log[#log + 1] = s end end
    local m = host.CoroutineManager.Instance
    m:QueueAction("a", add("a1"))
    m:QueueAction("a", add("a2"))
    m:QueueAction("a", add("a3"))
    m:QueueAction("b", add("b1"))
    for i = 1, 3 do m:ImmediateAction(add("now")) end
    m:QueueAction("c", add("dropped"))
    m:ClearQueue("c")
    max = host.CoroutineManager.MaxRunningCoroutinesCount
  )");
  EXPECT_EQ(Value<int>(lua, "max"), 5);
  Step();
  // One frame runs the three immediate actions first and then one action from each named queue.
  // That is why a1 and b1 appear together while a2 has to wait.
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "log"), (std::vector<std::string>{"now", "now", "now", "a1", "b1"}));
  // Queue "a" still holds two actions and runs one per frame, so two frames empty it. Comparing
  // the full log also shows that nothing ran twice and that "dropped" stayed out.
  Step(2);
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "log"),
            (std::vector<std::string>{"now", "now", "now", "a1", "b1", "a2", "a3"}));
}

// Covers the ways a script can start work that spans frames, and the kinds of wait it can pass:
// engine waits, the shared constants in G, a function to poll and an asynchronous request.
TEST_F(BindingTable, ScriptRoutinesAndWaits) {
  engine::lua::State lua;
  // A polled function is called again for as long as it returns true. The one with steps returns 1
  // < 2 and then 2 < 2, so it runs exactly twice. The one with ticks stops on its third call, and
  // only then does its callback log "polled". The third argument of ActionAfterDelay is handed to
  // the action, which logs it.
  Run(lua, R"(
    log = {}
    local m = host.CoroutineManager.Instance
    m:DoAction({function() log[#log + 1] = "list1" end, function() log[#log + 1] = "list2" end})
    local later = host.CoroutineRunner.ActionAfterDelay(function(p) log[#log + 1] = p end, 0.5, "payload")
    m:DoAction(later)
    again = pcall(function() m:DoAction(later) end)
    local steps = 0
    m:DoAction(function() steps = steps + 1; log[#log + 1] = "poll" .. steps; return steps < 2 end)

    local runner = host.engine.GameObject.Create("Waiter"):AddComponent("Coroutine_Runner")
    runner:YieldAndCallback(host.engine.WaitForSeconds(0.25), function() log[#log + 1] = "waited" end)
    runner:YieldAndCallback(host.G.OneSecond, function() log[#log + 1] = "G.OneSecond" end)
    local ticks = 0
    runner:YieldAndCallback(function() ticks = ticks + 1; return ticks < 3 end, function() log[#log + 1] = "polled" end)
    local request = host.engine.Resources.LoadAsync("Texts/none", "TextAsset")
    runner:YieldAndCallback(request, function() loaded = request.isDone end)
  )");
  EXPECT_FALSE(Value<bool>(lua, "again"));  // a routine starts once
  // No frame has been stepped yet, so these two entries ran inside DoAction itself. A list or a
  // polled function makes its first call at once, and the rest follows on later frames.
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "log"), (std::vector<std::string>{"list1", "poll1"}));
  // Five frames are enough for the second list entry, the second poll and the three ticks, but too
  // short for the shortest timed wait of 0.25 seconds.
  Step(5);
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "log"),
            (std::vector<std::string>{"list1", "poll1", "list2", "poll2", "polled"}));
  // No text called "Texts/none" is written in this test. The request still has to finish and run
  // its callback, or a script waiting for it would hang.
  EXPECT_TRUE(Value<bool>(lua, "loaded"));
  // Together with the five frames before, this has to cover the longest wait, one second. The
  // three entries then appear by length of wait, 0.25, 0.5 and 1 second, and not in the order they
  // were started.
  Step(70);
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "log"),
            (std::vector<std::string>{"list1", "poll1", "list2", "poll2", "polled", "waited", "payload", "G.OneSecond"}));
}

// A script's action list is read as it stands when each turn comes: actions
// a running action appends run too, in every form that takes a list.
TEST_F(BindingTable, ActionsAppendedToARunningListRun) {
  engine::lua::State lua;
  // The first action of each list appends a second one to that same list while it runs. If a form
  // copied the list or fixed its length at the start, the "2" entry would be missing. The variable
  // list is declared before the function is assigned, because the function has to capture it.
  Run(lua, R"(
    log = {}
    local function forms(tag)
      local list = {}
      list[1] = function()
        log[#log + 1] = tag .. "1"
        list[#list + 1] = function() log[#log + 1] = tag .. "2" end
      end
      return list
    end
    local m = host.CoroutineManager.Instance
    m:DoAction(forms("do"))
    m:DoActionWithDelay(forms("delay"), 0)
    m:DoAction(host.CoroutineRunner.ActionOneByOne(forms("one")))
    late = forms("late")
    m:DoAction(late)
  )");
  // The variable late is global so that this second chunk can reach it. DoAction has already run
  // its first action, which appended late2, so this one becomes the third entry.
  Run(lua, R"(late[#late + 1] = function() log[#log + 1] = "late-added" end)");  // between turns
  // The late list still has two actions to go and the others no more than their own two, so four
  // frames leave some room.
  Step(4);
  auto log = Value<std::vector<std::string>>(lua, "log");
  // The four lists take turns within the same frames, and their order relative to each other is
  // not what this test is about. Sorting leaves the question of which actions ran, and how often.
  // The entry "late-added" comes before "late1" because a dash sorts below a digit.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"delay1", "delay2", "do1", "do2", "late-added", "late1", "late2", "one1",
                                           "one2"}));
}

TEST_F(BindingTable, CoreHelpersSettingsAndJsonValues) {
  engine::lua::State lua;
  // The file name has to match the name the settings reader looks for, which the script also reads
  // back as "SettingAsset". Only the game name and one promoted game are given, so every other
  // field keeps its default.
  WriteResource("SettingAsset.asset", R"({"type": "SettingAsset", "GameName": "Painter", "PromoteGames": [{"key": "k", "value": "v"}]})");
  const auto from = temp / "from";
  std::filesystem::create_directories(from / "sub");
  // The stream is a temporary, so the file is written and closed at the end of this statement. The
  // folder can then be moved without an open file in it.
  std::ofstream(from / "sub" / "a.txt") << "a";
  // The paths go in as globals instead of being pasted into the Lua text, where a backslash in a
  // path would be read as an escape.
  lua.SetGlobal("from", from.string());
  lua.SetGlobal("to", (temp / "to").string());
  // Wrong input is wrapped in pcall, since "1,x" has to raise rather than give a shortened list.
  // The table that contains itself must raise too; following it without a limit would never end.
  // ReadDictObjectByKeys returns a table that the script can index further, which is why .b is
  // applied to its result.
  Run(lua, R"(
    local X = host.TollbrookMain.Extensions
    ints = X.ToIntArray("1,2,3", ",")
    floats = X.ToFloatArray("0.5;2", ";")
    badOk, badErr = pcall(X.ToIntArray, "1,x", ",")
    X.MoveDirectory(from, to)
    local C = host.TAMSEL.CryptUtils
    md5 = C.Md5("")
    md5ascii = C.Md5("é", host.TAMSEL.Encoding.ASCII) == C.Md5("?")
    crc = C.CRC32("123456789")
    local s = host.SettingReader.ScriptableObject
    settings = {s.GameName, s.PromoteGames[1].value, s:GetBaseUrl(), host.SettingReader.new():ScriptableObjectAssetNameInResources()}
    waitSeconds = host.G.HalfSeconds.seconds
    date = host.G.GetDateString()
    local doc = {a = {b = "deep", n = 4}, list = {1, 2, 3}}
    deep = host.ZNUtils.ReadDictStringByKeys(doc, {"a", "b"})
    n = host.ZNUtils.ReadDictIntByKeys(doc, {"a", "n"})
    inner = host.ZNUtils.ReadDictObjectByKeys(doc, {"a"}).b
    local loop = {}; loop.self = loop
    loopOk = pcall(host.ZNUtils.ReadDictStringByKeys, loop, {"self"})
  )");
  EXPECT_EQ(Value<std::vector<int>>(lua, "ints"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Value<std::vector<float>>(lua, "floats"), (std::vector<float>{0.5f, 2.f}));
  EXPECT_FALSE(Value<bool>(lua, "badOk"));
  EXPECT_FALSE(Value<std::string>(lua, "badErr").empty());
  // The file lies in a subfolder, so this also shows that the move takes the whole tree and
  // creates the target, which didn't exist before.
  EXPECT_TRUE(std::filesystem::exists(temp / "to" / "sub" / "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(from));
  // The MD5 of empty input, with letters in upper case. The comparison is exact, so a change of
  // letter case would be noticed here.
  EXPECT_EQ(Value<std::string>(lua, "md5"), "D41D8CD98F00B204E9800998ECF8427E");
  // In ASCII the character é can't be represented and is hashed as a single "?". In UTF-8 it would
  // be two bytes with another hash.
  EXPECT_TRUE(Value<bool>(lua, "md5ascii"));
  // The value is 3421780262, above the largest 32-bit signed integer, 2147483647. It must reach
  // Lua as a positive number, so it is read as 64 bits.
  EXPECT_EQ(Value<std::int64_t>(lua, "crc"), 0xCBF43926);
  // Lists count from 1 in Lua, so PromoteGames[1] is the first pair. The asset gives no address
  // parts, which leaves only the slashes in the result of GetBaseUrl.
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "settings"),
            (std::vector<std::string>{"Painter", "v", "///", "SettingAsset"}));
  EXPECT_FLOAT_EQ(Value<float>(lua, "waitSeconds"), 0.5f);
  EXPECT_FALSE(Value<std::string>(lua, "date").empty());
  EXPECT_EQ(Value<std::string>(lua, "deep"), "deep");
  EXPECT_EQ(Value<int>(lua, "n"), 4);
  EXPECT_EQ(Value<std::string>(lua, "inner"), "deep");
  EXPECT_FALSE(Value<bool>(lua, "loopOk"));
}

// ---- shell -------------------------------------------------------------------

TEST_F(BindingTable, NativeAnswersReachScripts) {
  engine::lua::State lua;
  // The native side is replaced by this table, with answers filed by class and then by action
  // number. They are texts, as the native side sends them, and the bindings turn them into values:
  // "Y" becomes true and "44" the integer 44. The table has to be in place before the script asks.
  ASSERT_TRUE(Bridge::LoadTable(nlohmann::json::parse(R"({
    "channelName": "google", "packageName": "com.tamsel.paint",
    "answers": {"com.tamsel.jni.ChannelUtils": {"1101": "Y", "1502": "44"}}})")));
  // The second ShowAds passes a size that must be refused, so it is wrapped in pcall.
  // TryParseNativeInt returns a flag and a value, and "ok and 1 or 0" turns the flag into a number
  // so that both fit into one list of integers.
  Run(lua, R"(
    local U = host.ZNUtils
    channel = U.GetChannelName()
    bundle = U.GetAppBundleID()
    info = host.ZNChannelUtils.IsAllowInfo()
    likeUs = host.ZNChannelUtils.IsAllowLikeUs()
    notch = host.ZNChannelUtils.GetNotchWidth()
    U.ShowAds("banner-1", U.ADSIZE_BANNER, U.ADPOS_X_CENTER, U.ADPOS_Y_BOTTOM)
    badSize = pcall(U.ShowAds, "banner-1", "12", 0, 0)
    U.ShowChartboost(U.ChartboostLocation.HomeScreen)
    host.ZNAdUtils.ShowChartboost(host.ZNAdUtils.ChartboostLevel.LEVEL_RESUME)
    local ok, v = U.TryParseNativeInt(" -12 ")
    parsed = {ok and 1 or 0, v}
  )");
  EXPECT_EQ(Value<std::string>(lua, "channel"), "google");
  EXPECT_EQ(Value<std::string>(lua, "bundle"), "com.tamsel.paint");
  EXPECT_TRUE(Value<bool>(lua, "info"));
  // The table has no "Y" for this question, and without one the answer has to be false rather than
  // an error.
  EXPECT_FALSE(Value<bool>(lua, "likeUs"));
  EXPECT_EQ(Value<int>(lua, "notch"), 44);
  EXPECT_FALSE(Value<bool>(lua, "badSize"));
  // The blanks around -12 are accepted and the sign is kept.
  EXPECT_EQ(Value<std::vector<int>>(lua, "parsed"), (std::vector<int>{1, -12}));
  std::vector<std::string> sent;
  // Only calls whose method name contains "void" are collected, which leaves out the questions
  // asked above and keeps the commands that were sent.
  for (const auto& call : Bridge::Calls())
    if (call.method.find("void") != std::string::npos) sent.push_back(std::to_string(call.action) + ":" + call.param);
  // There are exactly three entries although the script made four calls of this kind. The refused
  // ShowAds must stop before anything reaches the native side, and a fourth entry would show that
  // it didn't.
  EXPECT_EQ(sent, (std::vector<std::string>{"12:1,-2,-2,0,0,banner-1,0,0", "31:2", "2000:2"}));
}

// Follows one rewarded video from the script's request through the native replies to the script's
// handler, and then checks that a removed handler stays silent.
TEST_F(BindingTable, ScriptHearsRewardedVideoEventsFromNativeMessages) {
  engine::lua::State lua;
  // The application component has to exist before the script runs, because the script reads
  // AppInstance to add its background handler.
  engine::GameObject::Create("root")->AddComponent<ZNApplication>();
  // The replies are set up before the script plays the video, since that call triggers them. The
  // fields of each message are separated by "#$#", and the middle one later shows up as
  // rewardedVideoSource.
  Bridge::SetReplies(51, {"1#$#video#$#54", "1#$#video#$#53", "1#$#video#$#55"});
  // The close handler is added before the video starts, so that it can't miss the event. It also
  // asks IsGetFreeUnlocked at that very moment: "lockA:1:true" means the unlock was already
  // recorded when scripts hear that the video closed. Add returns an id, kept in a global for the
  // later Remove.
  Run(lua, R"(
    closed = {}
    id = host.ZNUtils.OnGetFreeRewardVideoClose:Add(function(key, rewarded)
      closed[#closed + 1] = key .. ":" .. rewarded .. ":" .. tostring(host.ZNUtils.IsGetFreeUnlocked(key))
    end)
    host.ZNUtils.PlayGetFreeRewardVideo("lockA", true)
    background = 0
    host.ZNApplication.AppInstance.onApplicationDidEnterBackground:Add(function() background = background + 1 end)
  )");
  // The replies are handled while frames run. The list of closed videos is therefore read only
  // after these steps.
  Step(2);
  Run(lua, "source = host.ZNUtils.rewardedVideoSource");
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "closed"), (std::vector<std::string>{"lockA:1:true"}));
  EXPECT_EQ(Value<std::string>(lua, "source"), "video");

  Run(lua, "removed = host.ZNUtils.OnGetFreeRewardVideoClose:Remove(id)");
  EXPECT_TRUE(Value<bool>(lua, "removed"));
  // Sends a message with the same last field as the final reply above, straight to the callback
  // object. The event is raised again, so an unchanged count shows that Remove worked and not just
  // that nothing happened.
  Bridge::SendMessage(Bridge::kCallbackObject, Bridge::kCallbackMethod, "0#$#video#$#55");
  Step(2);
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "closed").size(), 1u);

  // Called from C++ without a Step, so the script's handler has to run within this call.
  ZNApplication::AppInstance()->ApplicationDidEnterBackground();
  EXPECT_EQ(Value<int>(lua, "background"), 1);
}

TEST_F(BindingTable, ScriptUsesLocalUtilitiesAndSound) {
  engine::lua::State lua;
  engine::GameObject::Create("root")->AddComponent<ZNApplication>();
  // ClosestPointOnLine returns three values, which the script packs into one table to be read by
  // dotted paths. The two CanClick calls share the key "a" and follow each other without a frame
  // between them, so the second falls inside the waiting time. Each mute switch is set back to
  // false, so that neither stays on after the chunk.
  Run(lua, R"(
    local U = host.ZNUtils
    files = U.CreateFileList("p", 3, ".png", 1, 2)
    sin = U.HighPerformanceSin(30.9)
    local ok, foot, d = U.ClosestPointOnLine({x = 0, y = 0}, {x = 10, y = 0}, {x = 4, y = 3})
    closest = {ok = ok, x = foot.x, d = d}
    inPoly = U.IsPointInPoly({x = 1, y = 1}, {{x = 0, y = 0}, {x = 2, y = 0}, {x = 2, y = 2}, {x = 0, y = 2}})
    blue = U.Hue2RGB(240).b
    clicks = {U.CanClick("a", 1), U.CanClick("a", 1)}
    local S = host.ZNSound2D
    S.MuteSoundEffect = true
    muted = S.PlayEffect("anything")
    S.MuteSoundEffect = false
    S.Mute = true
    mute = S.Mute
    S.Mute = false
  )");
  // Three names counted from 1, with the number padded to two digits.
  EXPECT_EQ(Value<std::vector<std::string>>(lua, "files"), (std::vector<std::string>{"p01.png", "p02.png", "p03.png"}));
  // The angle is in degrees and its fraction is dropped: 30.9 gives the sine of 30, exactly 0.5,
  // where the true value would be about 0.514. Callers that need finer steps can't use this
  // function.
  EXPECT_FLOAT_EQ(Value<float>(lua, "sin"), 0.5f);
  EXPECT_TRUE(Value<bool>(lua, "closest.ok"));
  // The line runs along the x axis, so the foot of the point (4, 3) is (4, 0) and the distance in
  // the next check is 3.
  EXPECT_NEAR(Value<float>(lua, "closest.x"), 4.f, 1e-4f);
  EXPECT_NEAR(Value<float>(lua, "closest.d"), 3.f, 1e-4f);
  EXPECT_TRUE(Value<bool>(lua, "inPoly"));
  EXPECT_FLOAT_EQ(Value<float>(lua, "blue"), 1.f);
  EXPECT_EQ(Value<std::vector<bool>>(lua, "clicks"), (std::vector<bool>{true, false}));
  // While effects are muted, PlayEffect gives -1 instead of an effect id, without complaining that
  // "anything" doesn't exist.
  EXPECT_EQ(Value<int>(lua, "muted"), -1);
  EXPECT_TRUE(Value<bool>(lua, "mute"));
  // The mute state is also kept in Prefs as a number, so the script's last assignment of false has
  // to leave 0 there.
  EXPECT_EQ(engine::Prefs::GetInt(ZNSound2D::kMuteKey), 0);
}

}  // namespace
