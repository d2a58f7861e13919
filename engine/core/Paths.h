#pragma once
// The data folders the game sees. Every path is returned without a trailing
// slash. Safe to read from any thread; set them on the main thread at startup.
#include <string>
#include <string_view>

namespace engine {

class Paths {
 public:
  // Writable, kept between runs: $XDG_DATA_HOME/tamsel, else ~/.local/share/tamsel.
  // Created on first use.
  static std::string persistentDataPath();
  // The packaged read-only assets folder; "" until set.
  static std::string streamingAssetsPath();
  // Writable, may be wiped between runs: $XDG_CACHE_HOME/tamsel, else ~/.cache/tamsel.
  // Created on first use.
  static std::string temporaryCachePath();
  // The built-in resources folder; "" until set.
  static std::string resourcesPath();

  // An empty path restores the default.
  static void SetPersistentDataPath(std::string_view path);
  static void SetStreamingAssetsPath(std::string_view path);
  static void SetTemporaryCachePath(std::string_view path);
  static void SetResourcesPath(std::string_view path);

  // Back to the defaults, read again from the environment on next use.
  static void Reset();
};

}  // namespace engine
