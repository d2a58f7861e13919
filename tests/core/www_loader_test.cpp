// CoroutineRunner::WWWLoader: the routine fetches an address and calls back
// with the finished request, whether it failed or not.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/CoroutineManager.h"
#include "engine/core/GameObject.h"
#include "engine/testing/WorldTest.h"

namespace {

class WWWLoader : public engine::testing::WorldTest {
 protected:
  // Runs the loader on a host and steps until it calls back (at most ten seconds).
  std::shared_ptr<engine::WebRequest> Load(const std::string& url) {
    auto* host = engine::GameObject::Create("host")->AddComponent<CoroutineRunner>();
    std::shared_ptr<engine::WebRequest> got;
    // Counted apart from got, so that a second callback shows up even if it brings the same
    // request.
    int calls = 0;
    host->StartRoutine(CoroutineRunner::WWWLoader(url, [&](std::shared_ptr<engine::WebRequest> www) {
      ++calls;
      got = std::move(www);
    }));
    // A steady clock, so a change of the system time can neither cut the wait short nor stretch
    // it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!got && std::chrono::steady_clock::now() < until) {
      // The short sleep gives the fetch real time to finish, and Step lets the routine go on. If
      // time runs out, got stays null and the count check below fails.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Step();
    }
    // Three more frames after the first callback give a repeated one the chance to happen before
    // the count is checked.
    Step(3);
    EXPECT_EQ(calls, 1);
    return got;
  }
};

TEST_F(WWWLoader, CallsBackWithTheLoadedText) {
  auto path = temp / "catalog.json";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the fetch begins.
  std::ofstream(path) << R"({"games":[]})";
  auto www = Load("file://" + path.string());
  ASSERT_TRUE(www);
  EXPECT_TRUE(www->isDone());
  EXPECT_FALSE(www->isNetworkError());
  EXPECT_EQ(www->text(), R"({"games":[]})");
}

TEST_F(WWWLoader, CallsBackOnFailureToo) {
  auto www = Load("file://" + (temp / "missing.json").string());
  // A failed fetch still hands over a request object, which is finished and carries its error
  // text.
  ASSERT_TRUE(www);
  EXPECT_TRUE(www->isDone());
  EXPECT_TRUE(www->isNetworkError());
  EXPECT_FALSE(www->error().empty());
}

TEST_F(WWWLoader, EmptyCallbackIsFine) {
  auto* host = engine::GameObject::Create("host")->AddComponent<CoroutineRunner>();
  auto routine = host->StartRoutine(CoroutineRunner::WWWLoader("file:///nonexistent/none", nullptr));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // With no callback to set a flag, the handle of the routine is what tells when it has ended.
  while (routine.IsRunning() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Step();
  }
  EXPECT_FALSE(routine.IsRunning());
}

}  // namespace
