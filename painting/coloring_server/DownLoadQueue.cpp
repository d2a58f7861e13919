/*
 * Fetches remote files one after another on the calling thread and writes each to its local path.
 * For each entry the queue checks the local path, has the helper fetch the body, and writes the
 * file in one atomic step. A refused path, a failed request and a failed write all travel as
 * exceptions to a single catch, which reports the message and ends the run.
 */
#include "painting/coloring_server/DownLoadQueue.h"

#include <filesystem>
#include <stdexcept>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"

std::vector<std::uint8_t> HttpHelper::Dowload(const std::string& url) {
  engine::Log::Info("HttpHelper.Dowload: " + url);
  auto request = engine::WebRequest::Post(url, "", "");
  // Milliseconds are rounded up to whole seconds, so 10000 gives 10 and a value such as 1 would
  // give 1 rather than 0.
  request->set_timeout((TimeOutCount + 999) / 1000);
  request->Send();
  // The transfer's own time-out ends it; the wait only guards against a hang.
  if (!request->WaitBlocking(TimeOutCount / 1000.0 + 5)) {
    request->Abort();
    throw std::runtime_error("Http Request : timed out after " + std::to_string(TimeOutCount) + " ms");
  }
  if (request->isNetworkError()) throw std::runtime_error("Http Request : " + request->error());
  if (request->responseCode() != 200) {
    engine::Log::Error("Http Request :" + std::to_string(request->responseCode()));
    throw std::runtime_error("Http Request :" + std::to_string(request->responseCode()));
  }
  return request->data();
}

namespace {

// A local path given by the game: anything but a ".." step, a back-slash or a
// NUL may be named (it is the game's own folder choice).
bool IsAcceptableLocalPath(const std::string& path) {
  if (path.empty() || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
  // Whole path components are compared, so "a..b" passes while "a/../b" is refused.
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

}  // namespace

void DownLoadQueue::StartDownLoad() {
  while (!_quePaths.empty()) {
    // Copied, not moved: the entry stays at the front until its file is written, so a later run
    // after a failure starts with the same file.
    const PathPair pair = _quePaths.front();
    try {
      if (!IsAcceptableLocalPath(pair.targetPath))
        throw std::runtime_error("refused local path \"" + pair.targetPath + "\"");
      std::vector<std::uint8_t> body = _helper.Dowload(pair.originPath);
      std::string error;
      if (!engine::WriteFileAtomic(pair.targetPath, std::span<const std::uint8_t>(body), &error))
        throw std::runtime_error("cannot write " + pair.targetPath + ": " + error);
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("DownLoadQueue: ") + e.what());
      if (ExceptionHandle) ExceptionHandle(e.what());
      return;
    }
    // Removed before the callback, so a callback that reads Count no longer counts this file.
    _quePaths.pop_front();
    if (SucceedHandle) SucceedHandle(pair.targetPath);
  }
}
