#pragma once
// The small JSON file that tells the player what to run:
//   {"name": "...", "version": "1.0.0", "identifier": "com.example.app",
//    "resources": "resources", "firstScene": "Launch", "streamingAssets": "StreamingAssets",
//    "screen": {"width": 1334, "height": 750}, "targetFrameRate": 60,
//    "native": { the desktop stand-in's answers, see engine/native/Bridge.h },
//    "deployment": { the promotion and tracking settings, see promotion/PromotionTypes.h }}
// Relative folders are taken from the description's own folder.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace player {

struct AppDescription {
  std::string name = "tamsel";
  std::string version = "1.0.0";
  std::string identifier = "com.tamsel.player";
  std::string resources;  // absolute after loading
  std::string streamingAssets;  // the packaged folder, absolute after loading; empty when not named
  std::string firstScene;
  int screenWidth = 1334;
  int screenHeight = 750;
  int targetFrameRate = 60;
  nlohmann::json native;  // null when the description has none
  nlohmann::json deployment;  // null when the description has none
};

// Null (with the reason in error) when the file is missing or malformed.
std::optional<AppDescription> LoadAppDescription(const std::string& path, std::string* error);

}  // namespace player
