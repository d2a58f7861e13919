/*
 * Takes the first address Verify accepts on a background thread. Start launches Run, which stores
 * the pick under mutex_ and then sets isDone_. Abort and the destructor both join, so the thread
 * never outlives the members it uses.
 */
#include "content/URLVerifier.h"

#include "engine/core/MainThread.h"

URLVerifier::URLVerifier(std::vector<std::string> url_group) : url_group_(std::move(url_group)) {}

URLVerifier::~URLVerifier() {
  if (thread_.joinable()) thread_.join();
}

void URLVerifier::Start() {
  if (url_group_.empty()) {
    std::lock_guard lock(mutex_);
    url_.clear();
    isDone_ = true;
    return;
  }
  if (thread_.joinable()) return;
  isDone_ = false;
  aborted_ = false;
  // Held until the pick is made (scripted runs wait for it).
  engine::MainThread::WorkToken work = engine::MainThread::BeginBackgroundWork();
  thread_ = std::thread([this, work = std::move(work)]() mutable {
    Run();
    work.reset();
  });
}

void URLVerifier::Run() {
  isDone_ = false;
  for (const std::string& url : url_group_) {
    if (aborted_) break;
    if (!Verify(url)) continue;
    std::lock_guard lock(mutex_);
    if (!aborted_) url_ = url;
    break;
  }
  // Set after url_, so a poller that sees done also reads the final pick.
  isDone_ = true;
}

void URLVerifier::Abort() {
  aborted_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  // Drops a pick Run stored before it could see the flag.
  url_.clear();
  isDone_ = true;
}

bool URLVerifier::Verify(const std::string&) const { return true; }

std::string URLVerifier::URL() const {
  std::lock_guard lock(mutex_);
  return url_;
}
