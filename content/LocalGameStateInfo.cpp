#include "content/LocalGameStateInfo.h"

#include <filesystem>

#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

std::vector<std::string> LocalGameStateInfo::GetGameList() {
  std::vector<std::string> games;
  std::filesystem::path file = std::filesystem::path(engine::Paths::persistentDataPath()) / localGameStateInfoFileName;
  auto text = engine::ReadFileText(file);
  if (!text) return games;
  engine::Json json = engine::Json::parse(*text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    engine::Log::Warning("LocalGameStateInfo: " + file.string() + " is not a JSON object; no game listed");
    return games;
  }
  auto it = json.find("mLocalGameStateInfo");
  if (it == json.end() || !it->is_object()) return games;
  for (auto game = it->begin(); game != it->end(); ++game) games.push_back(game.key());
  return games;
}
