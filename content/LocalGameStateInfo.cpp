/*
 * Holds one shared state per run, parsed by Load on first use and written back whole by Save, and
 * keeps picture files in step with the catalogue. A download routine compares each local record
 * with the catalogue's, fetches when the file is missing or old, then updates the record, raises
 * the event and saves at the end. A failed fetch leaves that record's version as it was, so a
 * later call tries again. The getters build their paths from the same records and folders. Because
 * routines suspend, they copy catalogue data and avoid holding references to local records across
 * a wait.
 */
#include "content/LocalGameStateInfo.h"

#include <chrono>
#include <filesystem>
#include <span>
#include <system_error>

#include "content/WebRequestDownload.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/World.h"
#include "engine/render/Texture2D.h"

namespace fs = std::filesystem;
using engine::Json;
using engine::Log;
using Code = WebRequestDownload::ErrorCodeEnum;

namespace {

std::shared_ptr<LocalGameStateInfo>& Loaded() {
  static std::shared_ptr<LocalGameStateInfo> state;
  // The initializer runs once, so the reset hook is added a single time however often Loaded is
  // called. After a reset the pointer is null and the next Load reads the file again; a caller
  // still holding the old state keeps that object alive.
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] { state.reset(); });
    return true;
  }();
  (void)hooked;
  return state;
}

// A game's record by its field list (strictly: a missing or null member keeps
// its default, a wrong type fails the whole read, named by its path); an
// entry that is not an object gives a record with the key as its name.
std::shared_ptr<GameStateInfo> ReadGame(const std::string& key, const Json& j) {
  auto g = std::make_shared<GameStateInfo>();
  // Set before the read, so the key remains when the record has no gameName; a gameName in the
  // record replaces it.
  g->gameName = key;
  if (j.is_object()) engine::ReadStrict(j, *g, "mLocalGameStateInfo." + key);
  return g;
}

template <typename T>
Json OrNull(const std::optional<T>& v) {
  // An absent value is written as JSON null, which the is_string and is_object tests in FromJson
  // skip, so it comes back absent.
  return v ? Json(*v) : Json(nullptr);
}

// A name from the catalogue or the state file, checked before it becomes a path.
bool SafeName(const std::string& name, const char* what) {
  if (engine::Resources::IsSafeRelativePath(name)) return true;
  Log::Warning(std::string("LocalGameStateInfo: ") + what + " name \"" + name + "\" is not a safe relative path");
  return false;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A new texture filled by the image decoder (which refuses pictures above
// its size cap); it keeps its 2 x 2 size when the file does not decode.
std::shared_ptr<engine::Texture2D> ReadTexture(const std::string& path, bool* decoded) {
  *decoded = false;
  auto bytes = engine::ReadFileBytes(path);
  // Null means the file could not be read. A file that was read but not decoded still gives a
  // texture, so callers must check more than the pointer.
  if (!bytes) return nullptr;
  auto texture = std::make_shared<engine::Texture2D>(2, 2, engine::TextureFormat::ARGB32, false);
  *decoded = texture->LoadImage(std::span<const std::uint8_t>(*bytes));
  return texture;
}

std::shared_ptr<engine::Texture2D> ReadPicture(const std::string& path) {
  bool decoded = false;
  auto texture = ReadTexture(path, &decoded);
  if (texture && !decoded) {
    Log::Warning("LocalGameStateInfo: " + path + " is not a picture");
    return nullptr;
  }
  return texture;
}

// Advertisement pictures: one under the minimum size (or not decodable) is
// deleted, so that the next download fetches it again.
std::shared_ptr<engine::Texture2D> ReadAdPicture(const std::string& path) {
  bool decoded = false;
  auto texture = ReadTexture(path, &decoded);
  if (!texture) return nullptr;
  // The size test also catches a failed decode, because such a texture is still 2 x 2. One short
  // side is enough: 64 x 64 is kept, 63 x 200 is deleted. The record is left alone; the missing
  // file is what makes DownloadAdPic fetch again.
  if (texture->width() < LocalGameStateInfo::kMinPictureSize || texture->height() < LocalGameStateInfo::kMinPictureSize) {
    Log::Warning("LocalGameStateInfo: " + path + " is damaged; deleted");
    std::error_code ec;
    fs::remove(path, ec);
    return nullptr;
  }
  return texture;
}

// The game's catalogue record, copied: the catalogue may be replaced while a
// download waits.
std::optional<AppResInfo> CatalogueGame(const std::string& game) {
  auto model = SummaryModel::Instance;
  if (model) {
    auto it = model->gameconfig.find(game);
    if (it != model->gameconfig.end()) return it->second;
  }
  Log::Error("LocalGameStateInfo: the catalogue does not list the game \"" + game + "\"");
  return std::nullopt;
}

}  // namespace

// These strings are the keys in the state file, for reading and writing alike. After renaming one,
// a value stored under the old key no longer reaches its member, which keeps its default.
void GameStateInfo::Describe(engine::Fields<GameStateInfo>& f) {
  f.Field("gameName", &GameStateInfo::gameName)
      .Field("gameState", &GameStateInfo::gameState)
      .Field("isNewGame", &GameStateInfo::isNewGame)
      .Field("showName", &GameStateInfo::showName)
      .Field("version", &GameStateInfo::version)
      .Field("iconInfo", &GameStateInfo::iconInfo)
      .Field("adPic", &GameStateInfo::adPic);
}

void MainAppStateInfo::Describe(engine::Fields<MainAppStateInfo>& f) {
  f.Field("minVersion", &MainAppStateInfo::minVersion).Field("version", &MainAppStateInfo::version);
}

std::string GamePath::GetIconFolder(const std::string& game) {
  return engine::Paths::temporaryCachePath() + "/" + game + "/icon/";
}
std::string GamePath::GetBannerFolder(const std::string& app) {
  return engine::Paths::temporaryCachePath() + "/" + app + "/banner/";
}
std::string GamePath::GetAdPicFolder(const std::string& game) {
  return engine::Paths::temporaryCachePath() + "/" + game + "/imgs/";
}

std::shared_ptr<engine::Texture2D> GameStateInfo::GetIcon() const {
  if (!SafeName(gameName, "game") || !SafeName(iconInfo.filename, "icon file")) return nullptr;
  const std::string path = GamePath::GetIconFolder(gameName) + iconInfo.filename;
  Log::Info(path);
  return IsFile(path) ? ReadPicture(path) : nullptr;
}

engine::Routine GameStateInfo::DownloadIcon() {
  auto self = weak_from_this().lock();  // the record may leave the state while the fetch runs
  const std::string game = gameName;
  const auto info = CatalogueGame(game);
  if (!info) co_return;
  const std::int64_t newVersion = info->icon.version;
  if (!SafeName(game, "game") || !SafeName(info->icon.filename, "icon file")) co_return;
  const std::string folder = GamePath::GetIconFolder(game);
  // Tests the stored name, not the catalogue's, because that is the file GetIcon opens. An unsafe
  // stored name counts as no file, without SafeName's warning, and leads to a fetch.
  const bool have = engine::Resources::IsSafeRelativePath(iconInfo.filename) && IsFile(folder + iconInfo.filename);
  // With the file present, stored version 3 against catalogue version 5 fetches from a folder
  // ending in /5/, while 5 against 5 fetches nothing.
  if (!have || iconInfo.version < newVersion) {
    WebRequestDownload download(info->url_prefix + "/icon/" + game + "/" + std::to_string(newVersion) + "/");
    co_await download.StartYield(folder, info->icon.filename, 0, {}, {}, 0);
    if (download.errorCode() != Code::None) {
      Log::Error("download error icon :" + game + " error: download Error url:" + download.url() + info->icon.filename);
      co_return;
    }
    // Changed only after a successful fetch, so after an error GetIcon still looks for the old
    // file and the next call tries again. Set before the event, so subscribers can call GetIcon at
    // once.
    iconInfo.version = newVersion;
    iconInfo.filename = info->icon.filename;
    OnIconDownloadCallback.Raise(iconInfo);
    Log::Info("save icon :" + game);
  }
  LocalGameStateInfo::Instance()->Save();
  co_await engine::NextFrame();
}

engine::Routine GameStateInfo::DownloadAdPic() {
  auto self = weak_from_this().lock();
  const std::string game = gameName;
  const auto info = CatalogueGame(game);
  if (!info) co_return;
  if (!SafeName(game, "game")) co_return;
  const std::string folder = GamePath::GetAdPicFolder(game);
  // The local record at i; scripts may change the list while a fetch waits.
  auto local = [this](std::size_t i, const AdPicInfo& remote) -> AdPicInfo& {
    while (adPic.size() <= i) adPic.push_back(AdPicInfo{remote.type, remote.filename, 0, remote.subtype});
    // The reference holds only until the list next changes, so it must be taken again after a
    // co_await.
    return adPic[i];
  };
  for (std::size_t i = 0; i < info->adPic.size(); ++i) {
    const AdPicInfo& remote = info->adPic[i];
    // Called before the type test so that entries skipped below still take a slot: local index i
    // then matches catalogue index i, the number the event reports. A new slot starts at version
    // 0.
    local(i, remote);
    if (remote.type != "image") continue;
    if (!SafeName(remote.filename, "picture file")) continue;
    const AdPicInfo& mine = local(i, remote);
    // A slot recorded as a video that the catalogue now lists as an image is fetched even at an
    // equal version with the file present.
    if (!IsFile(folder + remote.filename) || mine.version < remote.version || mine.type == "video") {
      WebRequestDownload download(info->url_prefix + "/adc/" + remote.subtype + "/" + game + "/" +
                                  std::to_string(remote.version) + "/");
      co_await download.StartYield(folder, remote.filename, 0, {}, {}, 0);
      if (download.errorCode() != Code::None) {
        Log::Error("download error AdPic :" + game + " error: download Error" + download.url() + remote.filename);
        co_return;
      }
      // Looked up anew because the list may have been reallocated or shortened during the fetch,
      // which would leave the earlier reference dangling.
      AdPicInfo& updated = local(i, remote);
      updated.version = remote.version;
      updated.filename = remote.filename;
      updated.type = remote.type;
      Log::Info("save AdPic :" + game);
      // A copy is raised, since a handler that changes adPic could invalidate the reference while
      // later handlers still read it.
      OnAdPicDownloadCallback.Raise(AdPicInfo(updated), static_cast<int>(i));
    } else if (mine.filename != remote.filename) {
      // The wanted file is on disk and the catalogue has no newer version, so only the record
      // changes: with a.png recorded at version 3 and b.png listed at 3, the slot now names b.png
      // without a fetch.
      AdPicInfo& updated = local(i, remote);
      updated.version = remote.version;
      updated.filename = remote.filename;
      OnAdPicDownloadCallback.Raise(AdPicInfo(updated), static_cast<int>(i));
    }
  }
  co_await engine::NextFrame();
  LocalGameStateInfo::Instance()->Save();
}

void GameStateInfo::SetGameState(std::int32_t state) {
  // Stored before the event, so handlers that read the state see the new value. The event is
  // raised even when the value did not change, and nothing is written to disk until Save is
  // called.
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
  // The record itself is shared, so changes made through it reach the state and the next Save;
  // GetBannerInfo hands out a copy instead.
  return it == mLocalGameStateInfo.end() ? nullptr : it->second;
}

std::optional<BannerInfo> LocalGameStateInfo::GetBannerInfo(const std::string& app) const {
  auto it = mLocalBannerInfoDic.find(app);
  if (it == mLocalBannerInfoDic.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<engine::Texture2D> LocalGameStateInfo::GetBannerTexture(const std::string& app) const {
  auto banner = GetBannerInfo(app);
  if (!banner || !SafeName(app, "app") || !SafeName(banner->filename, "banner file")) return nullptr;
  const std::string path = GamePath::GetBannerFolder(app) + banner->filename;
  return IsFile(path) ? ReadPicture(path) : nullptr;
}

std::optional<std::vector<std::shared_ptr<engine::Texture2D>>> LocalGameStateInfo::GetAdPicTexture(
    const std::string& game, const std::string& subtype) const {
  std::vector<std::shared_ptr<engine::Texture2D>> textures;
  auto info = GetGameStateInfo(game);
  if (!info) return textures;
  bool any = false;
  for (const AdPicInfo& picture : info->adPic) {
    if (picture.subtype != subtype) continue;
    // Set before the name and file tests, so a recorded subtype whose files are all missing gives
    // an empty list, not nullopt.
    any = true;
    if (!SafeName(game, "game") || !SafeName(picture.filename, "picture file")) continue;
    const std::string path = GamePath::GetAdPicFolder(game) + picture.filename;
    if (!IsFile(path)) continue;
    // Skipped pictures leave no gap: with the first of three files missing, textures[0] is the
    // second record's picture. The index overload addresses a fixed slot, counted over all
    // subtypes.
    if (auto texture = ReadAdPicture(path)) textures.push_back(std::move(texture));
  }
  if (!any) return std::nullopt;
  return textures;
}

std::shared_ptr<engine::Texture2D> LocalGameStateInfo::GetAdPicTexture(const std::string& game, int index) const {
  auto info = GetGameStateInfo(game);
  if (!info || index < 0 || static_cast<std::size_t>(index) >= info->adPic.size()) return nullptr;
  const AdPicInfo& picture = info->adPic[static_cast<std::size_t>(index)];
  if (!SafeName(game, "game") || !SafeName(picture.filename, "picture file")) return nullptr;
  const std::string path = GamePath::GetAdPicFolder(game) + picture.filename;
  return IsFile(path) ? ReadAdPicture(path) : nullptr;
}

engine::Routine LocalGameStateInfo::DownloadBanner() {
  auto self = weak_from_this().lock();
  while (!SummaryModel::Instance) co_await engine::NextFrame();
  // No suspension lies between the loop's last test and this copy, so Instance is still set. The
  // copy keeps the loop's references valid if the catalogue is replaced during a wait.
  const std::vector<BannerInfo> banners = SummaryModel::Instance->banner;
  for (const BannerInfo& remote : banners) {
    if (SafeName(remote.app, "app") && SafeName(remote.filename, "banner file")) {
      // Starts an unknown app at version 0 with the catalogue's names, so the lookup below finds a
      // filled record instead of adding a default one. It stays in memory even if the fetch fails.
      if (!mLocalBannerInfoDic.contains(remote.app))
        mLocalBannerInfoDic.insert_or_assign(remote.app, BannerInfo{remote.app, remote.url_prefix, remote.filename, 0});
      // A working copy, written back by insert_or_assign once the fetch succeeds, so no reference
      // into the map is held across the wait.
      BannerInfo local = mLocalBannerInfoDic[remote.app];
      const std::string folder = GamePath::GetBannerFolder(remote.app);
      if (!IsFile(folder + remote.filename) || remote.version > local.version) {
        WebRequestDownload download(remote.url_prefix + "/banner/" + remote.app + "/" + std::to_string(remote.version) +
                                    "/");
        co_await download.StartYield(folder, remote.filename, 0, {}, {}, 0);
        if (download.errorCode() != Code::None) {
          Log::Error("download error banner :" + remote.filename + " error: download Error" + download.url() +
                     remote.filename);
          // One failed banner ends the routine: later ones are not tried and Save is not reached.
          co_return;
        }
        local.version = remote.version;
        local.filename = remote.filename;
        mLocalBannerInfoDic.insert_or_assign(remote.app, local);
        OnBannerDownloadCallback.Raise(local);
        Log::Info("save banner :" + remote.filename);
      } else if (local.filename != remote.filename) {
        local.version = remote.version;
        local.filename = remote.filename;
        mLocalBannerInfoDic.insert_or_assign(remote.app, local);
        OnBannerDownloadCallback.Raise(local);
      }
    }
    co_await engine::NextFrame();
  }
  Save();
}

std::string LocalGameStateInfo::ToJson() const {
  Json games = Json::object();
  for (const auto& [name, info] : mLocalGameStateInfo)
    if (info) games[name] = engine::WriteRecord(*info);
  Json banners = Json::object();
  for (const auto& [app, banner] : mLocalBannerInfoDic) banners[app] = SummaryJson::Write(banner);
  Json j{{"mLocalGameStateInfo", games},
         {"mLocalBannerInfoDic", banners},
         {"mLocalMainAppStateInfo", engine::WriteRecord(mLocalMainAppStateInfo)},
         {"MainResourcesManifest", OrNull(MainResourcesManifest)},
         {"SugGameResourcesManifest", OrNull(SugGameResourcesManifest)},
         {"ResAssetBundleInfo", OrNull(ResAssetBundleInfo)}};
  return j.dump();
}

std::shared_ptr<LocalGameStateInfo> LocalGameStateInfo::FromJson(const std::string& text, std::string* error) {
  std::string tooDeep;
  Json j = engine::ParseJsonOrDiscarded(text, &tooDeep);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = tooDeep.empty() ? "not a JSON object" : tooDeep;
    return nullptr;
  }
  auto state = std::make_shared<LocalGameStateInfo>();
  try {
    // A section that is missing or of another kind is skipped, so a games section that is an array
    // gives no games. A wrong type inside a record throws instead, and the whole text is refused
    // with no partial state returned.
    if (auto it = j.find("mLocalGameStateInfo"); it != j.end() && it->is_object())
      for (auto g = it->begin(); g != it->end(); ++g) state->mLocalGameStateInfo[g.key()] = ReadGame(g.key(), g.value());
    if (auto it = j.find("mLocalBannerInfoDic"); it != j.end() && it->is_object())
      for (auto b = it->begin(); b != it->end(); ++b)
        SummaryJson::Read(b.value(), "mLocalBannerInfoDic." + b.key(), state->mLocalBannerInfoDic[b.key()]);
    if (auto it = j.find("mLocalMainAppStateInfo"); it != j.end() && it->is_object()) {
      // An empty object gives a record with default members, unlike null, which leaves the
      // optional empty.
      MainAppStateInfo m;
      engine::ReadStrict(*it, m, "mLocalMainAppStateInfo");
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
