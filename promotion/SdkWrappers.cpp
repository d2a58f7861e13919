/*
 * Sends the operations of the two SDKs through CallStatic as an action code and one text, with
 * event names and values packed into that text as JSON. Valtrace works from static settings:
 * SetSettings has to supply a key before Init, or Init sends nothing. Corvida begins in Start,
 * which asks for initialisation and looks at the result a frame later. Its events go out only
 * while the SDK answers "Y"; otherwise they are dropped, not queued.
 */
#include "promotion/SdkWrappers.h"

#include <utility>

#include "engine/assets/Json.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/native/Bridge.h"
#include "promotion/LogPrivacy.h"

namespace TAMSEL {

using engine::native::Bridge;

namespace {

AttributionSettings& Settings() {
  static AttributionSettings settings;
  return settings;
}

// The static's initialiser runs once, so the reset hook is added once however many components
// start. initStarted is static and outlives a scene; without the hook, a Start after a world reset
// would return early.
void HookReset() {
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] { CorvidaEventHelper::initStarted = false; });
    return true;
  }();
  (void)hooked;
}

std::string Valtrace(int action, const std::string& param) {
  return Bridge::CallStatic(ValtraceEventHelper::kJavaClass, ValtraceEventHelper::kMethod, action, param);
}

std::string Corvida(int action, const std::string& param) {
  return Bridge::CallStatic(CorvidaEventHelper::kJavaClass, CorvidaEventHelper::kMethod, action, param);
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where dump's default would throw.
// Level 3 gives {"name":"af_level_achieved","values":{"af_level":"3"}}.
std::string RichEvent(const std::string& name, const engine::Json& values) {
  engine::Json event = {{"name", name}, {"values", values}};
  return event.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
}

}  // namespace

const AttributionSettings& ValtraceEventHelper::settings() { return Settings(); }

void ValtraceEventHelper::SetSettings(AttributionSettings settings) {
  // Has to come before the move below, which takes the key out of the parameter.
  if (!settings.developerKey.empty()) LogPrivacy::Protect(settings.developerKey, LogPrivacy::Kind::Key);
  Settings() = std::move(settings);
}

void ValtraceEventHelper::Init(const std::string& /*iosAppId*/, const std::string& appId) {
  const std::string& key = Settings().developerKey;
  if (key.empty()) {
    engine::Log::Warning("Valtrace: no developer key is set in the deployment settings; attribution is not started");
    return;
  }
  LogPrivacy::Protect(key, LogPrivacy::Kind::Key);
  Valtrace(SetDevKey, key);
  Valtrace(SetAppId, appId);
  Valtrace(StartSdk, kCallbackObject);
  // Records that the calls were made; the texts they returned are not looked at.
  started_ = true;
}

void ValtraceEventHelper::TrackEvent(const std::string& name, const std::map<std::string, std::string>& values) {
  engine::Json object = engine::Json::object();
  for (const auto& [k, v] : values) object[k] = v;
  // Inside the class the plain name RichEvent is the action code, so the function needs its
  // namespace.
  Valtrace(RichEvent, TAMSEL::RichEvent(name, object));
}

void ValtraceEventHelper::TrackLevelAchievedEvent(int level) {
  TrackEvent(kLevelAchieved, {{kLevel, std::to_string(level)}});
}

void ValtraceEventHelper::TrackTutorialCompleteEvent(const std::string& tutorialId, const std::string& tutorialName) {
  TrackEvent(kTutorialCompletion, {{kSuccess, "1"}, {kContentId, tutorialId}, {kContentType, tutorialName}});
}

void ValtraceEventHelper::StopTracking() { Valtrace(Stop, "true"); }

// ---------------------------------------------------------------- the social SDK

bool CorvidaEventHelper::IsSdkInitialized() { return Corvida(IsInitialized, "") == "Y"; }

void CorvidaEventHelper::Start() {
  HookReset();
  // Keeps a second component from calling Initialize again before AwaitInitialisation has looked
  // at the result.
  if (initStarted) return;
  if (IsSdkInitialized()) {
    TrackAppActivateEvent();
    return;
  }
  Corvida(Initialize, "");
  initStarted = true;
  StartRoutine(AwaitInitialisation());
}

// The native part finishes its initialisation on its own time; the
// completion is seen on the next frame.
engine::Routine CorvidaEventHelper::AwaitInitialisation() {
  co_await engine::NextFrame{};
  if (IsSdkInitialized()) {
    engine::Log::Info("Success to Initialize the Corvida SDK");
    TrackAppActivateEvent();
  } else {
    engine::Log::Info("Failed to Initialize the Corvida SDK");
  }
}

void CorvidaEventHelper::TrackAppActivateEvent() {
  if (IsSdkInitialized()) Corvida(ActivateApp, "");
}

// parametersJson is spliced in as it stands, so it must already be a whole JSON value; both
// callers pass a dumped object. The name is quoted and escaped by its own dump.
void CorvidaEventHelper::LogAppEvent(const std::string& name, const std::string& parametersJson) {
  if (!IsSdkInitialized()) {
    engine::Log::Info("Corvida SDK Has Not Initialize!");
    return;
  }
  Corvida(LogEvent, "{\"name\":" + engine::Json(name).dump(-1, ' ', false, engine::Json::error_handler_t::replace) +
                        ",\"value\":null,\"parameters\":" + parametersJson + "}");
}

void CorvidaEventHelper::TrackEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
  engine::Json object = engine::Json::object();
  for (const auto& [k, v] : parameters) object[k] = v;
  LogAppEvent(name, object.dump(-1, ' ', false, engine::Json::error_handler_t::replace));
}

void CorvidaEventHelper::TrackLevelAchievedEvent(int level) { TrackEvent(kLevelAchieved, {{kLevel, std::to_string(level)}}); }

void CorvidaEventHelper::TrackTutorialCompleteEvent(const std::string& tutorialId, const std::string& tutorialName) {
  // Built here and not through TrackEvent's string map, so that success goes out as the number 1
  // instead of the text "1".
  engine::Json object = {{kSuccess, 1}, {kContentId, tutorialId}, {kContentType, tutorialName}};
  LogAppEvent(kTutorialCompletion, object.dump(-1, ' ', false, engine::Json::error_handler_t::replace));
}

}  // namespace TAMSEL
