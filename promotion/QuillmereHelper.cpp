/*
 * Builds usage events as JSON texts, signs them and posts them from one component that outlives
 * scene loads. Events pass through TrackQMEvent, which queues the text in QMBrokenNetworkLog when
 * there is no network and otherwise starts a Post routine; a failed post goes to the same class,
 * whose callbacks lead back into the two ResendTrackQMEvent methods. Init has to come before
 * Track, which drops events while Instance is empty. The id, key and Instance are static, while
 * the session start and last seen date live in the component and are moved on by
 * OnApplicationPause and Tick.
 */
#include "promotion/QuillmereHelper.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/CryptUtils.h"
#include "engine/assets/Json.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Texture.h"
#include "promotion/LogPrivacy.h"
#include "promotion/StoredQueue.h"
#include "shell/ZNNativeCalls.h"
#include "toolkit/utils/KestoCSUtils.h"

namespace TAMSEL {

using engine::Log;
using engine::Prefs;

namespace {

// The world reset handler below leaves these settings alone, so they stay in force for the next
// Init.
TrackingSettings& Settings() {
  static TrackingSettings settings;
  return settings;
}

void HookReset() {
  // The static initialiser runs once, so the handler is registered a single time however many
  // entry points call this.
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] {
      QuillmereHelper::sIsStartLogin = false;
      QuillmereHelper::AppID.clear();
      QuillmereHelper::AppKey.clear();
      QuillmereHelper::Instance.reset();
      QuillmereHelper::durationPic = 0.f;
      QuillmereHelper::durationGlimmering = 0.f;
      QuillmereHelper::postsMade = 0;
    });
    return true;
  }();
  (void)hooked;
}

// kPath begins with a slash, so trailing ones are cut here: "host//" becomes "host" and the joined
// address has a single slash.
std::string Trimmed(std::string host) {
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

// A JSON string of the text; bytes that are not UTF-8 become U+FFFD.
std::string Quoted(const std::string& text) {
  return engine::Json(text).dump(-1, ' ', false, engine::Json::error_handler_t::replace);
}

// Texts that may hold an id, address or key are logged through here; the direct Log::Info calls in
// this file carry fixed texts only.
void Info(const std::string& text) { Log::Info(LogPrivacy::Mask(text)); }

bool Reachable() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

std::string Lowered(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

const TrackingSettings& QuillmereHelper::settings() { return Settings(); }
// New hosts apply to the next post, but AppKey keeps the key that Init took until Init runs again.
void QuillmereHelper::SetSettings(TrackingSettings settings) {
  settings.mainHost = Trimmed(std::move(settings.mainHost));
  settings.domesticHost = Trimmed(std::move(settings.domesticHost));
  if (!settings.appKey.empty()) LogPrivacy::Protect(settings.appKey, LogPrivacy::Kind::Key);
  Settings() = std::move(settings);
}
std::string QuillmereHelper::QM_URL() { return Settings().mainHost + kPath; }
std::string QuillmereHelper::QM_CN_URL() { return Settings().domesticHost + kPath; }

// ---------------------------------------------------------------- texts

std::string QuillmereHelper::ConfVersion(const std::string& version) {
  // "0.9.1" collects "091", becomes "0910" and ends as "910"; an empty version gives "0". The
  // result is written into the JSON as a bare number, where leading zeros are not allowed.
  std::string digits;
  for (char c : version) {
    if (c == '.') continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    digits += c;
  }
  digits += '0';
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

std::string QuillmereHelper::Sign(const std::string& text, const std::string& key) {
  return Lowered(CryptUtils::Md5(text + key));
}

std::string QuillmereHelper::FloatText(float value) {
  if (!std::isfinite(value)) return "0";
  char text[64];
  // Fixed format avoids exponents, so 1e10 gives "10000000000". The longest float text in this
  // form is about 50 characters, a tiny negative fraction, so the buffer suffices.
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

std::string QuillmereHelper::BuildEventJson(const std::string& appId, const std::string& uid,
                                            const std::string& version, int level, std::int64_t unixSeconds,
                                            const std::string& name, const std::vector<std::string>& params) {
  std::string event = "{\"action\":" + Quoted(name) + ",\"level\":" + std::to_string(level) + ",\"time\":\"" +
                      std::to_string(unixSeconds) + "\"";
  // Parameters are named by position from v1 on, so {"3"} adds "v1":"3"; a caller must keep the
  // order and fill gaps with empty strings.
  for (std::size_t i = 0; i < params.size(); ++i)
    event += ",\"v" + std::to_string(i + 1) + "\":" + Quoted(params[i]);
  event += "}";
  std::string json = "{\"app\":" + Quoted(appId) + ",\"client\":\"Android\",\"uid\":" + Quoted(uid) +
                     ",\"ver\":" + Quoted(version) + ",\"confVersion\":" + ConfVersion(version) +
                     ",\"fbid\":null,\"events\":[" + event + "]}";
  // The stored queue separates its texts with "+++".
  return QueueSafeJson(std::move(json));
}

std::string QuillmereHelper::FormatRuns(const std::vector<int>& numbers) {
  std::string out;
  if (numbers.empty()) return out;
  auto hex = [](int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(n));
    return std::string(text);
  };
  // The number after the dash is the length of the run, not its last value, and both are
  // hexadecimal: 10, 11, 12, 20 give "A-3|14". A repeated or descending number starts a new run,
  // so 5, 5 gives "5|5".
  int first = numbers.front();
  int length = 1;
  out = hex(first);
  auto close = [&] {
    if (length > 1) out += "-" + hex(length);
  };
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i] == first + length) {
      ++length;
      continue;
    }
    close();
    first = numbers[i];
    length = 1;
    out += "|" + hex(first);
  }
  // The loop closes a run only when the next one begins, so the last run is closed here.
  close();
  return out;
}

// ---------------------------------------------------------------- statics

void QuillmereHelper::Init(const std::string& appId, const std::string& appKey) {
  HookReset();
  AppID = appId;
  // An empty argument reads the settings now, so SetSettings must have run before such a call.
  AppKey = appKey.empty() ? Settings().appKey : appKey;
  if (!AppKey.empty()) LogPrivacy::Protect(AppKey, LogPrivacy::Kind::Key);
  // On a repeated call only the id and key change. They are set above because Awake may send the
  // install event, which uses both.
  if (!Instance) {
    engine::GameObject* go = engine::GameObject::Create(kObjectName);
    engine::DontDestroyOnLoad(go);
    Instance = go->AddComponent<QuillmereHelper>();
  }
  Info("QM Init appId : " + appId);
  QuillmereHelper* client = Instance.get();
  engine::Ref<QuillmereHelper> ref = Instance;
  // The callbacks test their reference before use, since the queue may call them after the client
  // has been destroyed.
  QMBrokenNetworkLog::Init(
      client->transform(),
      [ref](const std::string& json) {
        if (ref) ref->ResendTrackQMEvent(json);
      },
      [ref](const std::string& data, const HeaderPairs& headers, int attempt) {
        if (ref) ref->ResendTrackQMEvent(data, headers, attempt);
      });
#ifndef NDEBUG
  client->TrackQMEvent(QM_EVENT_DAMN_IT, {});
#endif
}

void QuillmereHelper::TriggerAppStartEvent() {
  HookReset();
  Log::Info("---------->>>>>TriggerAppStartEvent");
  // Makes the next "login" report style 1; the resume handler clears it after sending, so this has
  // to be called before that resume.
  sIsStartLogin = true;
}

void QuillmereHelper::Track(const std::string& name, const std::vector<std::string>& params) {
  if (!Instance) {
    Log::Warning("未正确初始化[QuillmereHelper],请在游戏启动调用QuillmereHelper.Init!此次操作将不做统计!");
    return;
  }
  if (params.size() > kMaxParams) {
    Log::Warning("Quillmere 统计参数不能超过8个!此次操作将不做统计!");
    return;
  }
  Instance->TrackQMEvent(name, params);
}

void QuillmereHelper::TrackADS(const std::string& actionID, const std::string& originID, ADS_FAILED failed) {
  static const char* const kNames[] = {"", "NetworkNotReachable", "NotReady", "UserCancel", "Timeout", "Cooldown"};
  const int index = static_cast<int>(failed);
  // None and any value outside the enum both give an empty text, which keeps the array access in
  // range.
  const std::string failure = index >= 0 && index < 6 ? kNames[index] : "";
  std::string network = "NotReachable";
  if (ZNNativeCalls::IsWifiNetworkAvailable()) network = "ReachableViaLocalAreaNetwork";
  else if (ZNNativeCalls::IsNetworkAvailable()) network = "ReachableViaCarrierDataNetwork";
  Track(QM_EVENT_ADS, {actionID, originID, failure, network});
}

int QuillmereHelper::Level() { return Prefs::GetInt("QM_LEVEL", 0); }
void QuillmereHelper::SetLevel(int level) {
  Prefs::SetInt("QM_LEVEL", level);
  Prefs::Save();
}

// ---------------------------------------------------------------- the client

void QuillmereHelper::Awake() {
  HookReset();
  sessionStartTime = WallClock::Now();
  lastTickDate_ = WallClock::Local(sessionStartTime).date;
  if (Prefs::GetInt("_QM_INSTALL", 0) == 0) {
    KestoCSUtils::SetInstallABConfVersion();
    // The flag is stored before the event is sent, so an app that ends in between does not report
    // a second install.
    Prefs::SetInt("_QM_INSTALL", 1);
    Prefs::Save();
    Log::Info("QM TrackInstallEvent");
    TrackQMEvent(QM_EVENT_INSTALL,
                 {ZNNativeCalls::GetVantorBIStyleDeviceType(), ZNNativeCalls::GetDeviceOSFullname(), "0",
                  WallClock::ZoneName()});
    TrackDeviceInfo();
  }
  InvokeRepeating([this] { Tick(); }, 1.f, 1.f);
}

// If a resume arrived before Start, resumedOnce_ is already set and no second "login" is sent.
void QuillmereHelper::Start() {
  // The engine's resume report right after start-up: the first "login".
  if (!resumedOnce_) OnApplicationPause(false);
}

void QuillmereHelper::OnDestroy() {
  // Another client's reference is left alone when this object is not the current instance.
  if (Instance.get() == this) Instance.reset();
}

HeaderPairs QuillmereHelper::HeadersFor(const std::string& json) const {
  // The sign must cover exactly the bytes that are posted, so any change to the text has to happen
  // before this call.
  return {{"Content-Type", "application/json"}, {"sign", Sign(json, AppKey)}};
}

void QuillmereHelper::TrackQMEvent(const std::string& name, const std::vector<std::string>& params) {
  const std::string uid = ZNNativeCalls::GetDeviceUID();
  // The id is registered before the JSON that contains it is logged.
  LogPrivacy::Protect(uid, LogPrivacy::Kind::Identifier);
  const std::int64_t now = static_cast<std::int64_t>(std::llround(WallClock::Now().utcSeconds));
  const std::string json =
      BuildEventJson(AppID, uid, ZNNativeCalls::GetThisAppVerName(), Level(), now, name, params);
  // The text is already complete here, so an event sent later from the queue still carries the
  // time and level of the moment it happened. It is stored without headers.
  if (!Reachable()) {
    QMBrokenNetworkLog::AddNewLog(json);
    return;
  }
  Info("<color=#00FF00>TRACK-QM-EVENT:</color> <color=#F020F0>" + name + "</color>\n" + json);
  StartRoutine(Post(QM_URL(), json, HeadersFor(json), 1));
}

void QuillmereHelper::ResendTrackQMEvent(const std::string& json) {
  Info("<color=#00FF00>RESEND-TRACK-QM-EVENT:</color>\n" + json);
  // The text is signed again with the current key and counts as a first attempt.
  StartRoutine(Post(QM_URL(), json, HeadersFor(json), 1));
}

void QuillmereHelper::ResendTrackQMEvent(const std::string& data, const HeaderPairs& headers, int attempt) {
  Log::Info("<color=#00FF00>RESENDFAILED-TRACK-QM-EVENT:</color>");
  // The original headers are reused because the body is unchanged, and the attempt number carries
  // on towards kMaxAttempts.
  StartRoutine(Post(QM_URL(), data, headers, attempt));
}

// The parameters are taken by value because the coroutine outlives the caller's strings once it
// suspends.
engine::Routine QuillmereHelper::Post(std::string url, std::string body, HeaderPairs headers, int attempt) {
  Info("QM request URL : " + url);
  std::string contentType;
  for (const auto& [name, value] : headers)
    if (Lowered(name) == "content-type") contentType = value;
  auto request = engine::WebRequest::Post(url, body, contentType);
  // The content type was already given to the request above, so it is skipped here rather than set
  // twice.
  for (const auto& [name, value] : headers)
    if (Lowered(name) != "content-type") request->SetRequestHeader(name, value);
  request->set_timeout(kTimeoutSeconds);
  ++postsMade;
  // PostStarted comes before Send, so a save during the wait still includes this body. PostEnded
  // must get the same text, as entries are matched by value.
  QMBrokenNetworkLog::PostStarted(body);
  request->Send();
  co_await engine::WaitForAsync(request);
  QMBrokenNetworkLog::PostEnded(body);
  if (request->isNetworkError() || request->isHttpError()) {
    // "400 Bad Request" and the like: the status without its protocol.
    std::string error = request->error();
    if (request->isHttpError()) {
      const std::string& line = request->error();
      const std::size_t space = line.find(' ');
      // "HTTP/1.1 400 Bad Request" is cut after its first space to "400 Bad Request", the form
      // AddNewLog compares with; other texts pass unchanged.
      if (line.rfind("HTTP/", 0) == 0 && space != std::string::npos) error = line.substr(space + 1);
    }
    Info("QM error is :" + error);
    // A network error is passed with status 0, so it is retried like a 5xx answer, while a 4xx
    // answer is dropped.
    QMBrokenNetworkLog::AddNewLog(error, request->isHttpError() ? request->responseCode() : 0, body, headers, attempt);
    co_return;
  }
  Log::Info("QM request successed");
}

engine::Routine QuillmereHelper::Get(std::string url, HeaderPairs headers) {
  Info("QM request URL : " + url);
  auto request = engine::WebRequest::Get(url);
  for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
  request->set_timeout(kTimeoutSeconds);
  ++postsMade;
  request->Send();
  co_await engine::WaitForAsync(request);
  // Unlike Post, a failure here is only logged: the request is neither queued nor retried.
  if (request->isNetworkError() || request->isHttpError()) Info("QM Get Method Error is " + request->error());
  else Log::Info("QM Get Method succeeds.");
}

void QuillmereHelper::TrackDeviceInfo() {
  utsname system{};
  std::string model = "unknown", cpu = "unknown";
  if (::uname(&system) == 0) {
    model = std::string(system.sysname) + " " + system.machine;
    cpu = system.machine;
  }
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // Widening before the multiplication avoids overflow where long has 32 bits: 1048576 pages of
  // 4096 bytes give 4096 MB. A failed sysconf returns -1 and ends as 0.
  const long long memoryMb = pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize / (1024 * 1024) : 0;
  const std::vector<int> formats = {static_cast<int>(engine::TextureFormat::Alpha8), static_cast<int>(engine::TextureFormat::RGB24),
                                    static_cast<int>(engine::TextureFormat::RGBA32), static_cast<int>(engine::TextureFormat::ARGB32)};
  // These eight values reach kMaxParams, which only Track checks, so the last one packs three
  // items separated by "|".
  TrackQMEvent(QM_EVENT_DEVICEINFO,
               {model, ZNNativeCalls::GetDeviceOSFullname(), std::to_string(memoryMb), "Tamsel CPU renderer", "0",
                "Software", FormatRuns(formats),
                std::to_string(engine::kMaxTextureSize) + "|0|" + cpu});
}

void QuillmereHelper::TrackDomesticActiveUser() {
  using engine::WebRequest;
  std::string os = ZNNativeCalls::GetDeviceOSFullname();
  // "Android 13" becomes "13"; a name without that prefix is sent whole.
  if (os.rfind("Android ", 0) == 0) os = os.substr(8);
  const std::string path = "/installs.do/quillmere/" + WebRequest::EscapeURL(AppID) +
                           "?id=" + WebRequest::EscapeURL(ZNNativeCalls::GetDeviceUID()) +
                           "&network=" + WebRequest::EscapeURL(ZNNativeCalls::GetChannelName()) + "&country=CN" +
                           "&deviceName=" + WebRequest::EscapeURL(ZNNativeCalls::GetVantorBIStyleDeviceType()) +
                           "&osName=android" + "&osVersion=" + WebRequest::EscapeURL(os);
  // The address contains the id in its escaped form, which can differ from the raw id, so that
  // form is registered as well.
  LogPrivacy::Protect(WebRequest::EscapeURL(ZNNativeCalls::GetDeviceUID()), LogPrivacy::Kind::Identifier);
  Info("Domestic Install Request URL : " + Settings().domesticHost + path);
  // The sign covers the path with its query but not the host, so the same request can go to
  // another host with the same sign.
  StartRoutine(Get(Settings().domesticHost + path, {{"sign", Sign(path, AppKey)}}));
}

std::string QuillmereHelper::GetIpAddress() {
  std::string ip = IPManager::GetIP(IPManager::ADDRESSFAM::IPv4).value_or("");
  LogPrivacy::Protect(ip, LogPrivacy::Kind::Identifier);
  return ip;
}

int QuillmereHelper::GetNetworkStyle() {
  // Wi-Fi gives 1, any other network 2 and no network 3.
  if (ZNNativeCalls::IsWifiNetworkAvailable()) return 1;
  return ZNNativeCalls::IsNetworkAvailable() ? 2 : 3;
}

void QuillmereHelper::SendBackground() {
  // Reads sessionStartTime and both durations, so it has to run before they are reset for a new
  // session.
  const double seconds = WallClock::Now().utcSeconds - sessionStartTime.utcSeconds;
  TrackQMEvent(QM_EVENT_BACKGROUND, {WallClock::NumberText(seconds), FloatText(durationPic), FloatText(durationGlimmering)});
}

void QuillmereHelper::SendLogin() {
  // The four empty values hold places v1 to v4, which puts the address at v5, the login style at
  // v6 and the network at v7.
  TrackQMEvent(QM_EVENT_LOGIN, {"", "", "", "", GetIpAddress(), std::to_string(GetLoginStyle()),
                                std::to_string(GetNetworkStyle())});
}

void QuillmereHelper::OnApplicationPause(bool paused) {
  if (paused) {
    SendBackground();
    TrackSessionRecord2();
    return;
  }
  resumedOnce_ = true;
  Log::Info("QM ---------- resume ----------");
  // The login goes out before sIsStartLogin is cleared, because GetLoginStyle reads that flag.
  SendLogin();
  sIsStartLogin = false;
  sessionStartTime = WallClock::Now();
  lastTickDate_ = WallClock::Local(sessionStartTime).date;
  // Compares the new sessionStartTime with the stored end, so it must follow the assignment above.
  UpdateSessionIndex();
  durationPic = durationGlimmering = 0.f;
}

void QuillmereHelper::UpdateSessionIndex() {
  std::int64_t over = 0;
  const std::string stored = Prefs::GetString(SESSION_OVER_KEY, "0");
  // A stored text that is not a number leaves over at 0, which counts as a long gap.
  std::from_chars(stored.data(), stored.data() + stored.size(), over);
  const std::int64_t start = WallClock::UnixSeconds(sessionStartTime);
  // With a stored end of 1000, a start at 1060 continues the session and 1061 opens a new one; so
  // does 990, when the clock was set back.
  if (start < over || start - over > SESSION_INTERUPTION_THRESHOLD) {
    Prefs::SetInt(SESSION_INDEX_KEY, Prefs::GetInt(SESSION_INDEX_KEY, 0) + 1);
    Prefs::Save();
  }
}

void QuillmereHelper::TrackSessionRecord2() {
  const WallTime now = WallClock::Now();
  // Leaves the end time for UpdateSessionIndex to compare on the next resume, even when the
  // session is too short to be reported.
  Prefs::SetString(SESSION_OVER_KEY, std::to_string(WallClock::UnixSeconds(now)));
  // Rounding down means 0.9 s gives 0 and sends no record; a clock set back gives a negative value
  // and sends none either.
  const auto d = static_cast<std::int64_t>(std::floor(now.utcSeconds - sessionStartTime.utcSeconds));
  if (d > 0)
    TrackQMEvent(QM_EVENT_SESSION, {std::to_string(d), std::to_string(Prefs::GetInt(SESSION_INDEX_KEY, 0))});
}

void QuillmereHelper::Tick() {
  const WallTime now = WallClock::Now();
  const LocalDate today = WallClock::Local(now).date;
  // Any difference counts as a change, including a date that moved backwards.
  if (!CheckDateChange(today, lastTickDate_)) return;
  lastTickDate_ = today;
  // The day is over: close its session (even a short one), then open the next.
  SendBackground();
  const auto d = static_cast<std::int64_t>(std::floor(now.utcSeconds - sessionStartTime.utcSeconds));
  // Unlike a pause, this also reports a session of 0 s, and a negative span is raised to 0. The
  // record uses the old index, so the increment comes after it.
  TrackQMEvent(QM_EVENT_SESSION, {std::to_string(std::max<std::int64_t>(d, 0)),
                                  std::to_string(Prefs::GetInt(SESSION_INDEX_KEY, 0))});
  SendLogin();
  // The start moves only after the closing events above, which measure from the old value.
  sessionStartTime = now;
  Prefs::SetInt(SESSION_INDEX_KEY, Prefs::GetInt(SESSION_INDEX_KEY, 0) + 1);
  Prefs::Save();
  durationPic = durationGlimmering = 0.f;
}

}  // namespace TAMSEL
