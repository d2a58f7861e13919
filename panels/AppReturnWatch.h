#pragma once
// A panel's watch on the app coming back to the foreground: subscribes to the
// root object's background (doing nothing) and foreground events when the
// root exists, dropping its own earlier subscription first, and unsubscribes
// when told or when it goes.
#include <functional>
#include <utility>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "shell/ZNApplication.h"

namespace TAMSEL::MODULE {

class AppReturnWatch {
 public:
  AppReturnWatch() = default;
  AppReturnWatch(const AppReturnWatch&) = delete;
  AppReturnWatch& operator=(const AppReturnWatch&) = delete;
  ~AppReturnWatch() { Unsubscribe(); }

  void Subscribe(std::function<void()> onForeground) {
    Unsubscribe();
    ZNApplication* app = ZNApplication::AppInstance();
    if (!app) return;
    app_ = app;
    background_ = app->onApplicationDidEnterBackground.Add([] {});
    foreground_ = app->onApplicationWillEnterForeground.Add(std::move(onForeground));
  }
  void Unsubscribe() {
    if (ZNApplication* app = app_.get()) {
      app->onApplicationDidEnterBackground.Remove(background_);
      app->onApplicationWillEnterForeground.Remove(foreground_);
    }
    app_ = nullptr;
    background_ = foreground_ = 0;
  }

 private:
  engine::Ref<ZNApplication> app_;
  engine::HandlerId background_ = 0;
  engine::HandlerId foreground_ = 0;
};

}  // namespace TAMSEL::MODULE
