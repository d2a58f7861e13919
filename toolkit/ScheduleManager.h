#pragma once
// A persistent timer: runs a callback after a delay and, when asked, again
// every loopTime seconds until it is unscheduled. One instance per run, on a
// "[Schedule]" object that survives scene loads.
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

// A callback with an identity: copies are the same action, so the one that
// scheduled it can unschedule it. Bindings give outside functions (a Lua
// function) their own identity so the same function is the same action.
class ScheduleAction {
 public:
  ScheduleAction() = default;
  // Any callable becomes a new action implicitly.
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ScheduleAction> &&
                                                    std::is_invocable_v<F&>>>
  ScheduleAction(F&& fn)  // NOLINT
      : ScheduleAction(std::function<void()>(std::forward<F>(fn)), nullptr) {
    key_ = fn_.get();
  }
  ScheduleAction(std::function<void()> fn, const void* identity)
      : fn_(fn ? std::make_shared<std::function<void()>>(std::move(fn)) : nullptr), key_(identity) {}

  explicit operator bool() const { return fn_ && *fn_; }
  void operator()() const {
    if (fn_ && *fn_) (*fn_)();
  }
  const void* key() const { return key_; }
  friend bool operator<(const ScheduleAction& a, const ScheduleAction& b) {
    return std::less<const void*>()(a.key_, b.key_);
  }
  friend bool operator==(const ScheduleAction& a, const ScheduleAction& b) { return a.key_ == b.key_; }

 private:
  std::shared_ptr<std::function<void()>> fn_;
  const void* key_ = nullptr;
};

class ScheduleManager : public engine::Component {
 public:
  // The action's repetition is alive while its mark is true.
  std::map<ScheduleAction, bool> schedules;

  // The registered instance, or a new persistent "[Schedule]" object carrying one.
  static ScheduleManager* inst();

  static void Schedule(const ScheduleAction& action, float delayTime, bool loop = false, float loopTime = 0.f);
  // Marks a live repetition not alive: it ends at its next tick without
  // running. An action still in its first delay runs on.
  static void UnSchedule(const ScheduleAction& action);
  // Stops every pending delay and repetition at once (the marks stay).
  static void UnScheduleAll();

  void _Schedule(const ScheduleAction& action, float delayTime, bool loop = false, float loopTime = 0.f);

  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Routine Run(ScheduleAction action, float delayTime, bool loop, float loopTime);
  static inline engine::Ref<ScheduleManager> _inst;
};
