#pragma once
// Picks the base address of a pack update on a short thread of its own. Every
// address is accepted, so the pick is the first address of the group; the
// owner polls IsDone once per frame.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class URLVerifier {
 public:
  explicit URLVerifier(std::vector<std::string> url_group);
  ~URLVerifier();  // waits for the thread
  URLVerifier(const URLVerifier&) = delete;
  URLVerifier& operator=(const URLVerifier&) = delete;

  // An empty group is done at once with no address; otherwise starts the
  // thread unless it exists already.
  void Start();
  // Stops the thread; no address, done.
  void Abort();
  // Whether an address may be used (every address may).
  bool Verify(const std::string& url) const;

  bool IsDone() const { return isDone_.load(); }
  std::string URL() const;  // empty when none was chosen

 private:
  void Run();

  const std::vector<std::string> url_group_;
  std::atomic<bool> isDone_{false};
  std::atomic<bool> aborted_{false};
  mutable std::mutex mutex_;
  std::string url_;
  std::thread thread_;
};
