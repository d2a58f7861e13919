/*
 * Sends the promotion feature's JSON requests and turns each ending into one PostResult. A report
 * runs through Stamp, ToJson and Resend into RequestInfo, which signs the body, posts it, sorts
 * the answer into an outcome, hands a JSON object to the callback and finally tells done. Pictures
 * take a separate path through RequestAppImages. The log switch is the only state kept here
 * between calls; the rest lives in the routines' own frames, which is why their parameters are
 * taken by value.
 */
#include "promotion/PromoteRequests.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "core/CommonRequests.h"
#include "core/CryptUtils.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/render/Texture2D.h"
#include "promotion/LogPrivacy.h"
#include "promotion/StoredQueue.h"
#include "promotion/WallClock.h"

namespace MoreGame {

using engine::WebRequest;

// ---------------------------------------------------------------- log

void PromoteLog::Log(const std::string& text) {
  // The prefix is added before masking, so the mask sees the whole line. With the log off neither
  // is done, though callers have already built their text.
  if (enabled) engine::Log::Info(TAMSEL::LogPrivacy::Mask("PROMOTE: " + text));
}
void PromoteLog::LogWarning(const std::string& text) {
  if (enabled) engine::Log::Warning(TAMSEL::LogPrivacy::Mask("PROMOTE: " + text));
}
void PromoteLog::LogError(const std::string& text) {
  if (enabled) engine::Log::Error(TAMSEL::LogPrivacy::Mask("PROMOTE: " + text));
}

// ---------------------------------------------------------------- vocabulary

bool C::IsOpenableLink(std::string_view link) {
  const std::size_t colon = link.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme(link.substr(0, colon));
  // The parameter is an unsigned char because tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "market") return link.size() > colon + 1;
  if (scheme != "http" && scheme != "https") return false;
  // A web link names a host.
  return link.substr(colon + 1, 2) == "//" && link.size() > colon + 3;
}

std::string C::OpenableLink(const std::string& link, std::string_view what) {
  // An empty link comes back without a warning, so an empty result means either no link or a
  // rejected one.
  if (link.empty() || IsOpenableLink(link)) return link;
  PromoteLog::LogWarning("ignored the " + std::string(what) + " \"" + Requests::Clipped(link) +
                         "\": only http, https and market links open");
  return "";
}

// ---------------------------------------------------------------- requests

const char* PostOutcomeName(PostOutcome outcome) {
  // No default case, so a compiler that checks enum switches can point at an outcome added later
  // without a name. The return below serves values outside the enum.
  switch (outcome) {
    case PostOutcome::Delivered: return "delivered";
    case PostOutcome::EmptyReply: return "empty reply";
    case PostOutcome::NotSent: return "not sent";
    case PostOutcome::NetworkError: return "network error";
    case PostOutcome::ServerError: return "server error";
    case PostOutcome::Refused: return "refused";
  }
  return "?";
}

std::string Requests::Clipped(const std::string& text) {
  // Counted in bytes. A 600-byte text becomes its first 512 bytes followed by "... (600 bytes)",
  // so the result can be slightly longer than the limit.
  constexpr std::size_t kMax = 512;
  if (text.size() <= kMax) return text;
  return text.substr(0, kMax) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string Requests::GetSignValue(const std::string& appKey, const std::string& body) {
  // The key goes after the body; the other order would give a different digest.
  std::string sign = TAMSEL::CryptUtils::Md5(body + appKey, TAMSEL::Encoding::ASCII);
  std::transform(sign.begin(), sign.end(), sign.begin(), [](unsigned char c) { return std::tolower(c); });
  return sign;
}

engine::Routine Requests::RequestInfo(std::string url, std::string body, JsonCallback callback, std::string appKey,
                                      std::function<void(const PostResult&)> done) {
  PostResult result;
  // Captures by reference, which holds because result and done live in the coroutine's frame
  // across the wait. Each way out below calls it once, so done also hears about requests that were
  // never sent.
  auto finish = [&] {
    if (done) done(result);
  };
  if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
    PromoteLog::LogError("Internet not reachable!");
    // result is still untouched here, so done receives NotSent with status 0.
    finish();
    co_return;
  }
  auto request = WebRequest::Post(url, body, kContentType);
  request->set_timeout(kTimeoutSeconds);
  request->set_redirectLimit(kRedirectLimit);
  if (!appKey.empty()) {
    // Signs exactly the text being posted. Any change to body between here and the request would
    // make the header disagree with it.
    const std::string sign = GetSignValue(appKey, body);
    request->SetRequestHeader("sign", sign);
    PromoteLog::Log("KEY: " + sign + "  <-  " + body);
  }
  request->Send();
  co_await engine::WaitForAsync(request);

  result.status = request->responseCode();
  // The order matters: a network error is settled before the status is looked at, and 500 is
  // tested before 400 because 503 satisfies both. So 503 gives ServerError, 404 gives Refused, and
  // 200 without a body gives EmptyReply.
  if (request->isNetworkError()) {
    result.outcome = PostOutcome::NetworkError;
  } else if (result.status >= 500) {
    result.outcome = PostOutcome::ServerError;
  } else if (result.status >= 400) {
    result.outcome = PostOutcome::Refused;
  } else if (request->text().empty()) {
    result.outcome = PostOutcome::EmptyReply;
  } else {
    result.outcome = PostOutcome::Delivered;
    // Only a delivered reply is copied; for the other outcomes reply stays empty.
    result.reply = request->text();
  }
  if (result.outcome == PostOutcome::NetworkError || result.outcome == PostOutcome::ServerError ||
      result.outcome == PostOutcome::Refused) {
    PromoteLog::LogWarning(url + "  \n< " + std::to_string(result.status) + "  <- MOREGAME: " + request->error() + " " +
                           Clipped(request->text()));
    finish();
    co_return;
  }
  if (result.outcome == PostOutcome::Delivered && callback) {
    std::string tooDeep;
    engine::Json json = engine::ParseJsonOrDiscarded(request->text(), &tooDeep);
    // An array or a bare value is turned down as well, since the records are read from objects.
    // The outcome stays Delivered, because the server did answer.
    if (json.is_discarded() || !json.is_object()) {
      PromoteLog::LogError(url + "\n-> " + (tooDeep.empty() ? "the reply is not a JSON object" : "the reply is " + tooDeep) +
                           "\n\n" + Clipped(request->text()));
    } else {
      // Keeps an exception from the callback inside this routine, so that finish below still runs.
      try {
        callback(request, std::move(json));
      } catch (const std::exception& e) {
        PromoteLog::LogError(url + "\n-> " + e.what());
      }
    }
  }
  finish();
}

engine::Routine Requests::RequestAppImages(
    std::vector<MoreGameBaseItem> items, std::function<void(std::shared_ptr<engine::Texture2D>, std::string)> callback) {
  if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) {
    PromoteLog::LogError("Internet not reachable!");
    co_return;
  }
  // Each download is awaited before the next begins. The addresses point into items, which this
  // frame owns, so they stay valid meanwhile. Two items, the second without a banner, make three
  // downloads.
  for (const MoreGameBaseItem& item : items) {
    for (const std::string* address : {&item.icon, &item.banPic}) {
      if (address->empty()) continue;
      engine::Routine download = TAMSEL::CommonRequests::RequestImage(*address, callback);
      co_await std::move(download);
    }
  }
}

// ---------------------------------------------------------------- reports

std::string Report::ToJson(const ReportRequestModel& report) {
  // The -1 gives compact text and false keeps non-ASCII characters as UTF-8. With replace, invalid
  // UTF-8 becomes the replacement character; the default handler would throw.
  return TAMSEL::QueueSafeJson(engine::WriteRecord(report).dump(-1, ' ', false, engine::Json::error_handler_t::replace));
}

void Report::Stamp(ReportRequestModel& report) {
  // The clock is read once, so the time and the zone describe the same moment.
  const TAMSEL::WallTime now = TAMSEL::WallClock::Now();
  report.localTime = TAMSEL::WallClock::LocalText(now);
  report.localTimeZone = TAMSEL::WallClock::ZoneText(now.offsetSeconds);
}

engine::Routine Report::Resend(std::string appKey, std::string data, std::function<void(const PostResult&)> done) {
  // Does not stamp: a stored report goes out with the time it was given when built. The signature
  // is made anew from the text on every send.
  return Requests::RequestInfo<ReportResponseModel>(C::REPORT_URL_AD(), std::move(data), {}, std::move(appKey),
                                                    std::move(done));
}

engine::Routine Report::ReportAd(std::string appKey, std::string udid, std::string appId, std::string promoteAppId,
                                 std::string deviceType, std::string channel, std::string version,
                                 std::string actionType, std::string adSource, std::string adShowType,
                                 std::string pictureId, std::string adLocation) {
  ReportRequestModel report;
  report.udid = std::move(udid);
  report.appId = std::move(appId);
  report.promoteAppId = std::move(promoteAppId);
  report.deviceType = std::move(deviceType);
  report.channel = std::move(channel);
  report.version = std::move(version);
  report.actionType = std::move(actionType);
  report.adSource = std::move(adSource);
  report.adShowType = std::move(adShowType);
  report.pictureId = std::move(pictureId);
  report.adLocation = std::move(adLocation);
  // Must come before ToJson, which fixes the text. This is a plain function, not a coroutine, so
  // the time is that of the call. No done is passed on, so the caller does not learn the outcome.
  Stamp(report);
  return Resend(std::move(appKey), ToJson(report));
}

}  // namespace MoreGame
