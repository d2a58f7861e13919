/*
 * Lets Lua scripts create a download queue, fill it with remote and local path pairs, attach two
 * handlers and run it.
 */
#include "painting/coloring_server/lua/DownloadQueueBindings.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/lua/Lua.h"
#include "painting/coloring_server/DownLoadQueue.h"

namespace lua = engine::lua;

void RegisterDownloadQueueBindings() {
  lua::Bind<DownLoadQueue>("DownLoadQueue")
      .StaticMethod("New", [] { return std::make_shared<DownLoadQueue>(); })
      .Method("Enqueue",
              [](DownLoadQueue& q, const std::string& remote, const std::string& local) {
                q.Enqueue(PathPair(remote, local));
              })
      .Property("Count", [](const DownLoadQueue& q) { return static_cast<int>(q.Count()); })
      // Sets the two handlers (either may be nil) and runs the queue.
      .Method("StartDownLoad",
              [](DownLoadQueue& q, std::optional<std::function<void(std::string)>> succeeded,
                 std::optional<std::function<void(std::string)>> failed) {
                // Both are cleared first, so passing nil on a second run does not leave the
                // handler of the run before in place.
                q.SucceedHandle = nullptr;
                q.ExceptionHandle = nullptr;
                // The function is copied into the lambda, since the argument ends with this call
                // while the queue keeps the handler. The second test skips an optional that holds
                // an empty function.
                if (succeeded && *succeeded) q.SucceedHandle = [f = *succeeded](const std::string& p) { f(p); };
                if (failed && *failed) q.ExceptionHandle = [f = *failed](const std::string& e) { f(e); };
                q.StartDownLoad();
              });
  lua::Bind<HttpHelper>("HttpHelper").StaticProperty("TimeOutCount", [] { return HttpHelper::TimeOutCount; });
}
