#include "core/lua/CoreBindings.h"

#include "core/lua/PointerBindings.h"
#include "core/lua/TextBindings.h"
#include "core/lua/UiSupportBindings.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CommonRequests.h"
#include "core/CoroutineManager.h"
#include "core/CryptUtils.h"
#include "core/Extensions.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"
#include "core/G.h"
#include "core/NetWorkUtils.h"
#include "core/RuntimeDebug.h"
#include "core/SettingAsset.h"
#include "core/SettingReader.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/net/WebRequest.h"

namespace lua = engine::lua;

namespace {

// A Lua table of functions given as an action list is read live: element i
// is looked up when its turn comes, and after each call the list grows by
// what was appended to the table meanwhile (also by the running action), so
// the routine sees the table as it is, as it would the host's own list.
void Extend(const lua::Table& table, const std::weak_ptr<std::vector<Action>>& weak);

Action LiveElement(lua::Table table, std::weak_ptr<std::vector<Action>> weak, lua_Integer index) {
  return [table = std::move(table), weak = std::move(weak), index] {
    if (auto fn = table.Get<Action>(index); fn && *fn) (*fn)();
    Extend(table, weak);
  };
}

void Extend(const lua::Table& table, const std::weak_ptr<std::vector<Action>>& weak) {
  auto list = weak.lock();
  if (!list) return;
  for (std::size_t n = table.Length(); list->size() < n;)
    list->push_back(LiveElement(table, weak, static_cast<lua_Integer>(list->size() + 1)));
}

ActionList ToList(const lua::Table& table) {
  auto list = std::make_shared<std::vector<Action>>();
  Extend(table, list);
  return list;
}

lua::RoutineValue Started(engine::Routine r) { return lua::RoutineValue(std::move(r)); }

// ActionAfterDelay(fn, delay, para): fn gets para back after the wait.
template <typename P>
lua::RoutineValue AfterDelayWith(std::function<void(P)> fn, float delay, P para) {
  auto call = [fn = std::move(fn)](const std::any& a) {
    if (const P* p = std::any_cast<P>(&a); p && fn) fn(*p);
  };
  return Started(CoroutineRunner::ActionAfterDelay(std::move(call), delay, std::any(std::move(para))));
}

void BindQueues() {
  // Instance lives until the world resets and a script's own managers as
  // long as Lua holds them, so Lua may keep plain pointers to them.
  lua::Bind<CoroutineManager>("CoroutineManager")
      .LongLived()
      .StaticMethod("new", [] { return std::make_shared<CoroutineManager>(); })
      .StaticProperty("Instance", [] { return CoroutineManager::Instance(); })
      .StaticField("MaxRunningCoroutinesCount", &CoroutineManager::MaxRunningCoroutinesCount)
      .Method("DoAction", [](CoroutineManager& m, const lua::Table& actions) { m.DoAction(ToList(actions)); })
      .Method("DoAction", [](CoroutineManager& m, lua::RoutineValue& routine) { m.DoAction(routine.Take()); })
      .Method("DoAction",
              [](CoroutineManager& m, std::function<bool()> step) { m.DoAction(lua::PollEveryFrame(std::move(step))); })
      .Method("DoActionWithDelay",
              [](CoroutineManager& m, const lua::Table& actions, float delay) {
                m.DoActionWithDelay(ToList(actions), delay);
              })
      .Method("QueueAction", &CoroutineManager::QueueAction)
      .Method("ImmediateAction", &CoroutineManager::ImmediateAction)
      .Method("ClearQueue", &CoroutineManager::ClearQueue)
      .Method("Dispose", &CoroutineManager::Dispose)
      .Property("Hoster", &CoroutineManager::Hoster);

  lua::Bind<CoroutineRunner>("CoroutineRunner")
      .Base<engine::Component>()
      .StaticField("IMMEDIATE_TASK", &CoroutineRunner::IMMEDIATE_TASK)
      .Method("QueueAction", &CoroutineRunner::QueueAction)
      .Method("ClearQueue", &CoroutineRunner::ClearQueue)
      .Method("PendingCount", &CoroutineRunner::PendingCount)
      .StaticMethod("ActionOneByOne",
                    [](const lua::Table& actions) { return Started(CoroutineRunner::ActionOneByOne(ToList(actions))); })
      .StaticMethod("ActionOneByOneWithDelay",
                    [](const lua::Table& actions, float delay) {
                      return Started(CoroutineRunner::ActionOneByOneWithDelay(ToList(actions), delay));
                    })
      .StaticMethod("ActionAfterDelay",
                    [](Action action, float delay) { return Started(CoroutineRunner::ActionAfterDelay(std::move(action), delay)); })
      .StaticMethod("ActionAfterDelay", &AfterDelayWith<std::string>)
      .StaticMethod("ActionAfterDelay", &AfterDelayWith<lua_Integer>)
      .StaticMethod("ActionAfterDelay", &AfterDelayWith<double>)
      .StaticMethod("ActionAfterDelay", &AfterDelayWith<bool>)
      .StaticMethod("ActionAfterDelay", &AfterDelayWith<lua::Table>)
      .StaticMethod("DelayBetweenActions",
                    [](Action a, float delay, Action b) {
                      return Started(CoroutineRunner::DelayBetweenActions(std::move(a), delay, std::move(b)));
                    })
      .StaticMethod("InfiniteDoOneAction",
                    [](std::function<bool()> action, float interval) {
                      return Started(CoroutineRunner::InfiniteDoOneAction(std::move(action), interval));
                    })
      .StaticMethod("EveryFrameDoOneAction",
                    [](std::function<bool()> action) {
                      return Started(CoroutineRunner::EveryFrameDoOneAction(std::move(action)));
                    })
      .StaticMethod("WWWLoader",
                    [](std::string path, std::function<void(std::shared_ptr<engine::WebRequest>)> onSucceed) {
                      return Started(CoroutineRunner::WWWLoader(std::move(path), std::move(onSucceed)));
                    });

  // What a script may wait on: a wait object (host.engine.WaitForSeconds(1),
  // G.OneSecond...), a routine (the builders above, ZNUtils' routine forms),
  // an asynchronous operation, or a function polled every frame until it
  // answers false.
  lua::Bind<Coroutine_Runner>("Coroutine_Runner")
      .Base<engine::Component>()
      .Method("YieldAndCallback",
              [](Coroutine_Runner& r, const lua::WaitValue& wait, Action callback) {
                lua::VisitWait(wait, [&](auto w) { r.YieldAndCallback(std::move(w), std::move(callback)); });
              })
      .Method("YieldAndCallback",
              [](Coroutine_Runner& r, lua::RoutineValue& routine, Action callback) {
                r.YieldAndCallback(routine.Take(), std::move(callback));
              })
      .Method("YieldAndCallback",
              [](Coroutine_Runner& r, std::shared_ptr<engine::AsyncOperation> op, Action callback) {
                if (op) r.YieldAndCallback(engine::WaitForAsync(std::move(op)), std::move(callback));
                else r.YieldAndCallback(engine::NextFrame{}, std::move(callback));
              })
      .Method("YieldAndCallback", [](Coroutine_Runner& r, std::function<bool()> keepWaiting, Action callback) {
        if (keepWaiting) r.YieldAndCallback(engine::WaitWhile(std::move(keepWaiting)), std::move(callback));
        else r.YieldAndCallback(engine::NextFrame{}, std::move(callback));
      });
}

void BindSettings() {
  auto pair = lua::Record<keyValuePair>("keyValuePair");
  keyValuePair::Describe(pair);

  lua::Enum<RuntimeDebug::CommandPosEnum>("RuntimeDebug.CommandPosEnum")
      .Value("LeftTop", RuntimeDebug::CommandPosEnum::LeftTop)
      .Value("Top", RuntimeDebug::CommandPosEnum::Top)
      .Value("RightTop", RuntimeDebug::CommandPosEnum::RightTop)
      .Value("Right", RuntimeDebug::CommandPosEnum::Right)
      .Value("RightBottom", RuntimeDebug::CommandPosEnum::RightBottom)
      .Value("Bottom", RuntimeDebug::CommandPosEnum::Bottom)
      .Value("LeftBottom", RuntimeDebug::CommandPosEnum::LeftBottom)
      .Value("Left", RuntimeDebug::CommandPosEnum::Left);
  lua::Bind<RuntimeDebug>("RuntimeDebug")
      .Base<engine::Component>()
      .StaticMethod("CreateRuntimeCommand", &RuntimeDebug::CreateRuntimeCommand)
      .Field("areaRatio", &RuntimeDebug::areaRatio)
      .Field("CommandPositions", &RuntimeDebug::CommandPositions)
      .Field("areaInPixel", &RuntimeDebug::areaInPixel)
      .Field("currentInx", &RuntimeDebug::currentInx)
      .Field("IsSomethingEnabled", &RuntimeDebug::IsSomethingEnabled)
      .Event("OnEnableStateChanged", &RuntimeDebug::OnEnableStateChanged)
      .Method("SetOnEnableStateChangedCallback", &RuntimeDebug::SetOnEnableStateChangedCallback);

  // The fields come from the record's own list, so Lua sees what is stored.
  auto settings = lua::Bind<SettingAsset>("SettingAsset");
  settings.Base<engine::ScriptableObject>();
  SettingAsset::Describe(settings);
  settings.Method("GetCopyRightString", &SettingAsset::GetCopyRightString)
      .Method("GetBaseUrl", &SettingAsset::GetBaseUrl);

  lua::Bind<SettingReader>("SettingReader")
      .StaticMethod("new", [] { return std::make_shared<SettingReader>(); })
      .StaticProperty("ScriptableObject", [] { return SettingReader::ScriptableObject(); })
      .Method("ScriptableObjectAssetNameInResources", &SettingReader::ScriptableObjectAssetNameInResources)
      .Method("SubGameScriptableObjectAssetNameInResources", &SettingReader::SubGameScriptableObjectAssetNameInResources);
}

void BindHelpers() {
  using TollbrookMain::Extensions;
  // Failures (a bad number, a missing folder) become Lua errors with the reason.
  lua::Bind<Extensions>("TollbrookMain.Extensions")
      .StaticMethod("ToFloatArray", [](std::string_view s, std::string_view d) { return Extensions::ToFloatArray(s, d); })
      .StaticMethod("ToIntArray", [](std::string_view s, std::string_view d) { return Extensions::ToIntArray(s, d); })
      .StaticMethod("DeleteDirectory", [](const std::string& dir) { Extensions::DeleteDirectory(dir); })
      .StaticMethod("MoveDirectory", [](std::string_view from, std::string_view to) { Extensions::MoveDirectory(from, to); })
      .StaticMethod("GetHierarchyPath", [](const engine::GameObject* go) { return Extensions::GetHierarchyPath(go); })
      .StaticMethod("GetHierarchyPath", [](const engine::Transform* t) { return Extensions::GetHierarchyPath(t); })
      .StaticMethod("FindByHierarchyPath", &Extensions::FindByHierarchyPath)
      .StaticMethod("OnUpClick", &Extensions::OnUpClick)
      .StaticMethod("CountCornersVisibleFrom", &Extensions::CountCornersVisibleFrom)
      .StaticMethod("IsFullyVisibleFrom", &Extensions::IsFullyVisibleFrom)
      .StaticMethod("IsVisibleFrom", &Extensions::IsVisibleFrom);

  lua::Enum<TAMSEL::Encoding>("TAMSEL.Encoding")
      .Value("UTF8", TAMSEL::Encoding::UTF8)
      .Value("ASCII", TAMSEL::Encoding::ASCII)
      .Value("UTF16LE", TAMSEL::Encoding::UTF16LE);
  // A Lua string is text and bytes at once: Md5 of a string hashes its bytes.
  lua::Bind<TAMSEL::CryptUtils>("TAMSEL.CryptUtils")
      .StaticMethod("Md5", [](std::string_view text) { return TAMSEL::CryptUtils::Md5(text); })
      .StaticMethod("Md5",
                    [](std::string_view text, TAMSEL::Encoding encoding) { return TAMSEL::CryptUtils::Md5(text, encoding); })
      .StaticMethod("Md5FromFile", [](const std::string& path) { return TAMSEL::CryptUtils::Md5FromFile(path); })
      .StaticMethod("CRC32", [](const std::vector<std::uint8_t>& bytes) { return TAMSEL::CryptUtils::CRC32(bytes); })
      .StaticMethod("Encode", &TAMSEL::CryptUtils::Encode);

  // The reusable waits reach Lua as wait objects of the same length.
  auto wait = [](const engine::WaitForSeconds& w) { return [&w] { return lua::WaitValue::Seconds(w.seconds); }; };
  lua::Bind<G>("G")
      .StaticProperty("QuarterSeconds", wait(G::QuarterSeconds))
      .StaticProperty("HalfSeconds", wait(G::HalfSeconds))
      .StaticProperty("OneSecond", wait(G::OneSecond))
      .StaticProperty("TwoSeconds", wait(G::TwoSeconds))
      .StaticProperty("ThreeSeconds", wait(G::ThreeSeconds))
      .StaticProperty("FiveSeconds", wait(G::FiveSeconds))
      .StaticProperty("TenSeconds", wait(G::TenSeconds))
      .StaticField("SPEED_LIMITATION", &G::SPEED_LIMITATION)
      .StaticField("CACHE_DATA_HOURS", &G::CACHE_DATA_HOURS)
      .StaticProperty("BASE_PROMOTE_URL", &G::BASE_PROMOTE_URL)
      .StaticProperty("AD_URL_INTERSITIAL", &G::AD_URL_INTERSITIAL)
      .StaticProperty("AD_ICON_ENTRY_URL", &G::AD_ICON_ENTRY_URL)
      .StaticProperty("BASE_URL", &G::BASE_URL)
      .StaticProperty("AD_URL_MANAGE_INFO", &G::AD_URL_MANAGE_INFO)
      .StaticProperty("REPORT_BASE_URL", &G::REPORT_BASE_URL)
      .StaticProperty("REPORT_URL_AD", &G::REPORT_URL_AD)
      .StaticField("AD_ACTION_GET", &G::AD_ACTION_GET)
      .StaticField("AD_ACTION_BUFFER", &G::AD_ACTION_BUFFER)
      .StaticField("AD_ACTION_SHOW", &G::AD_ACTION_SHOW)
      .StaticField("AD_ACTION_CLICK", &G::AD_ACTION_CLICK)
      .StaticField("AD_ACTION_INSTALL", &G::AD_ACTION_INSTALL)
      .StaticField("GAME_ACTION_LAUNCH", &G::GAME_ACTION_LAUNCH)
      .StaticField("GAME_ACTION_INSTALL", &G::GAME_ACTION_INSTALL)
      .StaticField("GAME_ACTION_ACTIVE", &G::GAME_ACTION_ACTIVE)
      .StaticField("GAME_ACTION_SESSION_IN", &G::GAME_ACTION_SESSION_IN)
      .StaticField("GAME_ACTION_SESSION_OUT", &G::GAME_ACTION_SESSION_OUT)
      .StaticField("AD_SOURCE_INNER", &G::AD_SOURCE_INNER)
      .StaticField("AD_SOURCE_OUTER", &G::AD_SOURCE_OUTER)
      .StaticField("AD_SOURCE_MOREGAME", &G::AD_SOURCE_MOREGAME)
      .StaticField("AD_SHOW_TYPE_SPLASH", &G::AD_SHOW_TYPE_SPLASH)
      .StaticField("AD_SHOW_TYPE_BANNER", &G::AD_SHOW_TYPE_BANNER)
      .StaticField("AD_SHOW_TYPE_INTER", &G::AD_SHOW_TYPE_INTER)
      .StaticField("AD_SHOW_TYPE_VIDEO", &G::AD_SHOW_TYPE_VIDEO)
      .StaticField("AD_SHOW_TYPE_FLOAT", &G::AD_SHOW_TYPE_FLOAT)
      .StaticField("AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY", &G::AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY)
      .StaticField("AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN", &G::AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN)
      .StaticField("AD_SHOW_TYPE_MOREGAME_PROMOTION", &G::AD_SHOW_TYPE_MOREGAME_PROMOTION)
      .StaticMethod("IsCacheValid", [](const std::string& path) { return G::IsCacheValid(path); })
      .StaticMethod("GetDateString", [] { return G::GetDateString(); })
      .StaticProperty("DEFAULT_URL_ANDROID", &G::DEFAULT_URL_ANDROID);

  lua::Bind<NetWorkUtils>("NetWorkUtils").StaticMethod("GetIP", &NetWorkUtils::GetIP);
  lua::Enum<NetWorkUtils::ADDRESSFAM>("NetWorkUtils.ADDRESSFAM")
      .Value("IPv4", NetWorkUtils::ADDRESSFAM::IPv4)
      .Value("IPv6", NetWorkUtils::ADDRESSFAM::IPv6);
}

// Replies reach Lua as JSON values (tables by key); the routines are handed
// back for the caller to start (host.CoroutineManager.Instance:DoAction(r)).
void BindRequests() {
  using C = TAMSEL::CommonRequests;
  using Json = engine::Json;
  using Reply = std::function<void(lua::JsonValue)>;
  lua::Bind<C>("TAMSEL.CommonRequests")
      .StaticField("kTimeoutSeconds", &C::kTimeoutSeconds)
      .StaticMethod("RequestInfo",
                    [](std::string url, Reply callback) {
                      return Started(C::RequestInfo<Json>(std::move(url), [callback](Json reply) {
                        if (callback) callback(lua::JsonValue{std::move(reply)});
                      }));
                    })
      .StaticMethod("RequestInfo",
                    [](std::string url, std::string data, std::string signKey, std::string signKeyValue,
                       std::function<void(std::shared_ptr<engine::WebRequest>, lua::JsonValue)> callback) {
                      return Started(C::RequestInfo<Json>(
                          std::move(url), std::move(data), std::move(signKey), std::move(signKeyValue),
                          [callback](std::shared_ptr<engine::WebRequest> request, Json reply) {
                            if (callback) callback(std::move(request), lua::JsonValue{std::move(reply)});
                          }));
                    })
      .StaticMethod("SyncRequestInfo",
                    [](std::string url, std::string data, Reply callback) {
                      return Started(C::SyncRequestInfo<Json>(std::move(url), std::move(data), [callback](Json reply) {
                        if (callback) callback(lua::JsonValue{std::move(reply)});
                      }));
                    })
      .StaticMethod("RequestImage",
                    [](std::string url, std::function<void(std::shared_ptr<engine::Texture2D>, std::string)> callback) {
                      return Started(C::RequestImage(std::move(url), std::move(callback)));
                    });

  using D = TAMSEL::ImageDownloader;
  using Done = std::function<void(std::shared_ptr<engine::WebRequest>, std::shared_ptr<engine::Texture2D>)>;
  using Failed = std::function<void(std::shared_ptr<engine::WebRequest>, std::string)>;
  auto downloader = lua::Bind<D>("TAMSEL.ImageDownloader");
  downloader.Base<engine::Component>()
      .StaticProperty("Instance", [] { return D::Instance(); })
      .StaticField("MAX_REQUEST", &D::MAX_REQUEST)
      .Method("GetOne", &D::GetOne)
      .Method("GetAll", &D::GetAll)
      .Property("currentCount", &D::currentCount)
      .Property("queuedCount", &D::queuedCount)
      // Set from Lua (reading gives nil): called for every finished / failed download.
      .Property(
          "OnDone", [](const D&) { return nullptr; },
          [](D& d, Done fn) {
            if (fn) d.OnDone = [fn](const auto& request, const auto& texture) { fn(request, texture); };
            else d.OnDone = nullptr;
          })
      .Property(
          "OnError", [](const D&) { return nullptr; },
          [](D& d, Failed fn) {
            if (fn) d.OnError = [fn](const auto& request, const std::string& error) { fn(request, error); };
            else d.OnError = nullptr;
          });
  BindManagerHooks(downloader);
}

}  // namespace

void RegisterCoreBindings() {
  lua::RegisterEngineBindings();
  // The registry is the record of what is bound, so this runs again after ResetBindings().
  if (engine::lua::detail::Registry::Get().FindClass(typeid(CoroutineManager))) return;
  BindQueues();
  BindSettings();
  BindHelpers();
  RegisterTextBindings();
  RegisterPointerBindings();
  RegisterUiSupportBindings();
  BindRequests();
}
