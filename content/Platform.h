#pragma once
// The two data folders the content packs live in, captured on first use so
// that every pack path of a run is built from the same folders.
#include <string>

class Platform {
 public:
  Platform() = delete;

  // The engine's packaged read-only data folder.
  static const std::string& STREAMING_ASSETS_PATH();
  // The engine's persistent data folder.
  static const std::string& PERSISTENT_DATA_PATH();
};
