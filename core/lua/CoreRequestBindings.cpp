// The shared web requests for scripts.
#include "core/lua/CoreBindingParts.h"

namespace lua = engine::lua;

namespace core_parts {

// Replies reach Lua as JSON values (tables by key); the routines are handed
// back for the caller to start (host.CoroutineManager.Instance:DoAction(r)).
void BindRequests() {
  using C = TAMSEL::CommonRequests;
  using Json = engine::Json;
  using Reply = std::function<void(lua::JsonValue)>;
  // RequestInfo has two forms under one name: url and callback, or url, data, signKey,
  // signKeyValue and callback. The C++ requests are templates on the reply type, and Json is
  // chosen here so that one binding serves any reply shape.
  lua::Bind<C>("TAMSEL.CommonRequests")
      .StaticField("kTimeoutSeconds", &C::kTimeoutSeconds)
      .StaticMethod("RequestInfo",
                    [](std::string url, Reply callback) {
                      // The callback is captured by copy because the routine runs after this
                      // lambda has returned, when the parameter itself is gone.
                      return Started(C::RequestInfo<Json>(std::move(url), [callback](Json reply) {
                        // Calling an empty std::function throws std::bad_function_call, so without
                        // a callback the reply is simply dropped.
                        if (callback) callback(lua::JsonValue{std::move(reply)});
                      }));
                    })
      .StaticMethod("RequestInfo",
                    [](std::string url, std::string data, std::string signKey, std::string signKeyValue,
                       std::function<void(std::shared_ptr<engine::WebRequest>, lua::JsonValue)> callback) {
                      // This form's callback receives the web request as well as the reply, so a
                      // script can look at the request that produced it.
                      return Started(C::RequestInfo<Json>(
                          std::move(url), std::move(data), std::move(signKey), std::move(signKeyValue),
                          [callback](std::shared_ptr<engine::WebRequest> request, Json reply) {
                            if (callback) callback(std::move(request), lua::JsonValue{std::move(reply)});
                          }));
                    })
      .StaticMethod("SyncRequestInfo",
                    [](std::string url, std::string data, Reply callback) {
                      // Despite its name this returns a routine like the others, so the reply
                      // comes through the callback and not as the return value.
                      return Started(C::SyncRequestInfo<Json>(std::move(url), std::move(data), [callback](Json reply) {
                        if (callback) callback(lua::JsonValue{std::move(reply)});
                      }));
                    })
      .StaticMethod("RequestImage",
                    [](std::string url, std::function<void(std::shared_ptr<engine::Texture2D>, std::string)> callback) {
                      // A texture and a string need no JSON wrapping, so the callback is moved
                      // straight into the request.
                      return Started(C::RequestImage(std::move(url), std::move(callback)));
                    });

  using D = TAMSEL::ImageDownloader;
  using Done = std::function<void(std::shared_ptr<engine::WebRequest>, std::shared_ptr<engine::Texture2D>)>;
  using Failed = std::function<void(std::shared_ptr<engine::WebRequest>, std::string)>;
  // The binder is kept in a variable because BindManagerHooks needs it after the chain.
  auto downloader = lua::Bind<D>("TAMSEL.ImageDownloader");
  downloader.Base<engine::Component>()
      .StaticProperty("Instance", [] { return D::Instance(); })
      .StaticField("MAX_REQUEST", &D::MAX_REQUEST)
      .Method("GetOne", &D::GetOne)
      .Method("GetAll", &D::GetAll)
      .Property("currentCount", &D::currentCount)
      .Property("queuedCount", &D::queuedCount)
      // Set from Lua (reading gives nil): called for every finished / failed download.
      .Property(
          "OnDone", [](const D&) { return nullptr; },
          [](D& d, Done fn) {
            // The wrapper is built only around a callable fn. Wrapping an empty one would make
            // OnDone look set and throw when called, so that case stores nullptr and clears the
            // handler.
            if (fn) d.OnDone = [fn](const auto& request, const auto& texture) { fn(request, texture); };
            else d.OnDone = nullptr;
          })
      .Property(
          "OnError", [](const D&) { return nullptr; },
          [](D& d, Failed fn) {
            // Follows the same rule as OnDone, but the second argument is the error text instead
            // of a texture.
            if (fn) d.OnError = [fn](const auto& request, const std::string& error) { fn(request, error); };
            else d.OnError = nullptr;
          });
  // Adds DestroySelf and Startup to the same binding.
  BindManagerHooks(downloader);
}

}  // namespace core_parts
