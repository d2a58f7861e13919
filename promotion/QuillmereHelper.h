#pragma once
// The usage-tracking client: posts the app's events to the tracking
// service's "/track.do", one JSON text per post with a "sign" header (the
// MD5 of the bytes sent followed by the app key). The first run sends
// "install" and "deviceinfo"; each resume sends "login" and each pause
// "background" with a session record; a change of the local date rolls the
// session over; scripts track their own events (at most 8 parameters).
// Events that cannot be sent go to the offline queue (QMBrokenNetworkLog).
//
// Where the service is and the app key are deployment settings (SetSettings):
// the key is never in the code and never written to the log, and neither is
// the device id or address in full.
//
//   TAMSEL::QuillmereHelper::Init("1160", "");   // empty key: the deployment's
//   TAMSEL::QuillmereHelper::TriggerAppStartEvent();
//   TAMSEL::QuillmereHelper::Track("levelStart", {"3"});
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "promotion/QMBrokenNetworkLog.h"
#include "promotion/WallClock.h"

namespace TAMSEL {

struct TrackingSettings {
  std::string mainHost = "https://track.tamsel.invalid";        // "/track.do" is posted here
  std::string domesticHost = "https://track-cn.tamsel.invalid"; // the domestic install report
  std::string appKey;  // issued by the tracking service; empty: events are not signed validly
};

class QuillmereHelper : public engine::Component {
 public:
  enum class ADS_FAILED { None = 0, NetworkNotReachable = 1, NotReady = 2, UserCancel = 3, Timeout = 4, Cooldown = 5 };

  static inline bool sIsStartLogin = false;
  static inline std::string AppID;
  static inline std::string AppKey;
  static inline engine::Ref<QuillmereHelper> Instance;
  static inline float durationPic = 0.f;
  static inline float durationGlimmering = 0.f;

  static constexpr const char* kObjectName = "__Quillmere__Helper__";
  static constexpr const char* kPath = "/track.do";
  static constexpr const char* QM_EVENT_DAMN_IT = "damnit";
  static constexpr const char* QM_EVENT_INSTALL = "install";
  static constexpr const char* QM_EVENT_DEVICEINFO = "deviceinfo";
  static constexpr const char* QM_EVENT_LOGIN = "login";
  static constexpr const char* QM_EVENT_LEVELSTART = "levelStart";
  static constexpr const char* QM_EVENT_LEVELEND = "levelEnd";
  static constexpr const char* QM_EVENT_BACKGROUND = "background";
  static constexpr const char* QM_EVENT_ADS = "ads";
  static constexpr const char* QM_EVENT_SKINS = "skins";
  static constexpr const char* QM_EVENT_MISSION = "mission";
  static constexpr const char* QM_EVENT_MISSIONSKIP = "missionSkip";
  static constexpr const char* QM_EVENT_SESSION = "sessionRecord";
  static constexpr const char* SESSION_START_KEY = "SessionStart";
  static constexpr const char* SESSION_END_KEY = "SessionEnd";
  static constexpr const char* SESSION_TIME_KEY = "SessionTime";
  static constexpr const char* SESSION_INDEX_KEY = "SessionIndex";
  static constexpr const char* SESSION_OVER_KEY = "SessionOver";
  static constexpr std::int64_t SESSION_INTERUPTION_THRESHOLD = 60;
  static constexpr int kMaxParams = 8;
  static constexpr int kTimeoutSeconds = 10;

  static const TrackingSettings& settings();
  static void SetSettings(TrackingSettings settings);
  static std::string QM_URL();
  static std::string QM_CN_URL();

  // Keeps the id and key (an empty key takes the deployment's), creates the
  // client once and starts the offline queue.
  static void Init(const std::string& appId, const std::string& appKey);
  static void TriggerAppStartEvent();
  static void Track(const std::string& name, const std::vector<std::string>& params);
  static void TrackADS(const std::string& actionID, const std::string& originID, ADS_FAILED failed);
  static bool IsQuillmereEnabled() { return true; }
  static int Level();
  static void SetLevel(int level);
  static std::int64_t ConvertToUnixTimestamp(const WallTime& time) { return WallClock::UnixSeconds(time); }
  static WallTime ConvertFromUnixTimestamp(double seconds) { return {seconds, 0}; }
  static bool CheckDateChange(const LocalDate& a, const LocalDate& b) { return !(a == b); }

  // The text of one event: no spaces, values escaped as JSON strings.
  static std::string BuildEventJson(const std::string& appId, const std::string& uid, const std::string& version,
                                    int level, std::int64_t unixSeconds, const std::string& name,
                                    const std::vector<std::string>& params);
  // The version as a bare number: its leading digits and dots without the
  // dots, then "0" ("1.2.3-beta" gives 1230), without leading zeros.
  static std::string ConfVersion(const std::string& version);
  // Lower-case MD5 of the text's UTF-8 bytes followed by the key.
  static std::string Sign(const std::string& text, const std::string& key);
  // Sorted format numbers compressed into runs: 1, 2, 3, 4, 7 give "1-4|7".
  static std::string FormatRuns(const std::vector<int>& sortedNumbers);
  // A number's text in the shortest form that reads back the same.
  static std::string FloatText(float value);

  void TrackQMEvent(const std::string& name, const std::vector<std::string>& params);
  void ResendTrackQMEvent(const std::string& json);
  void ResendTrackQMEvent(const std::string& data, const HeaderPairs& headers, int attempt);
  void TrackDeviceInfo();
  void TrackDomesticActiveUser();
  void UpdateSessionIndex();
  void TrackSessionRecord2();
  // The pause handler: paused, or resumed (also callable by scripts).
  void OnApplicationPause(bool paused) override;
  std::string GetIpAddress();
  std::string GetPostURL() { return QM_URL(); }
  int GetLoginStyle() { return sIsStartLogin ? 1 : 0; }
  int GetNetworkStyle();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  WallTime sessionStartTime;

  // Requests this client has posted in this run (tests, the player's summary).
  static inline int postsMade = 0;

 private:
  void Tick();
  void SendLogin();
  void SendBackground();
  engine::Routine Post(std::string url, std::string body, HeaderPairs headers, int attempt);
  engine::Routine Get(std::string url, HeaderPairs headers);
  HeaderPairs HeadersFor(const std::string& json) const;
  LocalDate lastTickDate_;
  bool resumedOnce_ = false;
};

}  // namespace TAMSEL
