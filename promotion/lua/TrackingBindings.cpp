/*
 * Exposes the tracking client and the two SDK event wrappers to Lua as static methods, static
 * properties and a few instance methods. RegisterTrackingBindings is the way in: it checks the
 * registry once, then binds the tracker with its failure enum, then the SDK wrappers. Parameters
 * for the tracker arrive as JSON values and are flattened to text by ParamText and Params before
 * Track or TrackADS sees them. The SDK wrappers instead take string maps straight from the binding
 * layer.
 */
#include "promotion/lua/TrackingBindings.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "promotion/QuillmereHelper.h"
#include "promotion/SdkWrappers.h"

namespace lua = engine::lua;
using TAMSEL::CorvidaEventHelper;
using TAMSEL::QuillmereHelper;
using TAMSEL::ValtraceEventHelper;

namespace {

// A script's parameter in its plain text form: numbers without a needless
// fraction, booleans as True and False, nil as the empty text.
std::string ParamText(const engine::Json& v) {
  // Strings are returned as they are, because dump() would put quotes round them.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // A whole float prints like an integer: 3.0 gives "3", while 2.5 goes on to NumberText. The
    // 1e15 bound keeps the cast within the range of long long; larger values, NaN and infinities
    // also go to NumberText.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    return TAMSEL::WallClock::NumberText(d);
  }
  if (v.is_null()) return "";
  // Arrays and objects become compact JSON on one line. The replace handler swaps invalid UTF-8
  // for the replacement character, where the default handler would throw.
  return v.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
}

// An array gives one text per element, so [1, true, null] becomes "1", "True" and "", and
// positions are kept. A single scalar or a filled object gives one entry. Null gives none, and so
// does an empty object, since an empty Lua table does not tell a list from a map.
std::vector<std::string> Params(const lua::JsonValue& params) {
  std::vector<std::string> out;
  if (params.value.is_array())
    for (const auto& v : params.value) out.push_back(ParamText(v));
  else if (!params.value.is_null() && !(params.value.is_object() && params.value.empty()))
    out.push_back(ParamText(params.value));
  return out;
}

void BindTracking() {
  using Q = QuillmereHelper;
  lua::Enum<Q::ADS_FAILED>("TAMSEL.QuillmereHelper.ADS_FAILED")
      .Value("None", Q::ADS_FAILED::None)
      .Value("NetworkNotReachable", Q::ADS_FAILED::NetworkNotReachable)
      .Value("NotReady", Q::ADS_FAILED::NotReady)
      .Value("UserCancel", Q::ADS_FAILED::UserCancel)
      .Value("Timeout", Q::ADS_FAILED::Timeout)
      .Value("Cooldown", Q::ADS_FAILED::Cooldown);
  // Track and its overload differ by argument count; the short form sends an empty parameter list.
  // CheckDateChange compares the two lists element by element, so {2024, 1, 5} against {2024, 1,
  // 6} is a change, and so are lists of different length. The timestamp functions carry times as
  // plain seconds in a double, as scripts have no type for the native time value.
  lua::Bind<Q>("TAMSEL.QuillmereHelper")
      .Base<engine::Component>()
      .StaticMethod("IsQuillmereEnabled", [] { return Q::IsQuillmereEnabled(); })
      // An empty (or missing) key takes the deployment's key.
      .StaticMethod("Init", [](const std::string& appId, std::optional<std::string> appKey) { Q::Init(appId, appKey.value_or("")); })
      .StaticMethod("Track", [](const std::string& name) { Q::Track(name, {}); })
      .StaticMethod("Track", [](const std::string& name, const lua::JsonValue& params) { Q::Track(name, Params(params)); })
      .StaticMethod("TrackADS", [](const lua::JsonValue& action, const lua::JsonValue& origin, Q::ADS_FAILED failed) {
        // Both values go through ParamText, so a script may pass a number or a boolean where the
        // tracker wants text: 7 arrives as "7".
        Q::TrackADS(ParamText(action.value), ParamText(origin.value), failed);
      })
      .StaticMethod("TriggerAppStartEvent", [] { Q::TriggerAppStartEvent(); })
      .StaticProperty("Instance", [] { return Q::Instance.get(); })
      .StaticMethod("ConvertToUnixTimestamp", [](double utcSeconds) { return Q::ConvertToUnixTimestamp({utcSeconds, 0}); })
      .StaticMethod("ConvertFromUnixTimestamp", [](double seconds) { return Q::ConvertFromUnixTimestamp(seconds).utcSeconds; })
      // Dates as {year, month, day}.
      .StaticMethod("CheckDateChange", [](const std::vector<int>& a, const std::vector<int>& b) { return a != b; })
      .StaticProperty("Level", [] { return Q::Level(); }, [](int level) { Q::SetLevel(level); })
      .StaticProperty("DurationPic", [] { return Q::durationPic; }, [](float v) { Q::durationPic = v; })
      .StaticProperty("DurationGlimmering", [] { return Q::durationGlimmering; }, [](float v) { Q::durationGlimmering = v; })
      .Method("OnApplicationPause", [](Q& q, bool paused) { q.OnApplicationPause(paused); })
      .Method("UpdateSessionIndex", &Q::UpdateSessionIndex)
      .Method("TrackSessionRecord2", &Q::TrackSessionRecord2)
      .Method("TrackDeviceInfo", &Q::TrackDeviceInfo)
      .Method("TrackDomesticActiveUser", &Q::TrackDomesticActiveUser);
}

void BindSdks() {
  using V = ValtraceEventHelper;
  lua::Bind<V>("TAMSEL.ValtraceEventHelper")
      .StaticMethod("Init", [](const std::string& iosAppId, const std::string& appId) { V::Init(iosAppId, appId); })
      .StaticMethod("TrackEvent", [](const std::string& name) { V::TrackEvent(name); })
      .StaticMethod("TrackEvent", [](const std::string& name, const std::map<std::string, std::string>& values) {
        // The map goes on unchanged, without ParamText, so the True and False spelling and the
        // number trimming used for Track do not apply here.
        V::TrackEvent(name, values);
      })
      .StaticMethod("TrackLevelAchievedEvent", [](int level) { V::TrackLevelAchievedEvent(level); })
      .StaticMethod("TrackTutorialCompleteEvent",
                    [](const std::string& id, const std::string& name) { V::TrackTutorialCompleteEvent(id, name); })
      .StaticMethod("StopTracking", [] { V::StopTracking(); });
  using F = CorvidaEventHelper;
  lua::Bind<F>("TAMSEL.CorvidaEventHelper")
      .Base<engine::Component>()
      .StaticMethod("TrackAppActivateEvent", [] { F::TrackAppActivateEvent(); })
      .StaticMethod("TrackEvent", [](const std::string& name) { F::TrackEvent(name); })
      .StaticMethod("TrackEvent", [](const std::string& name, const std::map<std::string, std::string>& values) {
        F::TrackEvent(name, values);
      })
      .StaticMethod("TrackLevelAchievedEvent", [](int level) { F::TrackLevelAchievedEvent(level); })
      .StaticMethod("TrackTutorialCompleteEvent",
                    [](const std::string& id, const std::string& name) { F::TrackTutorialCompleteEvent(id, name); });
}

}  // namespace

void RegisterTrackingBindings() {
  // The tracker class stands for the whole set: once it is registered, a further call returns
  // before anything is bound twice. BindTracking must therefore keep binding this class, or the
  // check would never hold.
  if (lua::detail::Registry::Get().FindClass(typeid(QuillmereHelper))) return;
  BindTracking();
  BindSdks();
}
