#pragma once
// The host's small web-request routines: a JSON GET, a JSON POST with an
// optional signature header, a blocking JSON POST and a picture download.
// The caller starts them on one of its components; they report only success,
// through the callback, and every failure ends in a log line.
//
//   host->StartRoutine(TAMSEL::CommonRequests::RequestInfo<Reply>(url, [](Reply r) { Use(r); }));
//
// T is a record with a Describe function (read by field name, unknown fields
// ignored), or engine::Json for the reply's plain JSON object form.
//
// ImageDownloader is a queued picture downloader for scripts: at most
// MAX_REQUEST downloads at once, at most one started per frame.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Texture2D.h"

namespace TAMSEL {

class CommonRequests {
 public:
  static constexpr int kTimeoutSeconds = 5;
  // The POST forms and the picture download follow at most this many redirects.
  static constexpr int kRedirectLimit = 1;
  static constexpr const char* kJsonContentType = "application/json;charset=utf-8";
  // Pictures this wide or narrower are downloaded but not delivered.
  static constexpr int kMinDeliveredWidth = 64;

  // GET url; a non-empty reply parsed into T reaches the callback.
  template <typename T>
  static engine::Routine RequestInfo(std::string url, std::function<void(T)> callback) {
    return Run(Form::Get, std::move(url), {}, {}, {}, Deliverer<T>(Form::Get, [callback](auto&, T value) {
                 if (callback) callback(std::move(value));
               }));
  }

  // POST data as JSON, with the header signKey: signKeyValue when the value
  // is not empty; the callback gets the finished request and the parsed reply.
  template <typename T>
  static engine::Routine RequestInfo(std::string url, std::string data, std::string signKey, std::string signKeyValue,
                                     std::function<void(std::shared_ptr<engine::WebRequest>, T)> callback) {
    return Run(Form::SignedPost, std::move(url), std::move(data), std::move(signKey), std::move(signKeyValue),
               Deliverer<T>(Form::SignedPost, [callback](const std::shared_ptr<engine::WebRequest>& request, T value) {
                 if (callback) callback(request, std::move(value));
               }));
  }

  // The same POST without a signature, blocking the calling thread until the
  // request has ended (within its first step).
  template <typename T>
  static engine::Routine SyncRequestInfo(std::string url, std::string data, std::function<void(T)> callback) {
    return Run(Form::SyncPost, std::move(url), std::move(data), {}, {}, Deliverer<T>(Form::SyncPost, [callback](auto&, T value) {
                 if (callback) callback(std::move(value));
               }));
  }

  // GET a picture; the callback gets it and the url only when it is wider
  // than kMinDeliveredWidth pixels.
  static engine::Routine RequestImage(std::string url,
                                      std::function<void(std::shared_ptr<engine::Texture2D>, std::string)> callback);

  // Parses a reply into T; false with the reason in error when it does not parse.
  template <typename T>
  static bool ParseReply(const std::string& text, T& out, std::string& error) {
    std::string tooDeep;
    engine::Json json = engine::ParseJsonOrDiscarded(text, &tooDeep);
    if (json.is_discarded()) {
      error = tooDeep.empty() ? "the reply is not valid JSON" : "the reply is " + tooDeep;
      return false;
    }
    if constexpr (std::is_same_v<T, engine::Json>) {
      out = std::move(json);
      return true;
    } else {
      static_assert(engine::HasDescribe<T>, "T needs a Describe function or must be engine::Json");
      if (!json.is_object()) {
        error = "the reply is not a JSON object";
        return false;
      }
      engine::ReadContext ctx;
      ctx.source = "reply";
      engine::Serial<T>::Read(json, out, ctx);
      return true;
    }
  }

 private:
  enum class Form { Get, SignedPost, SyncPost };
  // Hands a non-empty reply on: parses it and calls back, logging what fails.
  using Deliver = std::function<void(const std::shared_ptr<engine::WebRequest>&)>;

  static engine::Routine Run(Form form, std::string url, std::string data, std::string signKey,
                             std::string signKeyValue, Deliver deliver);
  static void LogParseFailure(Form form, const engine::WebRequest& request, const std::string& message);
  static void LogCallbackFailure(const std::string& message);

  template <typename T, typename F>
  static Deliver Deliverer(Form form, F call) {
    return [form, call = std::move(call)](const std::shared_ptr<engine::WebRequest>& request) {
      T value{};
      std::string error;
      bool parsed = false;
      try {
        parsed = ParseReply(request->text(), value, error);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (!parsed) {
        LogParseFailure(form, *request, error);
        return;
      }
      try {
        call(request, std::move(value));
      } catch (const std::exception& e) {
        LogCallbackFailure(e.what());
      } catch (...) {
        LogCallbackFailure("unknown exception");
      }
    };
  }
};

class ImageDownloader : public MonoSingleton<ImageDownloader> {
 public:
  static constexpr int MAX_REQUEST = 10;

  using TextureCallback = std::function<void(std::shared_ptr<engine::Texture2D>)>;
  struct TaskInfo {
    std::string url;
    TextureCallback callback;
  };

  // Raised for every failed download, with the request and its error text.
  std::function<void(const std::shared_ptr<engine::WebRequest>&, const std::string&)> OnError;
  // Raised for every finished download.
  std::function<void(const std::shared_ptr<engine::WebRequest>&, const std::shared_ptr<engine::Texture2D>&)> OnDone;

  void GetOne(const std::string& url, TextureCallback callback);
  // Each url with the callback of the same index; none when the list is shorter.
  void GetAll(const std::vector<std::string>& urls, const std::vector<TextureCallback>& callbacks);

  int currentCount() const { return mCurrentCount; }
  std::size_t queuedCount() const { return mQueue.size(); }

  void Update() override;

 private:
  engine::Routine DequeueStep();

  std::deque<TaskInfo> mQueue;
  int mCurrentCount = 0;
};

}  // namespace TAMSEL
