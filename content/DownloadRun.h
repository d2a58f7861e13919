#pragma once
// What a download component shows scripts while it runs: its state, the
// progress of that state, its error code, whether it is done, and the two
// events. The pack update and the package download share it; each keeps its
// own steps.
#include <string>

#include "content/ErrorCode.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

template <typename Self, typename State>
class DownloadRun : public engine::Component {
 public:
  // Every state change and progress change; the end of a run.
  engine::Event<Self*> OnUpdate;
  engine::Event<Self*> OnDone;

  void Done() {
    isDone_ = true;
    OnDoneEvent();
  }
  void UpdateState(State state) {
    currentState_ = state;
    OnUpdateEvent();
  }
  void UpdateCompleteValue(float current) {
    completeValue_ = current;
    OnUpdateEvent();
  }
  void UpdateCompleteValue(float current, float total) {
    completeValue_ = current;
    totalValue_ = total;
    OnUpdateEvent();
  }
  void OnUpdateEvent() { OnUpdate.Raise(static_cast<Self*>(this)); }
  void OnDoneEvent() { OnDone.Raise(static_cast<Self*>(this)); }

  bool IsDone() const { return isDone_; }
  bool IsFailed() const { return errorCode_ != emErrorCode::None; }
  emErrorCode ErrorCode() const { return errorCode_; }
  State CurrentState() const { return currentState_; }
  float CurrentStateCompleteValue() const { return completeValue_; }
  float CurrentStateTotalValue() const { return totalValue_; }
  // The chosen bundle-folder address of the run.
  const std::string& current_url() const { return current_url_; }

 protected:
  // Back to the values of a component that never ran.
  void ResetRun() {
    isDone_ = false;
    completeValue_ = 0.f;
    totalValue_ = 0.f;
    errorCode_ = emErrorCode::None;
    currentState_ = State::None;
    current_url_.clear();
  }
  // A run that has started and not ended.
  bool IsRunning() const { return !isDone_ && currentState_ != State::None; }

  bool isDone_ = false;
  emErrorCode errorCode_ = emErrorCode::None;
  State currentState_ = State::None;
  float completeValue_ = 0.f;
  float totalValue_ = 0.f;
  std::string current_url_;
};
