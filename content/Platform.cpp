/*
 * Copies two folder paths from engine::Paths on the first request for either and hands out
 * references to that copy, which a world reset empties for the next request to refill.
 */
#include "content/Platform.h"

#include "engine/core/Paths.h"
#include "engine/core/World.h"

namespace {

struct Folders {
  bool captured = false;
  std::string streamingAssets;
  std::string persistentData;
};

Folders& State() {
  static Folders folders;
  return folders;
}

// Within a run the folders never change; a world reset (tests) starts over.
[[maybe_unused]] const bool kResetHooked = [] {
  engine::World::hooks().reset.Add([] { State() = Folders{}; });
  return true;
}();

const Folders& Captured() {
  Folders& f = State();
  if (!f.captured) {
    f.streamingAssets = engine::Paths::streamingAssetsPath();
    f.persistentData = engine::Paths::persistentDataPath();
    // Set last, so an exception while copying a path leaves the next call to try again.
    f.captured = true;
  }
  return f;
}

}  // namespace

const std::string& Platform::STREAMING_ASSETS_PATH() { return Captured().streamingAssets; }
const std::string& Platform::PERSISTENT_DATA_PATH() { return Captured().persistentData; }
