#pragma once
// The cross-promotion wire layer: the promotion log switch, the shared
// vocabulary (C), the signed JSON POST (Requests) and the report sender
// (Report). Every request is a POST of compact UTF-8 JSON with the content
// type "application/json;charset=utf-8", a 5 s time-out and at most one
// redirect; a key, when given, adds the header "sign".
//
//   host->StartRoutine(MoreGame::Requests::RequestInfo(url, body, onReply, appKey));
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/G.h"
#include "engine/assets/Json.h"
#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"
#include "promotion/PromoteRecords.h"

namespace engine {
class Texture2D;
}

namespace MoreGame {

// The promotion log: lines are written only while it is on, always with the
// prefix "PROMOTE: ", and never with the device id in full.
class PromoteLog {
 public:
  static inline bool enabled = false;
  static void Log(const std::string& text);
  static void LogWarning(const std::string& text);
  static void LogError(const std::string& text);
};

class C {
 public:
  static std::string REPORT_BASE_URL() { return ::G::REPORT_BASE_URL(); }
  static std::string REPORT_URL_AD() { return ::G::REPORT_URL_AD(); }
  static constexpr const char* AD_ACTION_GET = ::G::AD_ACTION_GET;
  static constexpr const char* AD_ACTION_BUFFER = ::G::AD_ACTION_BUFFER;
  static constexpr const char* AD_ACTION_SHOW = ::G::AD_ACTION_SHOW;
  static constexpr const char* AD_ACTION_CLICK = ::G::AD_ACTION_CLICK;
  static constexpr const char* AD_ACTION_INSTALL = ::G::AD_ACTION_INSTALL;
  static constexpr const char* GAME_ACTION_LAUNCH = ::G::GAME_ACTION_LAUNCH;
  static constexpr const char* GAME_ACTION_INSTALL = ::G::GAME_ACTION_INSTALL;
  static constexpr const char* GAME_ACTION_ACTIVE = ::G::GAME_ACTION_ACTIVE;
  static constexpr const char* GAME_ACTION_SESSION_IN = ::G::GAME_ACTION_SESSION_IN;
  static constexpr const char* GAME_ACTION_SESSION_OUT = ::G::GAME_ACTION_SESSION_OUT;
  static constexpr const char* AD_SOURCE_INNER = ::G::AD_SOURCE_INNER;
  static constexpr const char* AD_SOURCE_OUTER = ::G::AD_SOURCE_OUTER;
  static constexpr const char* AD_SOURCE_MOREGAME = ::G::AD_SOURCE_MOREGAME;
  static constexpr const char* AD_SHOW_TYPE_SPLASH = ::G::AD_SHOW_TYPE_SPLASH;
  static constexpr const char* AD_SHOW_TYPE_BANNER = ::G::AD_SHOW_TYPE_BANNER;
  static constexpr const char* AD_SHOW_TYPE_INTER = ::G::AD_SHOW_TYPE_INTER;
  static constexpr const char* AD_SHOW_TYPE_VIDEO = ::G::AD_SHOW_TYPE_VIDEO;
  static constexpr const char* AD_SHOW_TYPE_FLOAT = ::G::AD_SHOW_TYPE_FLOAT;
  static constexpr const char* AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY = ::G::AD_SHOW_TYPE_MOREGAME_BUTTON_MAIN_ENTRY;
  static constexpr const char* AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN = ::G::AD_SHOW_TYPE_MOREGAME_BUTTON_GAME_OWN;
  static constexpr const char* AD_SHOW_TYPE_MOREGAME_PROMOTION = ::G::AD_SHOW_TYPE_MOREGAME_PROMOTION;
  static constexpr int CACHE_DATA_HOURS = ::G::CACHE_DATA_HOURS;
  // The maker's store pages (deployment settings).
  static std::string DEFAULT_URL_IOS() { return ::G::settings().storePageOfMakersApps; }
  static std::string DEFAULT_URL_IOS_EDU() { return ::G::settings().storePageOfMakersApps; }
  static std::string DEFAULT_URL_ANDROID() { return ::G::DEFAULT_URL_ANDROID(); }

  // Links from server data open only with these schemes: http, https, market.
  static bool IsOpenableLink(std::string_view link);
  // The link when it is openable; else empty, logged with `what`.
  static std::string OpenableLink(const std::string& link, std::string_view what);
};

// How a POST ended.
enum class PostOutcome {
  Delivered,     // 2xx or 3xx with a reply
  EmptyReply,    // answered without a body
  NotSent,       // the network is unreachable
  NetworkError,  // no answer: refused, timed out, dropped
  ServerError,   // 5xx
  Refused,       // 4xx: the server will not take this request
};
const char* PostOutcomeName(PostOutcome outcome);
// Worth sending again later: the network or the server failed, not the request.
inline bool IsTransient(PostOutcome o) {
  return o == PostOutcome::NotSent || o == PostOutcome::NetworkError || o == PostOutcome::ServerError;
}

struct PostResult {
  PostOutcome outcome = PostOutcome::NotSent;
  long status = 0;
  std::string reply;
};

class Requests {
 public:
  static constexpr int kTimeoutSeconds = 5;
  static constexpr int kRedirectLimit = 1;
  static constexpr const char* kContentType = "application/json;charset=utf-8";

  using JsonCallback = std::function<void(std::shared_ptr<engine::WebRequest>, engine::Json)>;

  // POSTs body; a non-empty reply that parses reaches the callback. A
  // non-empty appKey signs the body (header "sign"). `done`, when given,
  // learns how the request ended, whether or not the callback ran.
  static engine::Routine RequestInfo(std::string url, std::string body, JsonCallback callback, std::string appKey,
                                     std::function<void(const PostResult&)> done = {});
  // The same with the reply read strictly into T; a reply of the wrong shape
  // is logged with the request address and the reason, and no callback runs.
  template <typename T>
  static engine::Routine RequestInfo(std::string url, std::string body,
                                     std::function<void(std::shared_ptr<engine::WebRequest>, T)> callback,
                                     std::string appKey, std::function<void(const PostResult&)> done = {}) {
    return RequestInfo(
        std::move(url), std::move(body),
        [callback](std::shared_ptr<engine::WebRequest> request, engine::Json json) {
          T value{};
          try {
            engine::ReadStrict(json, value, "reply");
          } catch (const std::exception& e) {
            PromoteLog::LogError(request->url() + "\n-> " + e.what() + "\n\n" + Clipped(request->text()));
            return;
          }
          if (callback) callback(std::move(request), std::move(value));
        },
        std::move(appKey), std::move(done));
  }

  // The MD5 of the body's ASCII form (every non-ASCII character counts as
  // "?") followed by the key, as 32 lower-case hexadecimal digits.
  static std::string GetSignValue(const std::string& appKey, const std::string& body);

  // Downloads each item's icon, then its banner (non-empty ones), one after
  // the other, handing each picture with its address to the callback.
  static engine::Routine RequestAppImages(
      std::vector<MoreGameBaseItem> items,
      std::function<void(std::shared_ptr<engine::Texture2D>, std::string)> callback);

  // A reply cut for a log line.
  static std::string Clipped(const std::string& text);
};

class Report {
 public:
  // The report server's path.
  static constexpr const char* kPath = "/v2/promo";

  // Posts a stored report text, signed with appKey.
  static engine::Routine Resend(std::string appKey, std::string data, std::function<void(const PostResult&)> done = {});
  // Builds, stamps and posts one report at once.
  static engine::Routine ReportAd(std::string appKey, std::string udid, std::string appId, std::string promoteAppId,
                                  std::string deviceType, std::string channel, std::string version,
                                  std::string actionType, std::string adSource, std::string adShowType,
                                  std::string pictureId, std::string adLocation);

  // The report's text: every field in order, compact, UTF-8. A text that
  // would hold "+++" (the stored queue's separator) writes its second "+" of
  // each pair as \u002b, which reads back the same.
  static std::string ToJson(const ReportRequestModel& report);
  // Sets localTime and localTimeZone from the wall clock.
  static void Stamp(ReportRequestModel& report);
};

}  // namespace MoreGame
