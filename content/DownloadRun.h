#pragma once
// What a download component shows scripts while it runs (its state, the
// progress of that state, its error code, whether it is done, the two
// events) and the two transfers every run uses: the address check and the
// bundle list. The pack update and the package download share it; each keeps
// its own steps.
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
  // The list downloader of the last bundle step (kept after it ended).
  const AssetBundleDownloader* ListDownloader() const { return ab_download_.get(); }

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

  // Ends the run at once in state (Cancel or Abort): every routine stopped,
  // the address check and the bundle list stopped and dropped.
  void StopRun(State state) {
    this->StopAllRoutines();
    if (verifier_) verifier_->Abort();
    verifier_.reset();
    if (ab_download_) {
      if (state == State::Abort) ab_download_->Abort();
      else ab_download_->Cancel();
    }
    ab_download_.reset();
    UpdateState(state);
    Done();
  }

  // Drops both transfers without raising anything (a new run, destruction).
  void DropTransfers() {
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
  // after each update); false when the list failed.
  engine::Routine FetchBundles(std::string root, std::vector<std::string> names,
                               std::shared_ptr<ResourcesManifest> sizes, bool* ok,
                               std::function<void()> eachFrame = nullptr) {
    ab_download_ = std::make_unique<AssetBundleDownloader>(current_url_, 1);
    ab_download_->Start(root, names, std::move(sizes));
    for (;;) {
      const bool done = ab_download_->IsDone();
      UpdateCompleteValue(static_cast<float>(ab_download_->CompletedSize()),
                          static_cast<float>(ab_download_->TotalSize()));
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
};
