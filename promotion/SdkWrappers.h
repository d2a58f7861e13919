#pragma once
// Thin wrappers over the two outside SDKs of the app's native part: the
// install-attribution SDK (ValtraceEventHelper, static) and the social
// network's SDK (CorvidaEventHelper, a component content places in a scene).
// Each operation is one call of the native bridge on the SDK's own bridge
// class; on this desktop build the bridge's stand-in records every call.
//
// The attribution SDK's developer key is a deployment setting
// (ValtraceEventHelper::SetSettings): never in the code, never in the log.
//
//   TAMSEL::ValtraceEventHelper::Init("", "com.tamsel.glimmerpark");
//   TAMSEL::ValtraceEventHelper::TrackLevelAchievedEvent(3);
#include <map>
#include <string>

#include "engine/core/Component.h"

namespace TAMSEL {

struct AttributionSettings {
  std::string developerKey;  // issued by the attribution SDK's maker
};

class ValtraceEventHelper {
 public:
  static constexpr const char* kJavaClass = "com.tamsel.sdk.ValtraceBridge";
  static constexpr const char* kMethod = "android_callaction_retstr";
  // The bridge's action codes.
  enum Action { SetDevKey = 1, SetAppId = 2, StartSdk = 3, RichEvent = 4, Stop = 5 };
  // The scene object the SDK reports back to.
  static constexpr const char* kCallbackObject = "ValtraceCallbacks";
  // The SDK's standard event and parameter names.
  static constexpr const char* kLevelAchieved = "af_level_achieved";
  static constexpr const char* kLevel = "af_level";
  static constexpr const char* kTutorialCompletion = "af_tutorial_completion";
  static constexpr const char* kSuccess = "af_success";
  static constexpr const char* kContentId = "af_content_id";
  static constexpr const char* kContentType = "af_content_type";

  static const AttributionSettings& settings();
  static void SetSettings(AttributionSettings settings);

  // Gives the SDK the key and the app id (the Android package; the iOS id is
  // ignored), then starts it. Without a key it is not started (a warning).
  static void Init(const std::string& iosAppId, const std::string& appId);
  static void TrackEvent(const std::string& name) { TrackEvent(name, {}); }
  static void TrackEvent(const std::string& name, const std::map<std::string, std::string>& values);
  static void TrackLevelAchievedEvent(int level);
  static void TrackTutorialCompleteEvent(const std::string& tutorialId, const std::string& tutorialName);
  static void StopTracking();
  static bool started() { return started_; }

 private:
  static inline bool started_ = false;
};

class CorvidaEventHelper : public engine::Component {
 public:
  static constexpr const char* kJavaClass = "com.tamsel.sdk.CorvidaBridge";
  static constexpr const char* kMethod = "android_callaction_retstr";
  enum Action { IsInitialized = 1, Initialize = 2, ActivateApp = 3, LogEvent = 4 };
  static constexpr const char* kLevelAchieved = "fb_mobile_level_achieved";
  static constexpr const char* kLevel = "fb_level";
  static constexpr const char* kTutorialCompletion = "fb_mobile_tutorial_completion";
  static constexpr const char* kSuccess = "fb_success";
  static constexpr const char* kContentId = "fb_content_id";
  static constexpr const char* kContentType = "fb_content_type";

  // The SDK's initialisation has been started.
  static inline bool initStarted = false;

  void Start() override;
  static bool IsSdkInitialized();
  static void TrackAppActivateEvent();
  static void TrackEvent(const std::string& name) { TrackEvent(name, {}); }
  // Texts and numbers; the bridge gets them as one JSON object.
  static void TrackEvent(const std::string& name, const std::map<std::string, std::string>& parameters);
  static void TrackLevelAchievedEvent(int level);
  static void TrackTutorialCompleteEvent(const std::string& tutorialId, const std::string& tutorialName);

 private:
  engine::Routine AwaitInitialisation();
  static void LogAppEvent(const std::string& name, const std::string& parametersJson);
};

}  // namespace TAMSEL
