#pragma once
// What a download component shows scripts while it runs (its state, the
// progress of that state, its error code, whether it is done, the two
// events) and the two transfers every run uses: the address check and the
// bundle list. The pack update and the package download share it; each keeps
// its own steps.
//
// Any event handler may stop the run, start it again or destroy its object.
// Each run and each stop takes a new token (RunToken); code that raised an
// event goes on only while Stands(token) holds, and an event stops reaching
// further handlers once one of them has ended the run it reports. The run's
// own steps use Report and Progress, which raise and then tell whether to go
// on: a stopped run touches nothing more and ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/AssetBundleDownloader.h"
#include "content/ErrorCode.h"
#include "content/URLVerifier.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"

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
  void OnUpdateEvent() { RaiseWhileStanding(OnUpdate); }
  void OnDoneEvent() { RaiseWhileStanding(OnDone); }

  // The token of the run under way (or of the last stop).
  std::uint64_t RunToken() const { return run_; }
  // Whether the run that took `run` is still the one under way: no handler
  // stopped, restarted or destroyed it since.
  bool Stands(std::uint64_t run) const { return run == run_ && this->IsAlive(); }
  // Raises event(self, extra...) to each handler while the run under way stands.
  template <typename... Extra>
  void RaiseWhileStanding(const engine::Event<Self*, Extra...>& event, Extra... extra) {
    Self* self = static_cast<Self*>(this);
    // A dead component still reports its last events (a stop on tear-down).
    if (!this->IsAlive()) return event.Raise(self, extra...);
    const std::uint64_t run = run_;
    event.RaiseWhile([this, run] { return Stands(run); }, self, extra...);
  }

  bool IsDone() const { return isDone_; }
  bool IsFailed() const { return errorCode_ != emErrorCode::None; }
  emErrorCode ErrorCode() const { return errorCode_; }
  State CurrentState() const { return currentState_; }
  float CurrentStateCompleteValue() const { return completeValue_; }
  float CurrentStateTotalValue() const { return totalValue_; }
  // The chosen bundle-folder address of the run.
  const std::string& current_url() const { return current_url_; }
  // The list downloader of the last bundle step (kept after it ended).
  const AssetBundleDownloader* ListDownloader() const { return ab_download_.get(); }

 protected:
  // A new run begins: whatever raised events for the one before stops.
  void NewRun() { ++run_; }

  // Raise from the run's own steps; false when a handler ended the run.
  [[nodiscard]] bool Report(State state, std::uint64_t run) {
    UpdateState(state);
    return Stands(run);
  }
  [[nodiscard]] bool Progress(float current, float total, std::uint64_t run) {
    UpdateCompleteValue(current, total);
    return Stands(run);
  }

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

  // Ends the run at once in state (Cancel or Abort): every routine stopped,
  // the address check and the bundle list stopped and dropped.
  // A handler of the stop's own update may start a new run: the stop then
  // ends there, without an OnDone for the run that no longer stands.
  void StopRun(State state) {
    NewRun();
    const std::uint64_t stop = run_;
    this->StopAllRoutines();
    if (verifier_) verifier_->Abort();
    verifier_.reset();
    if (ab_download_) {
      if (state == State::Abort) ab_download_->Abort();
      else ab_download_->Cancel();
    }
    ab_download_.reset();
    UpdateState(state);
    if (run_ == stop) Done();
  }

  // Drops both transfers without raising anything (a new run, destruction).
  void DropTransfers() {
    NewRun();
    if (verifier_) verifier_->Abort();
    verifier_.reset();
    ab_download_.reset();
  }

  // Picks the first address of the group that answers into current_url_
  // (empty when none does).
  engine::Routine PickURL(std::vector<std::string> group) {
    verifier_ = std::make_unique<URLVerifier>(std::move(group));
    verifier_->Start();
    while (!verifier_->IsDone()) co_await engine::NextFrame{};
    current_url_ = verifier_->URL();
    verifier_.reset();
  }

  // Fetches the bundles from current_url_ into root with one connection, the
  // step's progress following the list's sizes every frame (eachFrame runs
  // after each update); false when the list failed. A handler that ends
  // the run ends this at once, the list already stopped by it.
  engine::Routine FetchBundles(std::string root, std::vector<std::string> names,
                               std::shared_ptr<ResourcesManifest> sizes, bool* ok,
                               std::function<void()> eachFrame = nullptr) {
    const std::uint64_t run = run_;
    *ok = false;
    ab_download_ = std::make_unique<AssetBundleDownloader>(current_url_, 1);
    ab_download_->Start(root, names, std::move(sizes));
    for (;;) {
      const bool done = ab_download_->IsDone();
      if (!Progress(static_cast<float>(ab_download_->CompletedSize()),
                    static_cast<float>(ab_download_->TotalSize()), run))
        co_return;
      if (eachFrame) eachFrame();
      if (done) break;
      co_await engine::NextFrame{};
    }
    *ok = ab_download_->ErrorCode() == emErrorCode::None;
  }

  std::unique_ptr<URLVerifier> verifier_;
  std::unique_ptr<AssetBundleDownloader> ab_download_;

  bool isDone_ = false;
  emErrorCode errorCode_ = emErrorCode::None;
  State currentState_ = State::None;
  float completeValue_ = 0.f;
  float totalValue_ = 0.f;
  std::string current_url_;

 private:
  std::uint64_t run_ = 0;
};
