/*
 * Keeps event texts that could not be delivered and hands them back to the posting client through
 * the two callbacks given to Init. Three static lists hold them: jsonList for queued texts,
 * retries_ for failed posts with a due time, and onTheirWay_ for posts that have not ended. Update
 * drains the first two, Save flattens all three into one preference string, and Start loads that
 * string into jsonList. Callers pair PostStarted with PostEnded for the same text. IPManager
 * stands apart and reads interface addresses.
 */
#include "promotion/QMBrokenNetworkLog.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "promotion/StoredQueue.h"

namespace TAMSEL {

namespace {

bool Reachable() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

void HookReset() {
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] { QMBrokenNetworkLog::ResetState(); });
    return true;
  }();
  (void)hooked;
}

}  // namespace

void QMBrokenNetworkLog::ResetState() {
  IsInit = false;
  NeedToSave = false;
  UpdateTime = 0.f;
  jsonList.clear();
  Resend = nullptr;
  ResendFailed = nullptr;
  retries_.clear();
  onTheirWay_.clear();
}

void QMBrokenNetworkLog::PostStarted(const std::string& data) {
  HookReset();
  onTheirWay_.push_back(data);
}

void QMBrokenNetworkLog::PostEnded(const std::string& data) {
  // Removes one matching entry only, so two identical posts need two calls; a text no longer
  // listed, as after ResetState, is ignored.
  auto it = std::find(onTheirWay_.begin(), onTheirWay_.end(), data);
  if (it != onTheirWay_.end()) onTheirWay_.erase(it);
}

void QMBrokenNetworkLog::Init(engine::Transform* parent, std::function<void(const std::string&)> resend,
                              std::function<void(const std::string&, const HeaderPairs&, int)> resendFailed) {
  HookReset();
  // A repeated call keeps the first callbacks until ResetState clears IsInit.
  if (IsInit) return;
  IsInit = true;
  Resend = std::move(resend);
  ResendFailed = std::move(resendFailed);
  engine::GameObject* go = engine::GameObject::Create("QMBrokenNetworkLog");
  if (parent) go->transform()->SetParent(parent, false);
  go->AddComponent<QMBrokenNetworkLog>();
}

void QMBrokenNetworkLog::AddNewLog(const std::string& json) {
  HookReset();
  while (jsonList.size() >= static_cast<std::size_t>(SaveMaxNum)) jsonList.pop_front();
  jsonList.push_back(json);
  NeedToSave = true;
}

float QMBrokenNetworkLog::RetryWait(int attempt) {
  // Attempt 1 or lower waits 1 s, attempt 4 waits 8 s, and attempt 7 would give 64 s, which is cut
  // to 60 s.
  const float wait = kFirstRetryWait * std::pow(2.f, static_cast<float>(std::max(0, attempt - 1)));
  return std::min(wait, kMaxRetryWait);
}

void QMBrokenNetworkLog::AddNewLog(const std::string& error, long status, const std::string& data,
                                   const HeaderPairs& headers, int attempt) {
  HookReset();
  if (error == "400 Bad Request" || (status >= 400 && status < 500)) {
    engine::Log::Warning("QM dropped an event the server refused: " + error);
    return;
  }
  // With the limit at 6, attempts 1 to 5 wait 1, 2, 4, 8 and 16 s.
  if (attempt >= kMaxAttempts) {
    engine::Log::Warning("QM dropped an event after " + std::to_string(attempt) + " failed posts: " + error);
    return;
  }
  if (!ResendFailed) return;
  retries_.push_back({data, headers, attempt, engine::Time::realtimeSinceStartup() + RetryWait(attempt)});
}

std::size_t QMBrokenNetworkLog::PendingRetries() { return retries_.size(); }

void QMBrokenNetworkLog::RunDueRetries() {
  if (retries_.empty() || !ResendFailed) return;
  const double now = engine::Time::realtimeSinceStartup();
  // Due entries leave retries_ before any callback runs, since a callback that reaches AddNewLog
  // could grow the vector and invalidate the iterator.
  std::vector<Retry> due;
  for (auto it = retries_.begin(); it != retries_.end();) {
    if (it->due <= now) {
      due.push_back(std::move(*it));
      it = retries_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Retry& r : due) ResendFailed(r.data, r.headers, r.attempt + 1);
}

void QMBrokenNetworkLog::Save() {
  NeedToSave = false;
  std::string stored;
  // Posts on their way and failed posts waiting for a retry are kept too:
  // the next run sends them.
  for (const std::string& data : onTheirWay_) stored += data + "+++";
  // Only the body is stored, so after a restart it returns as a plain queued text without its
  // headers or attempt count.
  for (const Retry& r : retries_) stored += r.data + "+++";
  stored += JoinStoredQueue(jsonList);
  engine::Prefs::SetString(QMKeyName, stored);
  engine::Prefs::Save();
}

void QMBrokenNetworkLog::Start() {
  for (std::string& piece : SplitStoredQueue(engine::Prefs::GetString(QMKeyName, ""))) AddNewLog(piece);
}

void QMBrokenNetworkLog::Update() {
  RunDueRetries();
  if (jsonList.empty()) return;
  if (Reachable()) {
    if (!Resend) return;
    // The count is fixed before the loop, so texts queued meanwhile wait; 12 texts go out as 5, 5
    // and 2 over three frames.
    const std::size_t n = std::min<std::size_t>(jsonList.size(), SendNumPer);
    for (std::size_t i = 0; i < n; ++i) {
      std::string json = std::move(jsonList.front());
      jsonList.pop_front();
      if (!json.empty()) Resend(json);
    }
    Save();
  } else if (NeedToSave) {
    UpdateTime += engine::Time::unscaledDeltaTime();
    if (UpdateTime >= SaveTimeGap) {
      UpdateTime = 0.f;
      Save();
    }
  }
}

void QMBrokenNetworkLog::OnApplicationPause(bool) { Save(); }

void QMBrokenNetworkLog::OnDestroy() {
  // Saving comes first because ResetState empties the lists that Save writes.
  Save();
  ResetState();
}

std::optional<std::string> IPManager::GetIP(ADDRESSFAM family) {
  const int want = family == ADDRESSFAM::IPv4 ? AF_INET : AF_INET6;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::string();
  std::string answer;
  bool anyIPv6 = false;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    const int got = it->ifa_addr->sa_family;
    if (got == AF_INET6) anyIPv6 = true;
    if (got != want) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = got == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr)
                                     : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr);
    if (::inet_ntop(got, raw, text, sizeof text)) answer = text;
  }
  ::freeifaddrs(list);
  // An empty string means no address or a failed getifaddrs; nullopt is kept for IPv6 when no
  // interface has such an address, and IPv4 never yields it.
  if (want == AF_INET6 && !anyIPv6) return std::nullopt;
  return answer;
}

}  // namespace TAMSEL
