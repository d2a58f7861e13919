#pragma once
// The device's local record of the games and banners it knows: each game's
// install state and version, the icon and advertisement pictures on disk
// with their versions, and the main menu's banners. One JSON file in the
// persistent data folder, loaded once per run and written by Save.
//
// The pictures live in per-game folders under the engine's temporary cache
// folder (GamePath); DownloadIcon, DownloadAdPic and DownloadBanner bring
// them up to the catalogue's versions and raise the download events.
// Names from the catalogue or the state file (games, apps, file names) must
// be safe relative paths before they touch the file system; an unsafe one
// is logged and gives nothing.
//
//   co_await game->DownloadIcon();
//   auto icon = game->GetIcon();
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/SummaryModel.h"
#include "engine/assets/OrderedMap.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"

namespace engine {
class Texture2D;
}

// The picture folders, each ending in "/".
class GamePath {
 public:
  GamePath() = delete;
  // temporary cache folder + "/" + game + "/icon/"
  static std::string GetIconFolder(const std::string& game);
  // temporary cache folder + "/" + app + "/banner/"
  static std::string GetBannerFolder(const std::string& app);
  // temporary cache folder + "/" + game + "/imgs/"
  static std::string GetAdPicFolder(const std::string& game);
};

enum class GameState { NotInstall = 0, CanUpdate = 1, Latest = 2 };

class GameStateInfo : public std::enable_shared_from_this<GameStateInfo> {
 public:
  std::string gameName;
  std::int32_t gameState = 0;  // a GameState value
  bool isNewGame = false;
  std::string showName;
  std::int64_t version = 0;
  IconInfo iconInfo;
  std::vector<AdPicInfo> adPic;

  // Not stored.
  engine::Event<const IconInfo&> OnIconDownloadCallback;
  engine::Event<const AdPicInfo&, int> OnAdPicDownloadCallback;
  engine::Event<const std::string&> OnGameStateChangeCallback;

  std::int32_t GetGameState() const { return gameState; }
  // Stores the state and tells the subscribers, with the game's name.
  void SetGameState(std::int32_t state);

  // The icon file decoded; null when there is none or it does not decode.
  std::shared_ptr<engine::Texture2D> GetIcon() const;
  // Routines that fetch the icon and the advertisement pictures when the
  // catalogue has newer ones, raise the events and save the local state. A
  // game the catalogue does not list ends them with an error, fetching
  // nothing; a failed fetch ends them without saving.
  engine::Routine DownloadIcon();
  engine::Routine DownloadAdPic();

  // The stored members, in file order.
  static void Describe(engine::Fields<GameStateInfo>& f);
};

struct MainAppStateInfo {
  std::string minVersion;
  std::int64_t version = 0;

  static void Describe(engine::Fields<MainAppStateInfo>& f);
};

class LocalGameStateInfo : public std::enable_shared_from_this<LocalGameStateInfo> {
 public:
  // Pictures narrower or lower than this count as damaged.
  static constexpr int kMinPictureSize = 64;

  static inline const std::string localGameStateInfoFileName = "localgamestateinfo.json";

  engine::OrderedMap<std::string, std::shared_ptr<GameStateInfo>> mLocalGameStateInfo;
  engine::OrderedMap<std::string, BannerInfo> mLocalBannerInfoDic;
  std::optional<MainAppStateInfo> mLocalMainAppStateInfo;
  std::optional<std::string> MainResourcesManifest;
  std::optional<std::map<std::string, std::string>> SugGameResourcesManifest;
  std::optional<std::map<std::string, std::string>> ResAssetBundleInfo;

  // Not stored.
  engine::Event<const BannerInfo&> OnBannerDownloadCallback;

  // The loaded state, loaded on first use.
  static std::shared_ptr<LocalGameStateInfo> Instance();
  // Reads the file when no state is loaded yet; a missing file or one that
  // does not parse gives an empty state (a damaged file is moved aside, so
  // the next Save cannot silently replace it).
  static std::shared_ptr<LocalGameStateInfo> Load();
  // The path of the state file.
  static std::string FilePath();

  // Writes the whole state, replacing the file.
  bool Save() const;

  // The game names, in file order.
  std::vector<std::string> GetGameList() const;
  // Null when the game or the banner is not known.
  std::shared_ptr<GameStateInfo> GetGameStateInfo(const std::string& game) const;
  std::optional<BannerInfo> GetBannerInfo(const std::string& app) const;

  // The app's banner file decoded; null without a record, a file, or when
  // it does not decode.
  std::shared_ptr<engine::Texture2D> GetBannerTexture(const std::string& app) const;
  // The game's pictures of that subtype whose files exist, decoded, in
  // record order: an empty list for an unknown game, nullopt when no record
  // has the subtype. A picture under kMinPictureSize (a file that does not
  // decode among them) has its file deleted and is left out.
  std::optional<std::vector<std::shared_ptr<engine::Texture2D>>> GetAdPicTexture(const std::string& game,
                                                                               const std::string& subtype) const;
  // The game's picture at index; null past the end, for an unknown game or
  // a missing file, and (deleting the file) under kMinPictureSize.
  std::shared_ptr<engine::Texture2D> GetAdPicTexture(const std::string& game, int index) const;
  // Waits for a catalogue, then fetches every banner that is missing or
  // older than the catalogue's, one frame apart, and saves the state.
  engine::Routine DownloadBanner();

  // Text form of the state file, and back (nullopt, with the reason, when the
  // text is not such a state).
  std::string ToJson() const;
  static std::shared_ptr<LocalGameStateInfo> FromJson(const std::string& text, std::string* error = nullptr);
};
