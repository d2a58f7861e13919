#pragma once
// The device's local record of the games and banners it knows: each game's
// install state and version, the icon and advertisement pictures on disk
// with their versions, and the main menu's banners. One JSON file in the
// persistent data folder, loaded once per run and written by Save.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/SummaryModel.h"
#include "engine/assets/OrderedMap.h"
#include "engine/core/Event.h"

enum class GameState { NotInstall = 0, CanUpdate = 1, Latest = 2 };

class GameStateInfo {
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
};

struct MainAppStateInfo {
  std::string minVersion;
  std::int64_t version = 0;
};

class LocalGameStateInfo {
 public:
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

  // Text form of the state file, and back (nullopt, with the reason, when the
  // text is not such a state).
  std::string ToJson() const;
  static std::shared_ptr<LocalGameStateInfo> FromJson(const std::string& text, std::string* error = nullptr);
};
