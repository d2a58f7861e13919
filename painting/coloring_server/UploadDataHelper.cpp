/*
 * Sends the install report, JSON messages and PNG drawings to the coloring server, and asks it for
 * the time. The static upload and time calls look up the one live helper in Shared() and start a
 * routine on it; without a helper they log kNotInit and send nothing, so Init or GetInstance must
 * come first. JSON goes through StartPost and PostJson, drawings through PostForm, and both end in
 * Post, which sends, waits and logs the outcome. Server addresses and the install flag live
 * outside the component, so they outlast a destroyed helper.
 */
#include "painting/coloring_server/UploadDataHelper.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>
#include <utility>

#include "core/NativeFacts.h"
#include "content/SimpleJsonReader.h"
#include "core/SettingReader.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Texture2D.h"
#include "painting/coloring_server/JsonSplit.h"
#include "engine/core/Text.h"

namespace Game::ColoringDraw::Data {

namespace {

using engine::Log;

struct State {
  UploadDataHelper::Servers servers = UploadDataHelper::DefaultServers();
  engine::Ref<UploadDataHelper> instance;
  bool installSent = false;  // once per run
};

State& Shared() {
  static State state;
  return state;
}

// A world reset (tests) starts a new run.
[[maybe_unused]] const bool kResetHooked = [] {
  engine::World::hooks().reset.Add([] {
    Shared().instance.reset();
    Shared().installSent = false;
    Shared().servers = UploadDataHelper::DefaultServers();
    UploadDataHelper::ResentIntervals = 1.f;
    UploadDataHelper::RequestTimeoutSeconds = UploadDataHelper::kDefaultRequestTimeoutSeconds;
  });
  return true;
}();

using engine::Lower;

// The device kind as the engine names it: phones are handheld.
const char* DeviceTypeName(engine::RuntimePlatform platform) {
  switch (platform) {
    case engine::RuntimePlatform::Android:
    case engine::RuntimePlatform::IPhonePlayer: return "Handheld";
    case engine::RuntimePlatform::LinuxPlayer: break;
  }
  return "Desktop";
}

// The device code is the advertising id: the log shows only its start.
std::string MaskedId(const std::string& id) {
  // The prefix would show an id of four characters or fewer whole, so it becomes stars alone:
  // "abcd" gives "****", "abcdef" gives "abcd****", and an empty id stays empty.
  if (id.size() <= 4) return std::string(id.empty() ? 0 : 4, '*');
  return id.substr(0, 4) + "****";
}

UploadDataHelper* LiveInstance() { return Shared().instance.get(); }

bool Failed(const engine::WebRequest& request) { return !request.error().empty(); }

// Every request of the helper ends when the server does not answer in time;
// a picture upload may take longer as long as its bytes keep moving.
std::shared_ptr<engine::WebRequest> Timed(std::shared_ptr<engine::WebRequest> request, bool whole = true) {
  // With whole false only the stall limit applies: at 10 seconds, an upload lasting 60 goes
  // through if its bytes never pause for 10, while a JSON post is cut off at 10 in total.
  if (whole) request->set_timeout(UploadDataHelper::RequestTimeoutSeconds);
  request->set_stallTimeout(UploadDataHelper::RequestTimeoutSeconds);
  return request;
}

}  // namespace

// ------------------------------------------------------------------ addresses

const UploadDataHelper::Servers& UploadDataHelper::servers() { return Shared().servers; }

void UploadDataHelper::SetServers(Servers servers) { Shared().servers = servers.Trimmed(); }

// Host and path are joined as they are. The path brings its own leading slash, so the host must
// not end in one.
std::string UploadDataHelper::_baseUrl() { return servers().production + kBasePath; }
std::string UploadDataHelper::_baseTestUrl() { return servers().debug + kTestBasePath; }

std::string UploadDataHelper::GetUrl(UploadType type) { return GetUrl(static_cast<int>(type)); }

std::string UploadDataHelper::GetUrl(int type) {
  std::string base = _baseUrl();
  // A missing settings record counts the same as an unset flag, so in a debug build both give the
  // test base.
  if (servers().debugBuild) {
    const SettingAsset* settings = SettingReader::ScriptableObject();
    if (!(settings && settings->isUseProductionServerInDebug)) base = _baseTestUrl();
  }
  // The int form accepts values that are no UploadType: in a release build 1 gives the production
  // host plus "/glimmer205/client/log/color", and 7 gives just the host plus "/glimmer205".
  switch (type) {
    case static_cast<int>(UploadType::Image): return base + _imgUrl;
    case static_cast<int>(UploadType::DrawMessage): return base + _drawUrl;
    case static_cast<int>(UploadType::InstallMessage): return base + _installUrl;
    case static_cast<int>(UploadType::Time): return base + _timeUrl;
    default: return base;
  }
}

std::string UploadDataHelper::GetBundleId() { return _preBundleId + Lower(engine::Application::productName()); }

std::string UploadDataHelper::GetConfVersion() {
  std::string version = engine::Application::version();
  version.erase(std::remove(version.begin(), version.end(), '.'), version.end());
  return version + "0";
}

std::string UploadDataHelper::CreateGetData(const std::string& url,
                                            const std::vector<std::pair<std::string, std::string>>& values) {
  // An empty list still appends the separator, so "u" becomes "u?"; "u?x=1" with the pair k, v
  // becomes "u?x=1&k=v".
  std::string out = url + (url.find('?') == std::string::npos ? "?" : "&");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += "&";
    out += engine::WebRequest::EscapeURL(values[i].first) + "=" + engine::WebRequest::EscapeURL(values[i].second);
  }
  return out;
}

std::string UploadDataHelper::LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// ------------------------------------------------------------------ the helper

void UploadDataHelper::Init() {
  // A destroyed helper reads as null here, so a later Init builds a fresh object; a live one is
  // kept, along with its queues.
  if (!LiveInstance()) {
    engine::GameObject* go = engine::GameObject::Create(kObjectName);
    Shared().instance = go->AddComponent<UploadDataHelper>();
    engine::DontDestroyOnLoad(go);
  }
  Log::Info("UploadDataHelper Init!");
}

UploadDataHelper* UploadDataHelper::GetInstance() {
  if (!LiveInstance()) Init();
  return LiveInstance();
}

UploadDataHelper* UploadDataHelper::_instance() { return LiveInstance(); }

InstallData UploadDataHelper::MakeInstallData() {
  const engine::RuntimePlatform platform = engine::Application::platform();
  InstallData data;
  data.bundleId = GetBundleId();
  data.deviceCode = NativeFacts::DeviceId();
  data.channel = NativeFacts::ChannelName();
  data.language = Lower(engine::ToString(NativeFacts::ChannelLanguage()));
  data.platform = engine::ToString(platform);
  data.os = NativeFacts::OsFullName();
  data.deviceType = DeviceTypeName(platform);
  data.appVersion = engine::Application::version();
  data.configVersion = GetConfVersion();
  return data;
}

void UploadDataHelper::Start() {
  if (Shared().installSent) return;
  // Set before the report is built, so a failed write or a failed post is not tried again in this
  // run.
  Shared().installSent = true;
  const InstallData data = MakeInstallData();
  engine::Json json;
  try {
    engine::WriteContext ctx;
    engine::Serial<InstallData>::Write(json, data, ctx);
    std::string body = json.dump();
    // The body already holds the full id; this changes the JSON object for the log alone. Swapping
    // the two steps would send the masked id to the server.
    json["deviceCode"] = MaskedId(data.deviceCode);
    StartPost(GetUrl(UploadType::InstallMessage), std::move(body), json.dump());
  } catch (const std::exception& e) {
    Log::Error(e.what());
  }
}

// ------------------------------------------------------------------ messages

void UploadDataHelper::UploadMessage(const std::string& url, const std::string& value) {
  if (!LiveInstance()) {
    Log::Error(kNotInit);
    return;
  }
  if (!JsonSplit::IsJson(value)) return;
  LiveInstance()->StartPost(url, value, value);
}

// Unlike the text form, this one does not go through JsonSplit::IsJson, so a bare value such as 5
// is posted, where the text "5" is dropped.
void UploadDataHelper::UploadMessage(const std::string& url, const engine::Json& value) {
  if (!LiveInstance()) {
    Log::Error(kNotInit);
    return;
  }
  std::string body;
  try {
    body = value.dump();  // throws on text that is not UTF-8
  } catch (const std::exception& e) {
    Log::Error(e.what());
    return;
  }
  LiveInstance()->StartPost(url, body, body);
}

void UploadDataHelper::StartPost(const std::string& url, std::string body, const std::string& bodyForLog) {
  Log::Info("upload data = " + bodyForLog);
  StartRoutine(PostJson(url, std::move(body)));
}

engine::Routine UploadDataHelper::PostJson(std::string url, std::string body) {
  auto request = Timed(engine::WebRequest::Post(url, std::move(body), "application/json"));
  return Post(std::move(request), std::move(url));
}

// Takes its arguments by value because the routine outlives its caller: after the wait it still
// needs the request and the url. A failure is logged and not retried.
engine::Routine UploadDataHelper::Post(std::shared_ptr<engine::WebRequest> request, std::string url) {
  request->Send();
  co_await engine::WaitForAsync(request);
  if (Failed(*request)) {
    Log::Warning("Post fail! " + url);
  } else {
    Log::Info("Post successed! " + url);
  }
  Log::Info(request->text());
}

// ------------------------------------------------------------------ drawings

void UploadDataHelper::UploadTexture(const std::string& patternCode, const std::string& themeCode,
                                     const std::string& endTime, const std::shared_ptr<engine::Texture2D>& texture) {
  UploadDataHelper* helper = LiveInstance();
  if (!helper) {
    Log::Error(kNotInit);
    return;
  }
  if (!texture) {
    Log::Error("UploadTexture: no texture to upload");
    return;
  }
  std::vector<std::uint8_t> png = texture->EncodeToPNG();
  if (png.empty()) {
    Log::Error("UploadTexture: the texture " + texture->name() + " has no pixels to upload");
    return;
  }
  const std::string bundleId = GetBundleId();
  const std::string deviceCode = NativeFacts::DeviceId();
  const std::string fileName = texture->name() + ".png";
  const std::size_t size = png.size();

  engine::MultipartForm form;
  form.AddField("bundleId", bundleId);
  form.AddField("deviceCode", deviceCode);
  form.AddField("themeCode", themeCode);
  form.AddField("patternCode", patternCode);
  form.AddField("endTime", endTime);
  // The string is only a byte container here; built from the iterator pair it keeps zero bytes,
  // which PNG data contains.
  form.AddBinaryData("file", std::string(png.begin(), png.end()), fileName, "image/png");

  // The log gives the file's name and size in place of its bytes, and the id masked, while the
  // form carries both in full.
  Log::Info("upload data = {bundleId=" + bundleId + ", deviceCode=" + MaskedId(deviceCode) +
            ", themeCode=" + themeCode + ", patternCode=" + patternCode + ", endTime=" + endTime +
            ", file=" + fileName + " (" + std::to_string(size) + " bytes)}");
  helper->StartRoutine(helper->PostForm(GetUrl(UploadType::Image), std::move(form)));
}

engine::Routine UploadDataHelper::PostForm(std::string url, engine::MultipartForm form) {
  auto request = Timed(engine::WebRequest::Post(url, form), false);
  return Post(std::move(request), std::move(url));
}

// ------------------------------------------------------------------ time

void UploadDataHelper::GetDateTime(std::function<void(const std::string&)> callback) {
  UploadDataHelper* helper = LiveInstance();
  // With no helper the callback is not called at all, not even with the local time.
  if (!helper) {
    Log::Error(kNotInit);
    return;
  }
  helper->StartRoutine(helper->FetchTime(GetUrl(UploadType::Time), std::move(callback)));
}

engine::Routine UploadDataHelper::FetchTime(std::string url, std::function<void(const std::string&)> callback) {
  auto request = Timed(engine::WebRequest::Get(url));
  request->Send();
  co_await engine::WaitForAsync(request);
  // callback is a parameter kept in the routine's own frame, so the reference holds after the
  // wait. An empty callback is skipped, and each path below answers once.
  auto answer = [&callback](const std::string& text) {
    if (callback) callback(text);
  };
  if (Failed(*request)) {
    Log::Warning("Post fail! " + url);
    const std::string local = LocalTimeText();
    answer(local);
    Log::Info("Get time fail:" + local);
  } else {
    Log::Info("Post successed!" + url);
    TimeRequest reply;
    bool parsed = false;
    if (request->text().empty()) {
      Log::Error("UploadDataHelper.GetDateTime: the reply is empty");
    } else {
      parsed = SimpleJsonReader::ReadFromString(reply, request->text());
    }
    // Both tests must hold: code 200 passes data on as it stands, while code 500, a reply that
    // does not parse or an empty one gives the local clock instead.
    if (parsed && reply.code == 200) {
      answer(reply.data);
      Log::Info("Get time successed:" + reply.data);
    } else {
      const std::string local = LocalTimeText();
      answer(local);
      Log::Info("Get time fail:" + local);
    }
  }
  Log::Info(request->text());
}

// ------------------------------------------------------------------ plain requests and the resend queue

engine::Routine UploadDataHelper::Get(std::string address) {
  auto request = Timed(engine::WebRequest::Get(address));
  request->Send();
  co_await engine::WaitForAsync(request);
  if (Failed(*request)) {
    Log::Warning("Post fail!");
  } else {
    Log::Info("Post successed!");
  }
  Log::Info(request->text());
}

void UploadDataHelper::AddJsonToQueue(const std::string& url, const std::string& json) { qJson.push({url, json}); }

void UploadDataHelper::AddFormToQueue(const std::string& url, const engine::MultipartForm& form) {
  qForm.push({url, form});
}

engine::Routine UploadDataHelper::DOResent() {
  for (;;) {
    // The wait must head the loop: both continue branches come back through it, and without it an
    // empty queue would spin and never give the main thread back. One turn posts at most one
    // message, so 5 messages at 1 second take about 5 seconds.
    co_await engine::WaitForSeconds(ResentIntervals);
    if (qJson.empty()) continue;
    // While offline the message stays at the front, so the order is kept until the network
    // returns.
    if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) continue;
    // Moved out first because pop destroys the element. From here the queue no longer holds the
    // message, whatever becomes of the post.
    SJson message = std::move(qJson.front());
    qJson.pop();
    UploadMessage(message.url, message.jsonStr);
  }
}

}  // namespace Game::ColoringDraw::Data
