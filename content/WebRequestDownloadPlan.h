#pragma once
// What the resumable downloader asks and what it does with each answer,
// decided from plain values only (no files, no network).
//
// The first request of a transfer asks whether the kept part is still the
// server's file (If-Modified-Since with the kept part's time); a 304 leads
// to a second request for the bytes after it (Range). Then by answer:
//   200  the whole file: start the partial file over and read it
//   206  bytes from where the file stands: append them; from anywhere else
//        (also to a request without a Range): start over with a plain
//        request, once, then fail
//   304  to the question: ask for the rest; to a Range request: fail (Abort);
//        to a plain request: fail (NoResponse)
//   403, 404  fail (Forbidden, NotFound)
//   416  to a Range request for a file that is already whole: done
//   else fail (NoResponse)
#include <cstdint>
#include <optional>
#include <string>

#include "content/WebRequestDownload.h"
#include "engine/net/HttpClient.h"

struct ResumeRequest {
  std::int64_t rangeFrom = 0;                   // > 0: only the bytes from here on
  std::optional<std::int64_t> ifModifiedSince;  // ticks of the kept part; only without a range

  // The question about a kept part (a plain request when nothing is kept).
  static ResumeRequest First(std::int64_t kept, const std::optional<std::int64_t>& lastModified);
  // The bytes after the kept part.
  static ResumeRequest Rest(std::int64_t kept);

  // "Range: bytes=N-" or "If-Modified-Since: <HTTP date>", or none.
  engine::net::HttpHeaderList Headers() const;
  bool operator==(const ResumeRequest&) const = default;
};

// The parts of an answer the plan looks at.
struct ResumeReply {
  long status = 0;
  std::string contentRange;
  std::int64_t contentLength = -1;  // -1: not announced
};

struct ResumeAction {
  enum class Kind {
    ReadWhole,  // empty the partial file, then read the body into it
    Append,     // read the body after the bytes the file holds
    AskRest,    // send Rest(held)
    StartOver,  // empty the partial file, then send First(0, none)
    Done,       // the file is already whole
    Fail,
  };
  Kind kind = Kind::Fail;
  std::int64_t expected = -1;  // ReadWhole, Append, Done: the file's final size (-1: unknown)
  WebRequestDownload::ErrorCodeEnum code = WebRequestDownload::ErrorCodeEnum::None;  // Fail
  std::string why;  // StartOver and Fail: a line for the log (empty when the code says it)

  bool operator==(const ResumeAction&) const = default;
};

// held: the bytes the partial file holds when the answer arrives;
// startedOver: this transfer already started over once.
ResumeAction PlanReply(const ResumeRequest& asked, const ResumeReply& reply, std::int64_t held, bool startedOver);

// An HTTP date ("Tue, 14 Nov 2023 22:13:20 GMT") of a trailer time.
std::string HttpDateOfTicks(std::int64_t ticks);
