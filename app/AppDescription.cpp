/*
 * Parses the description in two stages with two ways of failing: the parse runs with exceptions
 * off and is tested by hand, while the key reads throw on a value of the wrong type and are
 * caught. Both end in the fail lambda, which fills error only when the caller passed one. A key
 * that is absent keeps the default the struct starts with, except firstScene, which must be named.
 */
#include "app/AppDescription.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "engine/core/Files.h"

namespace player {

std::optional<AppDescription> LoadAppDescription(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<AppDescription> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto text = engine::ReadFileText(path);
  if (!text) return fail("cannot read " + path);
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail(path + " is not a JSON object");
  AppDescription d;
  try {
    d.name = j.value("name", d.name);
    d.version = j.value("version", d.version);
    d.identifier = j.value("identifier", d.identifier);
    d.firstScene = j.value("firstScene", std::string());
    d.targetFrameRate = j.value("targetFrameRate", d.targetFrameRate);
    std::string resources = j.value("resources", std::string("resources"));
    std::filesystem::path base = std::filesystem::absolute(path).parent_path();
    // For /a/b/app.json, "resources" gives /a/b/resources and "../res" gives /a/res. An absolute
    // value replaces base altogether, because that is how path's operator/ works.
    d.resources = (base / resources).lexically_normal().string();
    std::string streaming = j.value("streamingAssets", std::string());
    if (!streaming.empty()) d.streamingAssets = (base / streaming).lexically_normal().string();
    if (j.contains("native")) d.native = j["native"];
    if (j.contains("deployment")) d.deployment = j["deployment"];
    if (j.contains("screen") && j["screen"].is_object()) {
      d.screenWidth = j["screen"].value("width", d.screenWidth);
      d.screenHeight = j["screen"].value("height", d.screenHeight);
    }
  } catch (const nlohmann::json::exception& e) {
    return fail(path + ": " + e.what());
  }
  if (d.firstScene.empty()) return fail(path + " names no \"firstScene\"");
  return d;
}

}  // namespace player
