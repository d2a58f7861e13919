#pragma once
// The tracking client's offline queue and its failure path.
//
// Events that could not be sent while the network was down wait in a queue
// of JSON texts (at most SaveMaxNum, the oldest dropped first), stored in the
// preferences under "QMJsonName" as every text followed by "+++", so they
// survive the app's end. While the network is up, up to SendNumPer of them
// are handed to the client's re-post each frame and the queue is stored
// after such a frame; while it is down a change is stored once SaveTimeGap
// seconds of unscaled time have passed.
//
// A post that failed comes back through AddNewLog(error, data, headers): a
// refusal (any 4xx answer, "400 Bad Request" among them) is dropped; any
// other failure is posted again after a growing wait (1 s, 2 s, 4 s, ...,
// at most kMaxRetryWait) until kMaxAttempts posts have failed, then dropped
// with a log line. Retries still waiting when the queue is stored are stored
// with it, so a restart loses nothing.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Transform;
}

namespace TAMSEL {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

class QMBrokenNetworkLog : public engine::Component {
 public:
  static inline bool IsInit = false;
  static inline bool NeedToSave = false;
  static inline float UpdateTime = 0.f;
  static constexpr float SaveTimeGap = 1.0f;
  static constexpr const char* QMKeyName = "QMJsonName";
  static constexpr int SaveMaxNum = 2000;
  static inline std::deque<std::string> jsonList;
  static constexpr int SendNumPer = 5;
  // Re-posts one JSON text with fresh headers.
  static inline std::function<void(const std::string&)> Resend;
  // Re-posts a failed request as it was; the int is its attempt number.
  static inline std::function<void(const std::string&, const HeaderPairs&, int)> ResendFailed;

  static constexpr int kMaxAttempts = 6;
  static constexpr float kFirstRetryWait = 1.f;
  static constexpr float kMaxRetryWait = 60.f;

  static void Init(engine::Transform* parent, std::function<void(const std::string&)> resend,
                   std::function<void(const std::string&, const HeaderPairs&, int)> resendFailed);
  static void AddNewLog(const std::string& json);
  // The failure path of a post: `status` is the HTTP status (0 without an
  // answer), `attempt` the number of posts of this body so far.
  static void AddNewLog(const std::string& error, long status, const std::string& data, const HeaderPairs& headers,
                        int attempt = 1);
  static void Save();

  // Failed posts waiting for their next try.
  static std::size_t PendingRetries();
  // A post on its way is stored with the queue until it has ended, so an app
  // that ends during the post sends it again on the next run.
  static void PostStarted(const std::string& data);
  static void PostEnded(const std::string& data);
  static std::size_t PostsOnTheirWay() { return onTheirWay_.size(); }
  // The wait before the next try after `attempt` failed posts.
  static float RetryWait(int attempt);

  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

  // Forgets the static state (world reset).
  static void ResetState();

 private:
  struct Retry {
    std::string data;
    HeaderPairs headers;
    int attempt = 0;
    double due = 0;  // realtimeSinceStartup
  };
  static inline std::vector<Retry> retries_;
  static inline std::vector<std::string> onTheirWay_;
  static void RunDueRetries();
};

// The device's address of one family, for the tracking client's "login".
class IPManager {
 public:
  enum class ADDRESSFAM { IPv4 = 0, IPv6 = 1 };
  // The last address of the family over every interface; empty when none;
  // nullopt for IPv6 on a system without IPv6.
  static std::optional<std::string> GetIP(ADDRESSFAM family);
};

}  // namespace TAMSEL
