#pragma once
// Named action queues for scripts: each named queue advances by one action
// per frame; the queue "immediate" is emptied every frame. The host component
// CoroutineRunner lives on its own persistent object "CoroutineRunner".
#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"

using Action = std::function<void()>;
using ActionList = std::shared_ptr<std::vector<Action>>;

class CoroutineRunner : public engine::Component {
 public:
  static constexpr const char* IMMEDIATE_TASK = "immediate";

  void QueueAction(const std::string& taskName, Action action);
  // Empties a queue; the queue itself stays. Nothing for an empty or unknown name.
  void ClearQueue(const std::string& taskName);
  std::size_t PendingCount(const std::string& taskName) const;

  void Update() override;

  // Routine builders.
  static engine::Routine ActionOneByOne(ActionList actions);
  static engine::Routine ActionOneByOneWithDelay(ActionList actions, float delayTime);
  static engine::Routine ActionAfterDelay(Action action, float delayTime);
  static engine::Routine ActionAfterDelay(std::function<void(const std::any&)> action, float delayTime, std::any para);
  static engine::Routine DelayBetweenActions(Action a, float delayTime, Action b);
  static engine::Routine InfiniteDoOneAction(std::function<bool()> action, float interval);
  static engine::Routine EveryFrameDoOneAction(std::function<bool()> action);
  // Fetches path; calls onSucceed with the request when it completes, failed or not.
  static engine::Routine WWWLoader(std::string path, std::function<void(std::shared_ptr<engine::WebRequest>)> onSucceed);

  Action mInvokeAction;  // the action most recently taken from a named queue

 private:
  struct Queue {
    std::string name;
    std::deque<Action> actions;
  };
  Queue* Find(const std::string& name);
  const Queue* Find(const std::string& name) const;
  Queue& FindOrAdd(const std::string& name);
  // In the order the queues were first used.
  std::vector<std::unique_ptr<Queue>> mQueuedActions;
};

// Lets a script wait for a routine or a wait object, then call back.
class Coroutine_Runner : public engine::Component {
 public:
  void YieldAndCallback(engine::Routine toYield, Action callback);
  template <typename Wait>
  void YieldAndCallback(Wait toYield, Action callback) {
    StartRoutine(WaitThen(std::move(toYield), std::move(callback)));
  }

 private:
  template <typename Wait>
  static engine::Routine WaitThen(Wait wait, Action callback) {
    co_await wait;
    if (callback) callback();
  }
  static engine::Routine NestedThen(engine::Routine routine, Action callback);
};

class CoroutineManager : public Singleton<CoroutineManager> {
 public:
  static constexpr int MaxRunningCoroutinesCount = 5;

  // Every manager made creates its own host object.
  CoroutineManager();

  void DoAction(ActionList actionList);
  void DoAction(const std::vector<Action>& actionList) { DoAction(std::make_shared<std::vector<Action>>(actionList)); }
  void DoActionWithDelay(ActionList actionList, float delay);
  void DoAction(engine::Routine routine);
  void QueueAction(const std::string& taskName, Action action);
  void ImmediateAction(Action action);
  void ClearQueue(const std::string& taskName);
  // Destroys the host component (its object stays, empty).
  void Dispose() override;

  CoroutineRunner* Hoster() const { return m_Hoster.get(); }

 private:
  CoroutineRunner* Host(const char* what) const;
  engine::Ref<CoroutineRunner> m_Hoster;
};

