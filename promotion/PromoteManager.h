#pragma once
// The cross-promotion worker: one component singleton ("PromoteManager"
// under "Boot") that fetches the promoted apps' entry icons and
// interstitials from the promotion server, keeps the interstitials ready to
// show, caches promotion pictures and interstitial videos on disk, and posts
// the display and click reports a few at a time from a stored queue.
//
// Its work loop runs every 10 s: the icon request until the server has
// answered once, the interstitial request while fewer than two are queued,
// then up to five queued reports. A report whose post fails on the network
// or with a 5xx answer goes back to the front of the queue and ends the
// pass; one the server refuses (4xx) is dropped.
//
//   MoreGame::PromoteManager::Instance()->ReportAd(appId, "show", pic, "inner", "inter", "inner", "", "", "", pic);
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/core/Routine.h"
#include "promotion/PromoteRecords.h"
#include "promotion/PromoteRequests.h"

namespace engine {
class Texture2D;
}

namespace MoreGame {

class PromoteManager : public MonoSingleton<PromoteManager> {
 public:
  static constexpr const char* CACHE_KEY = "more_game_texs";
  static constexpr int SaveMaxNum = 2000;
  static constexpr int SendNumPer = 5;
  static constexpr const char* MORE_GAME_REPORT_EVENT = "MORE_GAME_REPORT_EVENT";
  static constexpr const char* kSessionKey = "session_id";
  static constexpr const char* kDefaultIconPath = "kpmoregame_button_default";
  static constexpr int kVideoTimeoutSeconds = 30;
  // The more-games page model; nothing fills it yet.
  static inline std::shared_ptr<MoreGameDataModel> mMoreGameData;
  static inline std::deque<std::string> mReportLog;
  static inline bool mNeedToSave = false;
  // The report being posted: stored in front of the queue until its post
  // has ended, so an app that ends during the post sends it next run.
  static inline std::optional<std::string> reportOnItsWay;
  static bool isPromoteLogEnabled() { return PromoteLog::enabled; }
  static void set_isPromoteLogEnabled(bool on) { PromoteLog::enabled = on; }

  std::map<std::string, std::string> mCachedTextures;
  std::vector<std::string> mDownloading;
  std::vector<MoreGameEntryData> mMoreGameEntryDataList;
  std::deque<std::shared_ptr<InterstitialDataModel>> mInterstitialData;
  bool isInited = false;
  bool isMoreGameEntryDataFetchFinished = false;
  // Raised when the icon request is answered: true with icons, false when
  // the server switched the entry off.
  std::function<void(bool)> OnMoreGameEntryDataFinished;

  // Logging (only while the promotion log is on).
  static void Log(const std::string& text) { PromoteLog::Log(text); }
  static void LogWarning(const std::string& text) { PromoteLog::LogWarning(text); }
  static void LogError(const std::string& text) { PromoteLog::LogError(text); }

  void Init() override { DoInit(); }
  void DoInit();
  void Start() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

  // Facts.
  bool isChinese() const;
  std::string channel() const;
  std::string appId() const;
  std::string udid() const;
  std::string version() const;
  std::string appKey() const { return appId(); }
  std::string language() const { return isChinese() ? "cn" : "en"; }
  std::string deviceModel() const { return "IOS"; }
  double launchTime() const;
  int sessionId();
  std::string sessionFlag() { return std::to_string(sessionId()); }
  bool isMoreGameEnabled() const { return isMoreGameEntryDataFetchFinished && !mMoreGameEntryDataList.empty(); }
  bool IsEntryDataReady() const { return isMoreGameEnabled(); }
  std::shared_ptr<engine::Texture2D> defaultIcon();
  void PlayClickSound() {}

  // Interstitials.
  bool isInterstitialReady();
  std::shared_ptr<InterstitialDataModel> currentInterstitial();
  // Clears the current interstitial, whatever is given.
  void set_currentInterstitial(const std::shared_ptr<InterstitialDataModel>&) { current_.reset(); }
  bool isIntertitialVideo();
  std::shared_ptr<DisplayInterstitialModel> GetInterstitialDisplayModel();
  std::string GetVideoShortLocalPath(const std::string& address);
  std::string GetVideoFullLocalPath(const std::string& address);
  std::shared_ptr<DisplayModel> GetInterstitialInfo() { return std::make_shared<DisplayModel>(); }
  void CacheVideo(InterstitialDataModel& model);
  // Reads an interstitial reply's "data" object; links that do not open are emptied.
  static InterstitialDataModel ReadInterstitial(const engine::Json& data);

  // Icons, pictures and the more-games page.
  std::shared_ptr<engine::Texture2D> GetTexture(const std::string& address, bool isForFetching = false);
  void OnTextureFetched(const std::shared_ptr<engine::Texture2D>& texture, const std::string& address, bool isDisposeTex);
  std::string SaveImage(const std::shared_ptr<engine::Texture2D>& texture, const std::string& name, bool disposeTex);
  std::shared_ptr<DisplayModel> GetRandomIcon(bool isSelfFetchEnable);
  std::shared_ptr<DisplayModel> GetEntryTexAction();
  std::shared_ptr<DisplayModel> GetRandomDefault();
  std::shared_ptr<DisplayModel> GetTexAction();
  std::vector<std::shared_ptr<DisplayModel>> GetBanners();
  std::vector<std::shared_ptr<DisplayModel>> GetTables();
  engine::Routine RequestImage(std::string address, std::function<void(std::shared_ptr<engine::Texture2D>)> callback);

  // Reports.
  void ReportAd(const std::string& promoteAppId, const std::string& actionType, const std::string& pictureId,
                const std::string& adSource, const std::string& adShowType, const std::string& adLocation,
                const std::string& entranceSource, const std::string& videoName, const std::string& videoId,
                const std::string& pictureName);
  static void LoadReports();
  static void StoreReports();

  // Requests this worker has sent in this run, by address (the player's summary).
  static inline std::map<std::string, int> requestsMade;

 private:
  engine::Routine WorkLoop();
  engine::Routine RequestEntryIcons();
  engine::Routine RequestInterstitial();
  engine::Routine SendReports();
  engine::Routine PreloadIcons(std::vector<MoreGameEntryData> icons);
  void StartVideoDownload(const std::string& address);
  void LoadTextureCache();
  void StoreTextureCache();
  static std::string LastSegment(const std::string& address);
  std::shared_ptr<DisplayModel> ItemModel(const MoreGameBaseItem& item);

  std::shared_ptr<InterstitialDataModel> current_;
  std::shared_ptr<engine::Texture2D> defaultIcon_;
  int sessionId_ = -1;
  std::set<std::string> videoDownloads_;
};

}  // namespace MoreGame
