// The completion watcher: it calls back once its wait is over and leaves no
// object behind, for scene loads through the front door and on its own.
#include <memory>
#include <string>
#include <vector>

#include "content/CoroutineExecutor.h"
#include "content/SceneResourcesManager.h"
#include "content_test_support.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneManager.h"

using namespace content_test;

namespace {

// Writes two small scenes as built-in resources and sets the static load pattern again for each
// test. The tests then count the live CoroutineExecutor components: one while a wait is on, none
// once it has ended.
class CompletionWatcherTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    Settings(true);
    WriteResource("Scenes/First.scene", R"({"objects": [{"name": "FirstRoot"}]})");
    WriteResource("Scenes/Second.scene", R"({"objects": [{"name": "SecondRoot"}]})");
    SceneResourcesManager::LoadPattern = std::make_shared<OriginalResourcesLoadPattern>();
  }
  static int Executors() { return static_cast<int>(engine::FindObjectsOfType<CoroutineExecutor>(true).size()); }
};

TEST_F(CompletionWatcherTest, FrontDoorSceneLoadLeavesNoExecutorBehind) {
  // Single mode too: the watcher's object survives the scene switch it waits for.
  for (auto mode : {engine::LoadSceneMode::Additive, engine::LoadSceneMode::Single}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::vector<std::string> calls;
    std::shared_ptr<engine::AsyncOperation> operation;
    ASSERT_TRUE(SceneResourcesManager::LoadSceneAsync(
        operation, mode == engine::LoadSceneMode::Single ? "Second" : "First",
        [&](const std::string& scene) { calls.push_back(scene); }, mode));
    ASSERT_TRUE(operation);
    EXPECT_EQ(Executors(), 1);
    ASSERT_TRUE(StepUntil([&] { return !calls.empty(); }));
    EXPECT_TRUE(operation->isDone());
    // The callback may come before the watcher's object is gone, so the count is taken one frame
    // later; a second call in that frame would show too.
    Step();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(Executors(), 0);
    EXPECT_FALSE(engine::GameObject::Find("CoroutineExecutor"));
  }
  EXPECT_TRUE(engine::SceneManager::GetSceneByName("Second"));
}

TEST_F(CompletionWatcherTest, ExecutorWithoutCallbackStillRemovesItsObject) {
  auto operation = std::make_shared<engine::AsyncOperation>();
  // A Ref turns false once its component is destroyed, so it can still be asked afterwards, which
  // a raw pointer could not.
  engine::Ref<CoroutineExecutor> executor = CoroutineExecutor::Create(operation, nullptr);
  ASSERT_TRUE(executor);
  EXPECT_TRUE(executor->gameObject()->scene()->isPersistent());
  Step(3);
  EXPECT_TRUE(executor);  // still waiting
  operation->Complete();
  Step(2);
  EXPECT_FALSE(executor);
  EXPECT_EQ(Executors(), 0);

  // A null operation counts as done.
  engine::Ref<CoroutineExecutor> empty = CoroutineExecutor::Create(std::shared_ptr<engine::AsyncOperation>(), nullptr);
  Step(2);
  EXPECT_FALSE(empty);
}

// Counts each pass before it waits a frame, so Frames(4, &ran) leaves ran at 4. The routine keeps
// the pointer, so the counter must outlive it.
engine::Routine Frames(int count, int* ran) {
  for (int i = 0; i < count; ++i) {
    ++*ran;
    co_await engine::NextFrame{};
  }
}

TEST_F(CompletionWatcherTest, RoutineIsRunToItsEndBeforeTheCallback) {
  int ran = 0;
  int doneAt = -1;
  // The callback copies ran at the moment it is called. doneAt starts at -1, so a callback made
  // too early, with ran still at 0, also ends the wait and then fails the check for 4.
  engine::Ref<CoroutineExecutor> executor = CoroutineExecutor::Create(Frames(4, &ran), [&] { doneAt = ran; });
  ASSERT_TRUE(StepUntil([&] { return doneAt >= 0; }));
  EXPECT_EQ(doneAt, 4);
  Step();
  EXPECT_FALSE(executor);
  EXPECT_EQ(Executors(), 0);
}

}  // namespace
