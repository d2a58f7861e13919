#include "core/CoroutineManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

// ---------------------------------------------------------------- runner

CoroutineRunner::Queue* CoroutineRunner::Find(const std::string& name) {
  for (auto& q : mQueuedActions)
    if (q->name == name) return q.get();
  return nullptr;
}

const CoroutineRunner::Queue* CoroutineRunner::Find(const std::string& name) const {
  return const_cast<CoroutineRunner*>(this)->Find(name);
}

CoroutineRunner::Queue& CoroutineRunner::FindOrAdd(const std::string& name) {
  if (Queue* q = Find(name)) return *q;
  mQueuedActions.push_back(std::make_unique<Queue>(Queue{name, {}}));
  return *mQueuedActions.back();
}

void CoroutineRunner::QueueAction(const std::string& taskName, Action action) {
  FindOrAdd(taskName).actions.push_back(std::move(action));
}

void CoroutineRunner::ClearQueue(const std::string& taskName) {
  if (taskName.empty()) return;
  if (Queue* q = Find(taskName)) q->actions.clear();
}

std::size_t CoroutineRunner::PendingCount(const std::string& taskName) const {
  const Queue* q = Find(taskName);
  return q ? q->actions.size() : 0;
}

void CoroutineRunner::Update() {
  // The immediate queue empties completely, including what its actions add.
  if (Queue* immediate = Find(IMMEDIATE_TASK)) {
    while (!immediate->actions.empty()) {
      Action a = std::move(immediate->actions.front());
      immediate->actions.pop_front();
      if (a) a();
    }
  }
  // Then one action of every queue, in the order the queues were made. A
  // queue made during the pass is reached in the same pass. A throwing action
  // ends the pass (the frame logs it); the rest go on next frame.
  for (std::size_t i = 0; i < mQueuedActions.size(); ++i) {
    Queue& q = *mQueuedActions[i];
    if (q.actions.empty()) continue;
    mInvokeAction = std::move(q.actions.front());
    q.actions.pop_front();
    if (mInvokeAction) {
      Action a = mInvokeAction;
      a();
    }
  }
}

engine::Routine CoroutineRunner::ActionOneByOne(ActionList actions) {
  for (std::size_t i = 0; actions && i < actions->size(); ++i) {
    Action a = (*actions)[i];
    if (a) a();
    co_await engine::NextFrame();
  }
}

engine::Routine CoroutineRunner::ActionOneByOneWithDelay(ActionList actions, float delayTime) {
  for (std::size_t i = 0; actions && i < actions->size(); ++i) {
    Action a = (*actions)[i];
    if (a) a();
    co_await engine::WaitForSeconds(delayTime);
  }
}

engine::Routine CoroutineRunner::ActionAfterDelay(Action action, float delayTime) {
  co_await engine::WaitForSeconds(delayTime);
  if (action) action();
}

engine::Routine CoroutineRunner::ActionAfterDelay(std::function<void(const std::any&)> action, float delayTime,
                                                  std::any para) {
  co_await engine::WaitForSeconds(delayTime);
  if (action) action(para);
}

engine::Routine CoroutineRunner::DelayBetweenActions(Action a, float delayTime, Action b) {
  if (a) a();
  co_await engine::WaitForSeconds(delayTime);
  if (b) b();
}

engine::Routine CoroutineRunner::InfiniteDoOneAction(std::function<bool()> action, float interval) {
  while (true) {
    co_await engine::WaitForSeconds(interval);
    if (!action || !action()) co_return;
  }
}

engine::Routine CoroutineRunner::EveryFrameDoOneAction(std::function<bool()> action) {
  co_await engine::NextFrame();
  while (action && action()) co_await engine::NextFrame();
}

engine::Routine CoroutineRunner::WWWLoader(std::string path,
                                           std::function<void(std::shared_ptr<engine::WebRequest>)> onSucceed) {
  auto www = engine::WebRequest::Get(path);
  www->set_allowLocalFiles(true);  // packaged files are read through it too
  www->Send();
  co_await engine::WaitForAsync(www);
  if (onSucceed) onSucceed(www);
}

// ---------------------------------------------------------------- Coroutine_Runner

engine::Routine Coroutine_Runner::NestedThen(engine::Routine routine, Action callback) {
  co_await std::move(routine);
  if (callback) callback();
}

void Coroutine_Runner::YieldAndCallback(engine::Routine toYield, Action callback) {
  StartRoutine(NestedThen(std::move(toYield), std::move(callback)));
}

// ---------------------------------------------------------------- manager

CoroutineManager::CoroutineManager() {
  engine::GameObject* go = engine::GameObject::Create("CoroutineRunner");
  m_Hoster = go->AddComponent<CoroutineRunner>();
  engine::DontDestroyOnLoad(go);
}

CoroutineRunner* CoroutineManager::Host(const char* what) const {
  CoroutineRunner* host = m_Hoster.get();
  if (!host) engine::Log::Error(std::string("CoroutineManager.") + what + ": the host component has been destroyed");
  return host;
}

void CoroutineManager::DoAction(ActionList actionList) {
  if (auto* h = Host("DoAction")) h->StartRoutine(CoroutineRunner::ActionOneByOne(std::move(actionList)));
}

void CoroutineManager::DoActionWithDelay(ActionList actionList, float delay) {
  if (auto* h = Host("DoActionWithDelay"))
    h->StartRoutine(CoroutineRunner::ActionOneByOneWithDelay(std::move(actionList), delay));
}

void CoroutineManager::DoAction(engine::Routine routine) {
  if (auto* h = Host("DoAction")) h->StartRoutine(std::move(routine));
}

void CoroutineManager::QueueAction(const std::string& taskName, Action action) {
  if (auto* h = Host("QueueAction")) h->QueueAction(taskName, std::move(action));
}

void CoroutineManager::ImmediateAction(Action action) {
  if (auto* h = Host("ImmediateAction")) h->QueueAction(CoroutineRunner::IMMEDIATE_TASK, std::move(action));
}

void CoroutineManager::ClearQueue(const std::string& taskName) {
  if (auto* h = Host("ClearQueue")) h->ClearQueue(taskName);
}

void CoroutineManager::Dispose() {
  if (CoroutineRunner* h = m_Hoster.get()) engine::DestroyImmediate(h);
}

