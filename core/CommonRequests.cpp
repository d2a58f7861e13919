/*
 * Runs the web requests behind the header's templates and the queued picture downloader. Each JSON
 * form goes through one routine, Run, which sends, waits, filters out failed and empty replies and
 * then calls deliver, where parsing and the user's callback happen. ImageDownloader keeps its own
 * queue and a count of running downloads: Update starts a step while the count is below the limit,
 * and the step gives its slot back when the download ends.
 */
#include "core/CommonRequests.h"

#include "engine/core/Application.h"

namespace TAMSEL {

using engine::Log;
using engine::WebRequest;

namespace {

bool InternetReachable() {
  if (engine::Application::internetReachability() != engine::NetworkReachability::NotReachable) return true;
  Log::Error("Internet not reachable!");
  return false;
}

bool Failed(const WebRequest& request) {
  return request.isNetworkError() || request.isHttpError() || request.isDataError();
}

std::string FailureLine(const WebRequest& request) {
  return request.url() + "  \n< " + std::to_string(request.responseCode()) + "  <- MOREGAME: " + request.error() +
         " " + request.text();
}

}  // namespace

// The forms differ in how they send, wait and log; deliver is reached on the last line only, so it
// can rely on a finished, successful, non-empty reply.
engine::Routine CommonRequests::Run(Form form, std::string url, std::string data, std::string signKey,
                                    std::string signKeyValue, Deliver deliver) {
  if (!InternetReachable()) co_return;

  std::shared_ptr<WebRequest> request;
  if (form == Form::Get) {
    request = WebRequest::Get(url);
  } else {
    request = WebRequest::Post(url, data, kJsonContentType);
    request->set_redirectLimit(kRedirectLimit);
    if (form == Form::SignedPost && !signKeyValue.empty()) request->SetRequestHeader(signKey, signKeyValue);
  }
  request->set_timeout(kTimeoutSeconds);
  request->Send();
  // Blocks for up to 10 seconds (5 + 5.0), then aborts and allows 5 more for the abort to take
  // effect.
  if (form == Form::SyncPost) {
    // The request's own time-out ends it; the margin only guards a stuck worker.
    request->WaitBlocking(kTimeoutSeconds + 5.0);
    if (!request->isDone()) {
      request->Abort();
      request->WaitBlocking(5.0);
    }
  }
  // GET and signed POST normally suspend here; a blocking POST arrives finished unless it
  // outlasted both waits, and then it waits like the others.
  if (!request->isDone()) co_await engine::WaitForAsync(request);

  if (Failed(*request)) {
    if (form == Form::Get) Log::Warning(FailureLine(*request));
    else Log::Error(FailureLine(*request));
    co_return;
  }
  if (request->text().empty()) {
    if (form != Form::SignedPost) Log::Error(url + "  <- MOREGAME: response->" + request->text());
    co_return;
  }
  if (form == Form::SyncPost) Log::Info(url + "  \n" + data + "\n->\n" + request->text());
  deliver(request);
}

void CommonRequests::LogParseFailure(Form form, const WebRequest& request, const std::string& message) {
  if (form == Form::SignedPost) {
    // No stack trace in this host: the line keeps its shape with an empty one.
    Log::Error(request.url() + "\n-> " + message + "\n" + "" + "\n\n" + request.text());
  } else {
    Log::Exception(message);
  }
}

void CommonRequests::LogCallbackFailure(const std::string& message) { Log::Exception(message); }

engine::Routine CommonRequests::RequestImage(std::string url,
                                             std::function<void(std::shared_ptr<engine::Texture2D>, std::string)> callback) {
  if (!InternetReachable()) co_return;
  if (url.empty()) {
    Log::Warning("You are request a null/empty url of image!");
    co_return;
  }
  auto request = WebRequest::GetTexture(url);
  request->set_timeout(kTimeoutSeconds);
  request->set_redirectLimit(kRedirectLimit);
  request->Send();
  co_await engine::WaitForAsync(request);
  if (Failed(*request)) {
    Log::Warning(FailureLine(*request));
  } else if (auto texture = request->texture(); texture && texture->width() > kMinDeliveredWidth && callback) {
    try {
      callback(texture, url);
    } catch (const std::exception& e) {
      LogCallbackFailure(e.what());
    }
  }
  // Drops the routine's hold on the request before the extra frame, rather than keeping it until
  // the routine ends.
  request.reset();
  co_await engine::NextFrame{};
}

// ---------------------------------------------------------------- ImageDownloader

void ImageDownloader::GetOne(const std::string& url, TextureCallback callback) {
  mQueue.push_back(TaskInfo{url, std::move(callback)});
}

void ImageDownloader::GetAll(const std::vector<std::string>& urls, const std::vector<TextureCallback>& callbacks) {
  // A url without a callback is still queued and downloaded; the empty callback is skipped later,
  // while OnDone is still raised.
  for (std::size_t i = 0; i < urls.size(); ++i) GetOne(urls[i], i < callbacks.size() ? callbacks[i] : TextureCallback{});
}

void ImageDownloader::Update() {
  if (mCurrentCount < MAX_REQUEST) StartRoutine(DequeueStep());
}

engine::Routine ImageDownloader::DequeueStep() {
  if (mQueue.empty()) co_return;
  // The task leaves the queue and takes its slot before the first wait, so steps running meanwhile
  // neither pick it again nor miscount.
  TaskInfo task = std::move(mQueue.front());
  mQueue.pop_front();
  Log::Info("Start: " + task.url);
  ++mCurrentCount;
  auto request = WebRequest::GetTexture(task.url);
  request->set_timeout(CommonRequests::kTimeoutSeconds);
  request->Send();
  co_await engine::WaitForAsync(request);
  // A throwing callback must not keep its slot taken for the rest of the run.
  try {
    // A download that succeeded without yielding a texture counts as failed, so the callbacks get
    // a non-null one.
    if (request->isNetworkError() || request->isHttpError() || request->isDataError() || !request->texture()) {
      Log::Error(request->error());
      if (OnError) OnError(request, request->error());
    } else {
      if (task.callback) task.callback(request->texture());
      if (OnDone) OnDone(request, request->texture());
    }
  } catch (const std::exception& e) {
    Log::Exception(e.what());
  }
  --mCurrentCount;
}

}  // namespace TAMSEL
