/*
 * Gives each test a clean engine and private folders, and drives frames by hand. SetUp resets the
 * engine before pointing it at the test's folders and manual clock, Step moves clock and world
 * together, and TearDown resets again before deleting the folders. LogCapture listens to the log
 * for as long as it exists.
 */
#include "engine/testing/WorldTest.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/MainThread.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"

namespace engine::testing {

void ResetEngine() {
  World::Reset();
  MainThread::Reset();
  Time::Reset();
  Input::Reset();
  Screen::Reset();
  Application::Reset();
  Prefs::Reset();
  Paths::Reset();
  Resources::Reset();
  // A fixed seed makes every test start from the same random sequence.
  Random::InitState(12345);
  Log::Reset();
  Log::SetMainThread();
}

LogCapture::LogCapture() {
  id_ = Log::MessageReceived().Add([this](const std::string& m, const std::string&, LogType t) {
    lines_.push_back({m, t});
  });
}
// The registered callback holds this, so it must be removed before the object goes away.
LogCapture::~LogCapture() { Log::MessageReceived().Remove(id_); }

bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }
int LogCapture::Count(const std::string& text) const {
  int n = 0;
  for (auto& l : lines_)
    if (l.message.find(text) != std::string::npos) ++n;
  return n;
}
int LogCapture::Count(LogType type) const {
  int n = 0;
  for (auto& l : lines_)
    if (l.type == type) ++n;
  return n;
}

void WorldTest::SetUp() {
  // The process id separates test programs running at once; the counter separates tests within one
  // process.
  static std::atomic<int> counter{0};
  temp = std::filesystem::temp_directory_path() /
         ("tamsel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(temp);
  resources = temp / "resources";
  persistent = temp / "persistent";
  std::filesystem::create_directories(resources);
  std::filesystem::create_directories(persistent);
  ResetEngine();
  Paths::SetResourcesPath(resources.string());
  Paths::SetPersistentDataPath(persistent.string());
  // The cache and streaming folders are only named here, not created.
  Paths::SetTemporaryCachePath((temp / "cache").string());
  Paths::SetStreamingAssetsPath((temp / "streaming").string());
  Time::SetClock(clock.Source());
}

void WorldTest::TearDown() {
  ResetEngine();
  // The error_code overload keeps a failed removal from throwing.
  std::error_code ec;
  std::filesystem::remove_all(temp, ec);
}

void WorldTest::Step(int frames, float delta) {
  for (int i = 0; i < frames; ++i) {
    // The clock moves first, so the frame runs at its new time.
    clock.Advance(delta);
    World::Step(delta);
  }
}

void WorldTest::WriteResource(const std::string& relativePath, const std::string& text) {
  auto path = resources / relativePath;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace engine::testing
