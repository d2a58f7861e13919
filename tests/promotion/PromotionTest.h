#pragma once
// Shared set-up of the promotion and tracking tests: a fresh world on the
// manual clock, the wall clock tied to it (a chosen UTC time and offset), the
// native part's answers, and a local server standing in for the promotion,
// report and tracking servers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/G.h"
#include "engine/core/Application.h"
#include "engine/core/MainThread.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/native/Bridge.h"
#include "engine/testing/WorldTest.h"
#include "promotion/QuillmereHelper.h"
#include "promotion/WallClock.h"
#include "shell/ShellTypes.h"
#include "shell/ZNNativeCalls.h"
#include "tools/localserver/LocalServer.h"
#include "tools/localserver/PromotionRoutes.h"

namespace promotion_test {

inline const std::string kDeviceId = "ad-id-1234567890";
inline const std::string kTrackingKey = "0123456789abcdef";
inline const std::string kPackage = "com.tamsel.coloring";

class PromotionTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    InstallNativeFacts();
    ASSERT_TRUE(server.Start());
    routes = std::make_unique<localserver::PromotionRoutes>(server);
    SetNativeAnswers();
    engine::Application::set_internetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    TAMSEL::QuillmereHelper::SetSettings({server.url(), server.url() + "/cn", kTrackingKey});
    ::G::Settings g;
    g.promoteServer = g.moreGamesServer = g.reportServer = server.url();
    ::G::SetSettings(g);
    SetWallClock(utcStart, offset);
  }
  void TearDown() override {
    WorldTest::TearDown();
    server.Stop();
  }

  // A new run on the same folders: a fresh world with the same native answers.
  void FreshWorld() {
    engine::testing::ResetEngine();
    engine::Time::SetClock(clock.Source());
    engine::Paths::SetResourcesPath(resources.string());
    engine::Paths::SetPersistentDataPath(persistent.string());
    engine::Prefs::Reload();
    InstallNativeFacts();
    SetNativeAnswers();
    engine::Application::set_internetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    SetWallClock(utcStart, offset);
  }

  static void SetNativeAnswers() {
    using engine::native::Bridge;
    Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 105, kDeviceId);
    Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 18, "1.2.3");
    Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 73, kPackage);
    Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 126, "google");
    Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 64, "Y");
    Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 104, "Y");
    Bridge::SetAnswer(ZNNativeCalls::kJavaClass, 106, "Android 13");
  }

  // The wall clock reads utc + the manual clock's seconds, at this offset.
  void SetWallClock(double utc, int offsetSeconds) {
    utcStart = utc;
    offset = offsetSeconds;
    TAMSEL::WallClock::SetSource([this] { return TAMSEL::WallTime{utcStart + clock.now, offset}; });
  }

  void Online(bool online) {
    engine::Application::set_internetReachability(online ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                                         : engine::NetworkReachability::NotReachable);
  }

  // Steps frames (giving transfers a moment between them) until the
  // condition holds; false after 10 s of real time.
  bool StepUntil(const std::function<bool()>& condition, float delta = 1.f / 60.f) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      engine::MainThread::WaitForBackgroundWork(0.01);
      Step(1, delta);
    }
    return true;
  }
  // Steps `seconds` of manual time in frames of `delta`, letting the
  // transfers of each frame finish before the next.
  void StepFor(double seconds, float delta) {
    for (double t = 0; t < seconds; t += delta) {
      engine::MainThread::WaitForBackgroundWork(1.0);
      Step(1, delta);
    }
    engine::MainThread::WaitForBackgroundWork(1.0);
    Step(1, delta);
  }

  localserver::LocalServer server;
  std::unique_ptr<localserver::PromotionRoutes> routes;
  double utcStart = 1715000000;  // 2024-05-06 12:53:20 UTC
  int offset = 8 * 3600;
};

}  // namespace promotion_test
