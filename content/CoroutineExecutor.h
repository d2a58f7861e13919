#pragma once
// A throw-away component that waits for an asynchronous operation or a
// routine, then calls back and removes its own object. Its object survives
// scene loads, so a single-mode load cannot cut the wait short.
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

class CoroutineExecutor : public engine::Component {
 public:
  std::function<void()> DoneCallback;

  // A new scene object with an executor waiting on the operation (or routine).
  static CoroutineExecutor* Create(std::shared_ptr<engine::AsyncOperation> operation, std::function<void()> done);
  static CoroutineExecutor* Create(engine::Routine routine, std::function<void()> done);

  // Starts another wait on this executor; a null operation counts as done.
  void Do(std::shared_ptr<engine::AsyncOperation> operation);
  void Do(engine::Routine routine);

  void Awake() override;

 private:
  engine::Routine WaitFor(std::shared_ptr<engine::AsyncOperation> operation);
  engine::Routine RunThrough(engine::Routine routine);
  void Finish();
};
