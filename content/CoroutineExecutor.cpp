/*
 * Runs one wait as a routine on a scene object of its own. Create builds the object, stores the
 * callback and calls Do; the wait then ends in Finish, which calls back and destroys the object.
 */
#include "content/CoroutineExecutor.h"

#include "engine/core/GameObject.h"

namespace {

CoroutineExecutor* NewExecutor(std::function<void()> done) {
  engine::GameObject* go = engine::GameObject::Create("CoroutineExecutor");
  CoroutineExecutor* executor = go->AddComponent<CoroutineExecutor>();
  if (executor) executor->DoneCallback = std::move(done);
  return executor;
}

}  // namespace

CoroutineExecutor* CoroutineExecutor::Create(std::shared_ptr<engine::AsyncOperation> operation,
                                             std::function<void()> done) {
  // The callback is stored before Do starts the wait, since Finish reads it when the wait ends. If
  // no component could be added, null is returned and done is never called.
  CoroutineExecutor* executor = NewExecutor(std::move(done));
  if (executor) executor->Do(std::move(operation));
  return executor;
}

CoroutineExecutor* CoroutineExecutor::Create(engine::Routine routine, std::function<void()> done) {
  CoroutineExecutor* executor = NewExecutor(std::move(done));
  if (executor) executor->Do(std::move(routine));
  return executor;
}

// Marked at once rather than at its first Update: a single-mode load queued in
// the same frame is processed before the next Start.
void CoroutineExecutor::Awake() { engine::DontDestroyOnLoad(gameObject()); }

void CoroutineExecutor::Do(std::shared_ptr<engine::AsyncOperation> operation) { StartRoutine(WaitFor(std::move(operation))); }

void CoroutineExecutor::Do(engine::Routine routine) { StartRoutine(RunThrough(std::move(routine))); }

engine::Routine CoroutineExecutor::WaitFor(std::shared_ptr<engine::AsyncOperation> operation) {
  while (operation && !operation->isDone()) co_await engine::NextFrame{};
  Finish();
  co_await engine::NextFrame{};
}

engine::Routine CoroutineExecutor::RunThrough(engine::Routine routine) {
  // An empty routine is skipped, so the callback still comes.
  if (routine) co_await std::move(routine);
  Finish();
  co_await engine::NextFrame{};
}

void CoroutineExecutor::Finish() {
  // Copied: the callback may replace DoneCallback while it runs.
  std::function<void()> done = DoneCallback;
  if (done) done();
  // Destroyed after the callback, which can therefore still use this object. The first wait to end
  // does this even if another Do is still under way on the executor.
  engine::Destroy(gameObject());
}
