#include "content/LocalGameStateInfo.h"

#include <chrono>
#include <filesystem>

#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/World.h"

using engine::Json;

namespace {

std::shared_ptr<LocalGameStateInfo>& Loaded() {
  static std::shared_ptr<LocalGameStateInfo> state;
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] { state.reset(); });
    return true;
  }();
  (void)hooked;
  return state;
}

// Members are read by name; a missing one keeps its default, a wrong type
// fails the whole read (nlohmann throws type_error).
template <typename T>
void Take(const Json& j, const char* name, T& out) {
  auto it = j.find(name);
  if (it != j.end() && !it->is_null()) out = it->get<T>();
}

std::shared_ptr<GameStateInfo> ReadGame(const std::string& key, const Json& j) {
  auto g = std::make_shared<GameStateInfo>();
  g->gameName = key;
  if (!j.is_object()) return g;
  Take(j, "gameName", g->gameName);
  Take(j, "gameState", g->gameState);
  Take(j, "isNewGame", g->isNewGame);
  Take(j, "showName", g->showName);
  Take(j, "version", g->version);
  const std::string path = "mLocalGameStateInfo." + key;
  if (auto it = j.find("iconInfo"); it != j.end() && !it->is_null()) SummaryJson::Read(*it, path + ".iconInfo", g->iconInfo);
  if (auto it = j.find("adPic"); it != j.end() && it->is_array())
    for (const Json& p : *it) SummaryJson::Read(p, path + ".adPic", g->adPic.emplace_back());
  return g;
}

Json WriteGame(const GameStateInfo& g) {
  Json pics = Json::array();
  for (const AdPicInfo& p : g.adPic) pics.push_back(SummaryJson::Write(p));
  return Json{{"gameName", g.gameName}, {"gameState", g.gameState}, {"isNewGame", g.isNewGame},
              {"showName", g.showName}, {"version", g.version},     {"iconInfo", SummaryJson::Write(g.iconInfo)},
              {"adPic", pics}};
}

template <typename T>
Json OrNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

void GameStateInfo::SetGameState(std::int32_t state) {
  gameState = state;
  OnGameStateChangeCallback.Raise(gameName);
}

std::string LocalGameStateInfo::FilePath() {
  return (std::filesystem::path(engine::Paths::persistentDataPath()) / localGameStateInfoFileName).string();
}

std::shared_ptr<LocalGameStateInfo> LocalGameStateInfo::Instance() { return Load(); }

std::shared_ptr<LocalGameStateInfo> LocalGameStateInfo::Load() {
  auto& state = Loaded();
  if (state) return state;
  std::string file = FilePath();
  if (auto text = engine::ReadFileText(file)) {
    std::string error;
    state = FromJson(*text, &error);
    if (!state) {
      engine::Log::Warning("LocalGameStateInfo: " + file + " is damaged (" + error + "); starting empty");
      engine::MoveAside(file);
    }
  }
  if (!state) state = std::make_shared<LocalGameStateInfo>();
  return state;
}

bool LocalGameStateInfo::Save() const {
  auto start = std::chrono::steady_clock::now();
  bool ok = engine::WriteFileAtomic(FilePath(), ToJson());
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (!ok) engine::Log::Error("LocalGameStateInfo: could not write " + FilePath());
  engine::Log::Info("LocalGameStateInfo Save use " + std::to_string(ms % 1000) + "ms");
  return ok;
}

std::vector<std::string> LocalGameStateInfo::GetGameList() const {
  std::vector<std::string> games;
  for (const auto& [name, info] : mLocalGameStateInfo) games.push_back(name);
  return games;
}

std::shared_ptr<GameStateInfo> LocalGameStateInfo::GetGameStateInfo(const std::string& game) const {
  auto it = mLocalGameStateInfo.find(game);
  return it == mLocalGameStateInfo.end() ? nullptr : it->second;
}

std::optional<BannerInfo> LocalGameStateInfo::GetBannerInfo(const std::string& app) const {
  auto it = mLocalBannerInfoDic.find(app);
  if (it == mLocalBannerInfoDic.end()) return std::nullopt;
  return it->second;
}

std::string LocalGameStateInfo::ToJson() const {
  Json games = Json::object();
  for (const auto& [name, info] : mLocalGameStateInfo)
    if (info) games[name] = WriteGame(*info);
  Json banners = Json::object();
  for (const auto& [app, banner] : mLocalBannerInfoDic) banners[app] = SummaryJson::Write(banner);
  Json mainApp = mLocalMainAppStateInfo
                     ? Json{{"minVersion", mLocalMainAppStateInfo->minVersion}, {"version", mLocalMainAppStateInfo->version}}
                     : Json(nullptr);
  Json j{{"mLocalGameStateInfo", games},       {"mLocalBannerInfoDic", banners},
         {"mLocalMainAppStateInfo", mainApp},  {"MainResourcesManifest", OrNull(MainResourcesManifest)},
         {"SugGameResourcesManifest", OrNull(SugGameResourcesManifest)},
         {"ResAssetBundleInfo", OrNull(ResAssetBundleInfo)}};
  return j.dump();
}

std::shared_ptr<LocalGameStateInfo> LocalGameStateInfo::FromJson(const std::string& text, std::string* error) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = "not a JSON object";
    return nullptr;
  }
  auto state = std::make_shared<LocalGameStateInfo>();
  try {
    if (auto it = j.find("mLocalGameStateInfo"); it != j.end() && it->is_object())
      for (auto g = it->begin(); g != it->end(); ++g) state->mLocalGameStateInfo[g.key()] = ReadGame(g.key(), g.value());
    if (auto it = j.find("mLocalBannerInfoDic"); it != j.end() && it->is_object())
      for (auto b = it->begin(); b != it->end(); ++b)
        SummaryJson::Read(b.value(), "mLocalBannerInfoDic." + b.key(), state->mLocalBannerInfoDic[b.key()]);
    if (auto it = j.find("mLocalMainAppStateInfo"); it != j.end() && it->is_object()) {
      MainAppStateInfo m;
      Take(*it, "minVersion", m.minVersion);
      Take(*it, "version", m.version);
      state->mLocalMainAppStateInfo = m;
    }
    if (auto it = j.find("MainResourcesManifest"); it != j.end() && it->is_string())
      state->MainResourcesManifest = it->get<std::string>();
    if (auto it = j.find("SugGameResourcesManifest"); it != j.end() && it->is_object())
      state->SugGameResourcesManifest = it->get<std::map<std::string, std::string>>();
    if (auto it = j.find("ResAssetBundleInfo"); it != j.end() && it->is_object())
      state->ResAssetBundleInfo = it->get<std::map<std::string, std::string>>();
  } catch (const std::exception& e) {  // a member of the wrong type
    if (error) *error = e.what();
    return nullptr;
  }
  return state;
}
