#pragma once
// Test support: every test gets a fresh world, a manual clock and its own
// temporary data folders, so no state leaks from one test to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine::testing {

// Resets every static registry of the engine layer.
void ResetEngine();

// Records log lines while it lives.
class LogCapture {
 public:
  struct Line {
    std::string message;
    LogType type;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<Line>& lines() const { return lines_; }
  bool Contains(const std::string& text) const;
  int Count(const std::string& text) const;
  int Count(LogType type) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<Line> lines_;
  HandlerId id_ = 0;
};

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Steps frames with a fixed delta; the manual clock moves with them.
  void Step(int frames = 1, float delta = 1.f / 60.f);
  // Writes a file below the built-in resources folder.
  void WriteResource(const std::string& relativePath, const std::string& text);

  ManualClock clock;
  std::filesystem::path temp;       // removed after the test
  std::filesystem::path resources;  // Paths::resourcesPath()
  std::filesystem::path persistent; // Paths::persistentDataPath()
};

}  // namespace engine::testing
