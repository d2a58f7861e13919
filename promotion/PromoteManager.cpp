/*
 * Runs the cross-promotion worker on one component. DoInit starts WorkLoop, which restores the
 * picture index and then, pass after pass, asks the server for entry icons and interstitials and
 * posts queued reports. Display code polls: GetTexture and isInterstitialReady answer from what is
 * on disk, and a miss starts a download that a later call can use. The report queue is static, so
 * it is written to Prefs on pause and on destroy and is emptied by hand, while icons,
 * interstitials and running downloads belong to the instance.
 */
#include "promotion/PromoteManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/CommonRequests.h"
#include "core/G.h"
#include "core/I18N.h"
#include "core/RuntimeDebug.h"
#include "engine/assets/Resources.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/net/HttpClient.h"
#include "engine/render/Texture2D.h"
#include "promotion/LogPrivacy.h"
#include "promotion/PromoteCache.h"
#include "promotion/StoredQueue.h"
#include "promotion/WallClock.h"
#include "shell/ZNNativeCalls.h"

namespace MoreGame {

namespace fs = std::filesystem;
using engine::Prefs;

namespace {

// The static local runs its lambda on the first call alone, so the reset hook is added once
// however often this is called. ReportAd and LoadReports call it too, because they fill the static
// queue and may run before DoInit. The hook has to clear the statics itself: no destructor does it
// between worlds.
void HookReset() {
  static bool hooked = [] {
    engine::World::hooks().reset.Add([] {
      PromoteManager::mReportLog.clear();
      PromoteManager::mNeedToSave = false;
      PromoteManager::reportOnItsWay.reset();
      PromoteManager::mMoreGameData.reset();
      PromoteManager::requestsMade.clear();
      PromoteLog::enabled = false;
    });
    return true;
  }();
  (void)hooked;
}

bool Reachable() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

// A value that is missing, is not a string or sits in something that is not an object reads as "",
// so a malformed reply cannot throw here.
std::string Text(const engine::Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The built-in five-tap sequence of the promotion log switch.
const std::vector<RuntimeDebug::CommandPosEnum>& LogSwitchSequence() {
  using P = RuntimeDebug::CommandPosEnum;
  static const std::vector<P> sequence = {P::RightBottom, P::LeftTop, P::RightBottom, P::LeftTop, P::RightTop};
  return sequence;
}

}  // namespace

// ---------------------------------------------------------------- set-up

void PromoteManager::DoInit() {
  HookReset();
  // A second call must not start a second WorkLoop, which would double the requests and have two
  // passes taking reports from one queue. OnDestroy lifts the guard.
  if (isInited) return;
  isInited = true;
  StartRoutine(WorkLoop());
  RuntimeDebug::CreateRuntimeCommand("PromoteLogSwitcher", LogSwitchSequence(),
                                     [](bool on) { PromoteLog::enabled = on; });
}

void PromoteManager::Start() { LoadReports(); }

// A paused app may be ended by the system without OnDestroy, so the queue is written now.
void PromoteManager::OnApplicationPause(bool paused) {
  if (paused) StoreReports();
}

// Both stores come before the clear: StoreReports writes the queue as it stands, so clearing first
// would overwrite the stored reports with an empty text.
void PromoteManager::OnDestroy() {
  StoreTextureCache();
  StoreReports();
  mReportLog.clear();
  isInited = false;
  MonoSingleton<PromoteManager>::OnDestroy();
}

// ---------------------------------------------------------------- facts

bool PromoteManager::isChinese() const { return I18N::isChinese(); }
std::string PromoteManager::channel() const { return ZNNativeCalls::GetChannelName(); }
std::string PromoteManager::appId() const { return ZNNativeCalls::GetAppBundleID(); }
std::string PromoteManager::udid() const {
  std::string id = ZNNativeCalls::GetDeviceUID();
  // The id is registered for masking before any caller gets hold of it, so a log text that passes
  // through Mask shortens it from the first use on.
  TAMSEL::LogPrivacy::Protect(id, TAMSEL::LogPrivacy::Kind::Identifier);
  return id;
}
std::string PromoteManager::version() const { return ZNNativeCalls::GetThisAppVerName(); }

double PromoteManager::launchTime() const {
  TAMSEL::WallTime now = TAMSEL::WallClock::Now();
  // The start is worked back from the present: at utcSeconds 1000 with 40 seconds of running time,
  // 960 is converted. The result follows the wall clock, so a clock change during the run shifts
  // it.
  now.utcSeconds -= engine::Time::realtimeSinceStartup();
  return TAMSEL::WallClock::LocalMilliseconds(now);
}

int PromoteManager::sessionId() {
  // The number goes up once per instance, on the first call, and later calls return the kept
  // value. With nothing stored the session is 1; with 7 stored it is 8, and 8 is written back.
  if (sessionId_ > 0) return sessionId_;
  const int stored = Prefs::GetInt(kSessionKey, -1);
  sessionId_ = stored == -1 ? 1 : stored + 1;
  Prefs::SetInt(kSessionKey, sessionId_);
  return sessionId_;
}

std::shared_ptr<engine::Texture2D> PromoteManager::defaultIcon() {
  if (!defaultIcon_) defaultIcon_ = engine::Resources::Load<engine::Texture2D>(kDefaultIconPath);
  return defaultIcon_;
}

std::string PromoteManager::LastSegment(const std::string& address) {
  const std::size_t slash = address.rfind('/');
  return slash == std::string::npos ? address : address.substr(slash + 1);
}

// ---------------------------------------------------------------- the work loop

engine::Routine PromoteManager::WorkLoop() {
  // Loading clears the index before it reads the stored one, so it belongs ahead of the loop.
  // Repeated later, it would forget pictures fetched since the index was last written.
  LoadTextureCache();
  while (true) {
    // The flag is set by an answer with act 1 or 0, so a failed request or another act is simply
    // tried again on the next pass.
    if (!isMoreGameEntryDataFetchFinished) co_await RequestEntryIcons();
    // One request adds at most one record, so an empty queue needs two passes to fill. The record
    // held in current_ has already left the queue and does not count.
    if (mInterstitialData.size() < 2) co_await RequestInterstitial();
    co_await ::G::TenSeconds;
    co_await SendReports();
  }
}

engine::Routine PromoteManager::RequestEntryIcons() {
  MoreGameEntryDataRequestModel body{channel(), appId(), isChinese() ? "CN" : "EN"};
  const std::string url = ::G::AD_ICON_ENTRY_URL();
  ++requestsMade[url];
  // The reply can arrive after the component has gone, so the callback holds a Ref and tests it
  // instead of using a bare this.
  engine::Ref<PromoteManager> self(this);
  // Built outside the co_await: g++ 12 frees a lambda's captures twice inside one.
  engine::Routine request = Requests::RequestInfo<MoreGameEntryDataResponseModel>(
      url, engine::WriteRecord(body).dump(),
      [self](std::shared_ptr<engine::WebRequest>, MoreGameEntryDataResponseModel reply) {
        if (!self) return;
        PromoteManager* m = self.get();
        if (reply.act == 1) {
          m->isMoreGameEntryDataFetchFinished = true;
          // The list is filled and its links are filtered before the listener is called, so a
          // listener that asks IsEntryDataReady or GetRandomIcon already sees the new icons.
          m->mMoreGameEntryDataList = std::move(reply.data.appInfo);
          for (auto& icon : m->mMoreGameEntryDataList) icon.appLaunchUrl = C::OpenableLink(icon.appLaunchUrl, "icon link");
          m->StartRoutine(m->PreloadIcons(m->mMoreGameEntryDataList));
          if (m->OnMoreGameEntryDataFinished) m->OnMoreGameEntryDataFinished(true);
        } else if (reply.act == 0) {
          // Being switched off counts as an answer and stops further icon requests. The list stays
          // empty, so isMoreGameEnabled remains false and GetRandomIcon uses the built-in icons.
          m->isMoreGameEntryDataFetchFinished = true;
          Log("Server disable moregame");
          if (m->OnMoreGameEntryDataFinished) m->OnMoreGameEntryDataFinished(false);
        }
      },
      "");
  co_await std::move(request);
}

InterstitialDataModel PromoteManager::ReadInterstitial(const engine::Json& data) {
  InterstitialDataModel m;
  m.appLink = C::OpenableLink(Text(data, "appLink"), "interstitial link");
  m.appName = Text(data, "appName");
  m.appId = Text(data, "appId");
  m.materialType = Text(data, "materialType");
  m.icon = Text(data, "icon");
  m.linkType = Text(data, "linkType");
  m.appLaunchUrl = C::OpenableLink(Text(data, "appLaunchUrl"), "interstitial link");
  if (data.is_object()) {
    // The type is checked before get, which would throw on a mismatch such as a text in place of a
    // number. A field that fails the check keeps the default of InterstitialDataModel.
    if (auto it = data.find("videoJumpDelay"); it != data.end() && it->is_number()) m.videoJumpDelay = it->get<float>();
    if (auto it = data.find("isVideoSkip"); it != data.end() && it->is_boolean()) m.isVideoSkip = it->get<bool>();
  }
  // Without a materials object this is a null value, from which Text reads empty strings.
  const engine::Json materials = data.is_object() && data.contains("materials") ? data["materials"] : engine::Json();
  // Only the part that matches materialType is filled. GetInterstitialDisplayModel copies both
  // parts without looking at the type and relies on the other one being empty.
  if (m.materialType == "pic") m.materialsPic.pic = Text(materials, "pic");
  if (m.materialType == "vid")
    m.materialsVid = {Text(materials, "vid"), Text(materials, "name"), Text(materials, "pic"), Text(materials, "desc")};
  return m;
}

engine::Routine PromoteManager::RequestInterstitial() {
  InterstitialRequestModel body;
  body.appId = appId();
  body.channel = channel();
  body.deviceType = "IOS";
  // The comparison is strict, so a square screen counts as "PORT".
  body.landOrPort = engine::Screen::height() < engine::Screen::width() ? "LAND" : "PORT";
  body.language = isChinese() ? "CN" : "EN";
  body.udid = udid();
  body.launchTime = TAMSEL::WallClock::NumberText(launchTime());
  const std::string json = engine::WriteRecord(body).dump();
  const std::string url = ::G::AD_URL_INTERSITIAL();
  ++requestsMade[url];
  engine::Ref<PromoteManager> self(this);
  engine::Routine request = Requests::RequestInfo(
      url, json,
      [self, url, json](std::shared_ptr<engine::WebRequest>, engine::Json reply) {
        if (!self) return;
        // find gives end for a reply that is not an object as well, so a null or array reply takes
        // this exit before anything indexes it.
        auto act = reply.find("act");
        if (act == reply.end() || !act->is_number_integer()) {
          LogError(url + "\n-> the reply has no whole-number \"act\"");
          return;
        }
        // Zero is the one refusal; any other whole number is read as a success.
        if (act->get<long long>() == 0) {
          LogError(url + "\n" + json + "\n-> Get Interstitial Failed " + Text(reply, "msg"));
          return;
        }
        auto model = std::make_shared<InterstitialDataModel>(ReadInterstitial(reply.contains("data") ? reply["data"] : engine::Json()));
        // The download starts as soon as the record arrives, so the video has a chance to be on
        // disk by the time the record is shown. This must precede the push, which moves the
        // pointer away.
        if (model->materialType == "vid") self->CacheVideo(*model);
        self->mInterstitialData.push_back(std::move(model));
      },
      "");
  co_await std::move(request);
}

// The icons are taken by value because the coroutine sleeps between them, and the member list
// could change meanwhile. The textures returned by GetTexture are ignored: with isForFetching set
// it skips the cached file and asks for a download, whose result reaches the index through
// OnTextureFetched. The pause spreads the load to two pictures every five seconds.
engine::Routine PromoteManager::PreloadIcons(std::vector<MoreGameEntryData> icons) {
  for (const MoreGameEntryData& icon : icons) {
    GetTexture(icon.highIconUrl, true);
    GetTexture(icon.lowIconUrl, true);
    co_await ::G::FiveSeconds;
  }
}

engine::Routine PromoteManager::SendReports() {
  if (mReportLog.empty()) co_return;
  if (!Reachable()) {
    // While offline the queue is written only if ReportAd has added something since the last
    // store, so idle passes do not rewrite the same text.
    if (mNeedToSave) StoreReports();
    co_return;
  }
  // With 12 reports waiting, a pass takes at most 5 and leaves 7. The count is fixed before the
  // first wait, and the queue can be cleared during a post, so the loop checks for an empty queue
  // again each time round.
  const std::size_t n = std::min<std::size_t>(mReportLog.size(), SendNumPer);
  const std::string key = appKey();
  for (std::size_t i = 0; i < n && !mReportLog.empty(); ++i) {
    std::string report = std::move(mReportLog.front());
    mReportLog.pop_front();
    // An empty entry is discarded without a post but still uses up one of the pass's turns.
    if (report.empty()) continue;
    auto result = std::make_shared<PostResult>();
    ++requestsMade[C::REPORT_URL_AD()];
    // The report has already left the queue, so this copy is what keeps it in the stored text if
    // StoreReports runs during the wait.
    reportOnItsWay = report;
    engine::Routine post = Report::Resend(key, report, [result](const PostResult& r) { *result = r; });
    co_await std::move(post);
    // Reset before the report may go back into the queue; with both in place StoreReports would
    // write it twice.
    reportOnItsWay.reset();
    if (IsTransient(result->outcome)) {
      // The server or the network failed, not the report: it waits for the next pass.
      mReportLog.push_front(std::move(report));
      LogWarning("report kept for the next pass: " + std::string(PostOutcomeName(result->outcome)));
      break;
    }
    if (result->outcome == PostOutcome::Refused) LogWarning("report dropped: the server refused it");
  }
  // Reached after a full pass and after a break alike, so the stored text drops the finished
  // reports and they are not posted again in the next run.
  StoreReports();
}

// ---------------------------------------------------------------- reports

void PromoteManager::ReportAd(const std::string& promoteAppId, const std::string& actionType,
                              const std::string& pictureId, const std::string& adSource,
                              const std::string& adShowType, const std::string& adLocation,
                              const std::string& entranceSource, const std::string& videoName,
                              const std::string& videoId, const std::string& pictureName) {
  // The cap is applied before the new report is added: at 2000 entries the oldest one goes and the
  // new one brings the count back to 2000.
  HookReset();
  while (mReportLog.size() >= static_cast<std::size_t>(SaveMaxNum)) mReportLog.pop_front();
  ReportRequestModel r;
  r.udid = udid();
  r.appId = appId();
  r.promoteAppId = promoteAppId;
  r.deviceType = "IOS";
  r.channel = channel();
  r.version = version();
  r.actionType = actionType;
  r.adSource = adSource;
  r.adShowType = adShowType;
  r.entranceSource = entranceSource;
  r.pictureId = pictureId;
  r.videoName = videoName;
  r.videoId = videoId;
  r.pictureName = pictureName;
  r.adLocation = adLocation;
  // The stamp goes into the record, so it has to come before ToJson. The queue holds finished
  // text, and a report posted much later still carries the values of this moment.
  Report::Stamp(r);
  mReportLog.push_back(Report::ToJson(r));
  // Nothing is written to Prefs here; the flag leaves that to an offline pass of SendReports, and
  // the other stores write regardless of it.
  mNeedToSave = true;
}

void PromoteManager::LoadReports() {
  HookReset();
  // Stored reports are added behind any that were queued before Start. The same cap holds and
  // drops from the front: 2100 stored reports read into an empty queue leave the last 2000.
  for (std::string& report : TAMSEL::SplitStoredQueue(Prefs::GetString(MORE_GAME_REPORT_EVENT, ""))) {
    while (mReportLog.size() >= static_cast<std::size_t>(SaveMaxNum)) mReportLog.pop_front();
    mReportLog.push_back(std::move(report));
  }
}

void PromoteManager::StoreReports() {
  mNeedToSave = false;
  // The report being posted comes first, as it did in the queue. With A on its way and B and C
  // waiting, the text is "A+++" followed by B and C joined, so a restart would post A again first.
  Prefs::SetString(MORE_GAME_REPORT_EVENT,
                   (reportOnItsWay ? *reportOnItsWay + "+++" : std::string()) + TAMSEL::JoinStoredQueue(mReportLog));
  Prefs::Save();
}

// ---------------------------------------------------------------- the picture cache

void PromoteManager::LoadTextureCache() {
  mCachedTextures.clear();
  const std::string stored = Prefs::GetString(CACHE_KEY, "");
  std::size_t from = 0;
  while (from < stored.size()) {
    std::size_t end = stored.find('\n', from);
    // The last line may lack its line break and then runs to the end of the text. Moving from past
    // the end stops the loop.
    if (end == std::string::npos) end = stored.size();
    const std::string line = stored.substr(from, end - from);
    from = end + 1;
    const std::size_t bar = line.find('|');
    // A line needs exactly one bar. With none there is no path, and with two it is unclear where
    // the address ends, so both are skipped.
    if (bar == std::string::npos || line.find('|', bar + 1) != std::string::npos) continue;
    const std::string address = line.substr(0, bar), path = line.substr(bar + 1);
    std::error_code ec;
    // Only files of the cache folder count: the stored index is not trusted with other paths.
    const fs::path file(path);
    if (address.empty() || file.parent_path() != PromoteCache::PictureFolder() || !fs::is_regular_file(file, ec)) continue;
    mCachedTextures[address] = path;
  }
  // Written back at once, so entries that were just rejected do not return on the next run.
  StoreTextureCache();
}

void PromoteManager::StoreTextureCache() {
  std::string stored;
  for (const auto& [address, path] : mCachedTextures) stored += address + "|" + path + "\n";
  Prefs::SetString(CACHE_KEY, stored);
  Prefs::Save();
}

// Never waits for the network. A picture that is not on disk yields null and starts a download,
// and the caller has to ask again later to get it. With isForFetching the cached file is not
// consulted, so the result is null every time and the call serves only to fetch.
std::shared_ptr<engine::Texture2D> PromoteManager::GetTexture(const std::string& address, bool isForFetching) {
  if (address.empty()) return nullptr;
  if (!isForFetching) {
    auto it = mCachedTextures.find(address);
    if (it != mCachedTextures.end() && ::G::IsCacheValid(it->second)) {
      auto bytes = engine::ReadFileBytes(it->second);
      auto texture = std::make_shared<engine::Texture2D>(2, 2);
      if (!bytes || !texture->LoadImage(std::span<const std::uint8_t>(*bytes))) {
        LogError("cannot read the cached picture " + it->second);
        return nullptr;
      }
      texture->set_name(std::to_string(texture->GetInstanceID()));
      return texture;
    }
  }
  // An address is fetched once at a time; further calls during the download just return null.
  if (std::find(mDownloading.begin(), mDownloading.end(), address) != mDownloading.end()) return nullptr;
  engine::Ref<PromoteManager> self(this);
  // Noted before the routine starts: OnTextureFetched removes the entry, and if it ran first, an
  // entry added afterwards would block the address for good.
  mDownloading.push_back(address);
  ++requestsMade["picture"];
  StartRoutine(TAMSEL::CommonRequests::RequestImage(address, [self](std::shared_ptr<engine::Texture2D> texture, std::string url) {
    if (self) self->OnTextureFetched(texture, url, true);
  }));
  return nullptr;
}

void PromoteManager::OnTextureFetched(const std::shared_ptr<engine::Texture2D>& texture, const std::string& address,
                                      bool isDisposeTex) {
  // The address is released even when the fetch failed. A null texture makes SaveImage return an
  // empty path, so nothing is indexed and a later GetTexture tries again.
  mDownloading.erase(std::remove(mDownloading.begin(), mDownloading.end(), address), mDownloading.end());
  const std::string path = SaveImage(texture, PromoteCache::PictureFileName(address), isDisposeTex);
  if (!path.empty()) mCachedTextures[address] = path;
}

std::string PromoteManager::SaveImage(const std::shared_ptr<engine::Texture2D>& texture, const std::string& name,
                                      bool disposeTex) {
  if (!texture) return "";
  // The name must stay inside the cache folder.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
      name == "..") {
    LogError("refused the picture name \"" + name + "\"");
    return "";
  }
  // LoadTextureCache accepts only files whose parent is exactly this folder, so a picture saved in
  // a subfolder or elsewhere would be lost from the index on the next run.
  const fs::path path = PromoteCache::PictureFolder() / name;
  std::string error;
  // The atomic write keeps a half-written picture from appearing under the final name if the app
  // ends in the middle.
  if (!engine::WriteFileAtomic(path, std::span<const std::uint8_t>(texture->EncodeToPNG()), &error)) {
    LogError("cannot save the picture " + path.string() + ": " + error);
    return "";
  }
  (void)disposeTex;  // the caller's reference is the last one: it goes with the caller
  return path.string();
}

engine::Routine PromoteManager::RequestImage(std::string address,
                                             std::function<void(std::shared_ptr<engine::Texture2D>)> callback) {
  auto it = mCachedTextures.find(address);
  if (it == mCachedTextures.end() || ::G::IsCacheValid(it->second)) co_return;
  engine::Routine request =
      TAMSEL::CommonRequests::RequestImage(address, [callback](std::shared_ptr<engine::Texture2D> t, std::string) {
        if (callback) callback(std::move(t));
      });
  co_await std::move(request);
}

// ---------------------------------------------------------------- icons and the page

std::shared_ptr<DisplayModel> PromoteManager::GetRandomIcon(bool isSelfFetchEnable) {
  // The sources are tried in order: an icon from the server, a built-in promoted game, then the
  // default button picture, so the caller always gets a model.
  if (IsEntryDataReady()) {
    auto model = GetEntryTexAction();
    // A server entry whose picture is not on disk yet is passed over unless the caller can fetch
    // it itself from iconUrl. Asking has already started the download, so a later call may
    // succeed.
    if (model && (model->icon || isSelfFetchEnable)) return model;
  }
  if (auto model = GetRandomDefault()) return model;
  auto model = std::make_shared<DisplayModel>();
  model->icon = defaultIcon();
  return model;
}

std::shared_ptr<DisplayModel> PromoteManager::GetEntryTexAction() {
  std::string address, markType, link;
  int roundAngle = 30;
  if (!mMoreGameEntryDataList.empty()) {
    // The index relies on Range leaving out its upper bound: three icons give 0, 1 or 2.
    const int pick = engine::Random::Range(0, static_cast<int>(mMoreGameEntryDataList.size()));
    const MoreGameEntryData& e = mMoreGameEntryDataList[pick];
    address = e.lowIconUrl;
    markType = e.markType;
    roundAngle = e.roundAngle;
    link = e.appLaunchUrl;
    Log("MoreGame Internal Get Random:" + link);
  }
  auto model = std::make_shared<DisplayModel>();
  model->icon = GetTexture(address);
  model->iconUrl = address;
  model->textureId = LastSegment(address);
  model->link = link;
  model->markType = markType;
  model->roundAngle = roundAngle;
  return model;
}

std::shared_ptr<DisplayModel> PromoteManager::GetRandomDefault() {
  auto pair = I18N::GetRandomPromoteGame();
  if (!pair) return nullptr;
  // The key is cut at its first underscore, so "game_2" loads the picture "game"; a key without
  // one is used whole.
  auto texture = engine::Resources::Load<engine::Texture2D>("moregame/defaulticons/" + pair->key.substr(0, pair->key.find('_')));
  if (!texture) return nullptr;
  auto model = std::make_shared<DisplayModel>();
  model->icon = texture;
  model->link = C::OpenableLink(pair->value, "promoted game link");
  model->roundAngle = 30;
  model->markType = "ad";
  return model;
}

std::shared_ptr<DisplayModel> PromoteManager::GetTexAction() {
  if (!mMoreGameData) return nullptr;
  std::string address, link;
  if (!mCachedTextures.empty()) {
    auto it = mCachedTextures.begin();
    // A map has no access by position, so the iterator is stepped forward to the random entry.
    std::advance(it, engine::Random::Range(0, static_cast<int>(mCachedTextures.size())));
    address = it->first;
    // The cache holds entry icons as well as page pictures. One that matches no table row keeps an
    // empty link.
    for (const TableItem& item : mMoreGameData->appTableData)
      if (item.icon == address) {
        link = item.link;
        break;
      }
    Log("MoreGame Internal Get Cached:" + link);
  } else if (!mMoreGameData->appTableData.empty()) {
    const TableItem& item = mMoreGameData->appTableData[engine::Random::Range(0, static_cast<int>(mMoreGameData->appTableData.size()))];
    address = item.icon;
    link = item.link;
    Log("MoreGame Internal Get Random:" + link);
  }
  auto model = std::make_shared<DisplayModel>();
  model->icon = GetTexture(address);
  model->textureId = LastSegment(address);
  model->link = C::OpenableLink(link, "page link");
  return model;
}

std::shared_ptr<DisplayModel> PromoteManager::ItemModel(const MoreGameBaseItem& item) {
  auto model = std::make_shared<DisplayModel>();
  model->appName = item.appName;
  model->icon = GetTexture(item.icon);
  model->desc = item.desc;
  model->banner = GetTexture(item.banPic);
  // The texture id is taken from the banner picture, not from the icon.
  model->textureId = LastSegment(item.banPic);
  model->launchUrl = item.launchUrl;
  model->packageName = item.appId;
  model->link = C::OpenableLink(item.link, "page link");
  return model;
}

std::vector<std::shared_ptr<DisplayModel>> PromoteManager::GetBanners() {
  std::vector<std::shared_ptr<DisplayModel>> out;
  if (!mMoreGameData) return out;
  // At most five banners are built. That also limits the downloads, since ItemModel asks for two
  // pictures per item.
  for (std::size_t i = 0; i < mMoreGameData->appBannerData.size() && i < 5; ++i)
    out.push_back(ItemModel(mMoreGameData->appBannerData[i]));
  return out;
}

std::vector<std::shared_ptr<DisplayModel>> PromoteManager::GetTables() {
  std::vector<std::shared_ptr<DisplayModel>> out;
  if (!mMoreGameData) return out;
  for (const TableItem& item : mMoreGameData->appTableData) {
    auto model = ItemModel(item);
    model->buttonText = isChinese() ? "安装" : "Install";
    out.push_back(std::move(model));
  }
  return out;
}

// ---------------------------------------------------------------- interstitials

std::shared_ptr<InterstitialDataModel> PromoteManager::currentInterstitial() {
  // The record stays current across calls until set_currentInterstitial or a recycle clears it.
  // The first call takes it out of the queue, so even a plain question such as isIntertitialVideo
  // can shorten the queue.
  if (current_) return current_;
  if (mInterstitialData.empty()) return nullptr;
  current_ = std::move(mInterstitialData.front());
  mInterstitialData.pop_front();
  // CacheVideo sets the mark but leaves the record where it is; it is thrown away here, when its
  // turn comes.
  if (current_->willDrop) {
    Log("INTERSTITIAL: video cache failed, tried 3 times");
    current_.reset();
    if (!mInterstitialData.empty()) {
      current_ = std::move(mInterstitialData.front());
      mInterstitialData.pop_front();
    }
  }
  return current_;
}

bool PromoteManager::isIntertitialVideo() {
  auto current = currentInterstitial();
  return current && current->materialType == "vid";
}

bool PromoteManager::isInterstitialReady() {
  // Each round looks at every queued record at most once.
  for (std::size_t guard = 0; guard <= mInterstitialData.size() + 2; ++guard) {
    if (mInterstitialData.empty() && !currentInterstitial()) {
      Log("INTERSTITIAL: count==0  <----" + ::G::AD_URL_INTERSITIAL());
      return false;
    }
    auto current = currentInterstitial();
    if (!current) return false;
    if (current->materialType == "pic") return true;
    if (current->materialType == "vid") {
      std::error_code ec;
      // The file is checked on every call, so a video deleted since its download makes the record
      // wait again.
      if (fs::is_regular_file(GetVideoFullLocalPath(current->materialsVid.vid), ec)) return true;
    }
    Log("INTERSTITIAL: recycle not cached data");
    // The missing video is requested again and the record moves to the back. With V1 current, V2
    // queued and neither on disk, V1 goes behind V2, then V2 behind V1, and V1 comes up again
    // still marked, which shows that the whole queue has been seen.
    CacheVideo(*current);
    current->isRecycled = true;
    mInterstitialData.push_back(current);
    // Must be cleared before the next call, or currentInterstitial would hand back the same
    // record.
    current_.reset();
    auto next = currentInterstitial();
    if (!next) return false;
    if (next->isRecycled) {
      next->isRecycled = false;
      // The marks are valid for one search. Any left over would end the next search before it had
      // looked at all the records.
      for (auto& m : mInterstitialData) m->isRecycled = false;
      Log("INTERSTITIAL: video not cached");
      return false;
    }
  }
  return false;
}

std::shared_ptr<DisplayInterstitialModel> PromoteManager::GetInterstitialDisplayModel() {
  if (!isInterstitialReady()) return nullptr;
  // Not null here: a ready result leaves the record it found in current_. The record also stays
  // current after this call, so asking twice describes the same interstitial.
  auto c = currentInterstitial();
  auto d = std::make_shared<DisplayInterstitialModel>();
  d->videoUrl = c->materialsVid.vid;
  d->gameName = c->appName;
  d->gameDesc = c->materialsVid.desc;
  d->gameIconUrl = c->icon;
  d->videoSkipDelay = c->videoJumpDelay;
  d->isShowSkip = c->isVideoSkip;
  d->bgUrl = c->materialsVid.pic;
  d->appLink = c->appLink;
  d->packageName = c->appId;
  // For a video both fields are empty, because materialsPic is filled for "pic" alone; videoName
  // and videoId identify it instead.
  d->pictureId = d->pictureName = c->materialsPic.pic;
  d->videoName = c->materialsVid.name;
  d->videoId = c->materialsVid.vid;
  return d;
}

std::string PromoteManager::GetVideoShortLocalPath(const std::string& address) {
  std::error_code ec;
  // The folder is made whenever a path is asked for, so it exists before a writer opens a file in
  // it. A failure is ignored here and shows up when the file is opened.
  fs::create_directories(fs::path(engine::Paths::persistentDataPath()) / PromoteCache::kVideoFolder, ec);
  return PromoteCache::VideoShortPath(address);
}

std::string PromoteManager::GetVideoFullLocalPath(const std::string& address) {
  const std::string path = engine::Paths::persistentDataPath() + "/" + GetVideoShortLocalPath(address);
  std::error_code ec;
  // Removing the stub makes the callers' file check fail, which leads to a new download. A file of
  // 9 bytes goes and one of 10 stays.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) <= PromoteCache::kBrokenVideoBytes) fs::remove(path, ec);
  return path;
}

void PromoteManager::CacheVideo(InterstitialDataModel& model) {
  if (model.materialType != "vid") return;
  // The test comes before the count: a record arriving with 3 passes and leaves with 4, and the
  // call after that marks it. The marked call still starts a download if the file is missing.
  if (model.triedCount > 3) model.willDrop = true;
  ++model.triedCount;
  std::error_code ec;
  if (!fs::is_regular_file(GetVideoFullLocalPath(model.materialsVid.vid), ec)) StartVideoDownload(model.materialsVid.vid);
}

void PromoteManager::StartVideoDownload(const std::string& address) {
  // The set holds the addresses being downloaded, so repeated CacheVideo calls and two records
  // with the same video share one transfer and never write the same file together.
  if (address.empty() || videoDownloads_.count(address)) return;
  videoDownloads_.insert(address);
  ++requestsMade["video"];
  struct Download {
    engine::AtomicFileWriter writer;
    std::int64_t bytes = 0;
    long status = 0;
    std::string error;
  };
  // The callbacks share this state, and it lives until the last of them is released. They use it
  // and the captured path instead of the manager, which may be gone before the transfer ends.
  auto state = std::make_shared<Download>();
  const std::string path = GetVideoFullLocalPath(address);
  engine::Ref<PromoteManager> self(this);
  auto finish = [self, address, state](bool saved) {
    // The rest is posted to the main thread, so the download set is changed there and not inside
    // the HTTP callback.
    engine::MainThread::Post([self, address, state, saved] {
      if (!self) return;
      self->videoDownloads_.erase(address);
      // A body that is too small ends with neither saved nor an error and is not logged; the
      // address is free again all the same.
      if (saved) Log("INTERSTITIAL: video cache succeed <-- " + address);
      else if (!state->error.empty()) LogError("failed to fetch video: " + address + "\n" + state->error);
    });
  };
  engine::net::HttpRequest request;
  request.url = address;
  request.headerTimeout = std::chrono::seconds(10);
  request.idleTimeout = std::chrono::seconds(kVideoTimeoutSeconds);
  request.onHeaders = [state, path](const engine::net::HttpResponse& r) {
    state->status = r.status;
    // The file is opened only for a 200 answer, so the text of an error page never ends up under a
    // video's name.
    if (r.status != 200) {
      state->error = r.statusLine;
      return false;
    }
    // Refuses an announced size before any of the body is stored. At the default limit 67108864
    // bytes pass and one more does not. A length that is absent or wrong is caught by the running
    // count in onBody.
    if (r.contentLength > PromoteCache::maxVideoBytes) {
      state->error = "the video is larger than " + std::to_string(PromoteCache::maxVideoBytes) + " bytes";
      return false;
    }
    std::string error;
    if (!state->writer.Open(path, &error)) {
      state->error = error;
      return false;
    }
    return true;
  };
  request.onBody = [state](std::span<const std::uint8_t> bytes) {
    // Counted before writing, so the piece that crosses the limit is not written.
    state->bytes += static_cast<std::int64_t>(bytes.size());
    if (state->bytes > PromoteCache::maxVideoBytes) {
      state->error = "the video is larger than " + std::to_string(PromoteCache::maxVideoBytes) + " bytes";
      return false;
    }
    return state->writer.Write(bytes.data(), bytes.size(), &state->error);
  };
  request.onComplete = [state, finish](const engine::net::HttpResult& result) {
    bool saved = false;
    if (result.error != engine::net::HttpError::None) {
      // A reason already set by the header or body callback is kept, as it says more than the
      // error that follows from stopping the transfer.
      if (state->error.empty()) state->error = result.message.empty() ? engine::net::HttpErrorName(result.error) : result.message;
    } else if (state->bytes > PromoteCache::kMinVideoBytes) {
      saved = state->writer.Commit(&state->error);
    }
    // An unfinished or too small body leaves no file: the temporary goes with the writer.
    finish(saved);
  };
  std::string error;
  if (!engine::net::HttpClient::Send(std::move(request), &error)) {
    // A request that could not be sent frees its address here, so a later CacheVideo can try
    // again.
    videoDownloads_.erase(address);
    LogError("failed to fetch video: " + address + "\n" + error);
  }
}

}  // namespace MoreGame
