#include "core/lua/CoreBindings.h"
#include "core/lua/CoreBindingParts.h"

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

namespace core_parts {

namespace {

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

}  // namespace

// A Lua table of functions given as an action list is read live: element i
// is looked up when its turn comes, and after each call the list grows by
// what was appended to the table meanwhile (also by the running action), so
// the routine sees the table as it is, as it would the host's own list.
ActionList ToList(const lua::Table& table) {
  auto list = std::make_shared<std::vector<Action>>();
  Extend(table, list);
  return list;
}

lua::RoutineValue Started(engine::Routine r) { return lua::RoutineValue(std::move(r)); }

}  // namespace core_parts

namespace {

using namespace core_parts;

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

}  // namespace

void RegisterCoreBindings() {
  using namespace core_parts;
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
