#include "content/WebRequestDownloadPlan.h"

#include "engine/net/HttpDate.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "content/WebRequestDownloadFile.h"

using Code = WebRequestDownload::ErrorCodeEnum;
using Kind = ResumeAction::Kind;

namespace {

// "bytes first-last/total": the first byte; nullopt when it does not parse.
std::optional<std::int64_t> ContentRangeStart(const std::string& header) {
  const std::string prefix = "bytes ";
  if (header.rfind(prefix, 0) != 0) return std::nullopt;
  std::int64_t v = 0;
  size_t i = prefix.size();
  if (i >= header.size() || !std::isdigit(static_cast<unsigned char>(header[i]))) return std::nullopt;
  for (; i < header.size() && std::isdigit(static_cast<unsigned char>(header[i])); ++i) {
    if (v > (INT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + (header[i] - '0');
  }
  if (i >= header.size() || header[i] != '-') return std::nullopt;
  return v;
}

// The complete length of "bytes */total" (a 416 answer); nullopt otherwise.
std::optional<std::int64_t> UnsatisfiedRangeTotal(const std::string& header) {
  const std::string prefix = "bytes */";
  if (header.rfind(prefix, 0) != 0 || header.size() == prefix.size()) return std::nullopt;
  std::int64_t v = 0;
  for (size_t i = prefix.size(); i < header.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(header[i])) || v > (INT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + (header[i] - '0');
  }
  return v;
}

ResumeAction Act(Kind kind, std::int64_t expected = -1, Code code = Code::None, std::string why = {}) {
  return {kind, expected, code, std::move(why)};
}
ResumeAction Fail(Code code, std::string why = {}) { return Act(Kind::Fail, -1, code, std::move(why)); }

}  // namespace

ResumeRequest ResumeRequest::First(std::int64_t kept, const std::optional<std::int64_t>& lastModified) {
  ResumeRequest r;
  if (kept > 0) r.ifModifiedSince = lastModified;
  return r;
}

ResumeRequest ResumeRequest::Rest(std::int64_t kept) {
  ResumeRequest r;
  r.rangeFrom = kept;
  return r;
}

engine::net::HttpHeaderList ResumeRequest::Headers() const {
  if (rangeFrom > 0) return {{"Range", "bytes=" + std::to_string(rangeFrom) + "-"}};
  if (ifModifiedSince) return {{"If-Modified-Since", HttpDateOfTicks(*ifModifiedSince)}};
  return {};
}

ResumeAction PlanReply(const ResumeRequest& asked, const ResumeReply& reply, std::int64_t held, bool startedOver) {
  const bool ranged = asked.rangeFrom > 0;
  switch (reply.status) {
    case 200:
      // The whole file (also when a range was asked).
      return Act(Kind::ReadWhole, reply.contentLength);
    case 206: {
      // Only bytes that continue the file where it stands can be appended.
      const auto start = ContentRangeStart(reply.contentRange);
      if (start && *start == held)
        return Act(Kind::Append, reply.contentLength < 0 ? -1 : held + reply.contentLength);
      if (startedOver) return Fail(Code::DownloadError, "the server keeps answering the wrong range");
      return Act(Kind::StartOver, -1, Code::None,
                 "answered bytes from " + (start ? std::to_string(*start) : std::string("?")) +
                     " where the file stands at " + std::to_string(held) + "; starting over");
    }
    case 304:
      // Unchanged since the kept part was fetched: ask for the rest. A 304
      // to a request that asked no such question cannot be resumed (and
      // asking again would only loop).
      if (ranged) return Fail(Code::Abort);
      if (asked.ifModifiedSince) return Act(Kind::AskRest);
      return Fail(Code::NoResponse);
    case 404: return Fail(Code::NotFound);
    case 403: return Fail(Code::Forbidden);
    case 416:
      // Asked for the bytes after the kept part of a file that has no more:
      // the kept part is the whole file.
      if (ranged) {
        const auto total = UnsatisfiedRangeTotal(reply.contentRange);
        if (total && *total == held) return Act(Kind::Done, *total);
      }
      return Fail(Code::NoResponse);
    default: return Fail(Code::NoResponse);
  }
}

std::string HttpDateOfTicks(std::int64_t ticks) {
  return engine::HttpDate(static_cast<std::time_t>(PartialDownloadFile::UnixOfTicks(ticks)));
}
