/*
 * Fetches, parses and installs the catalogue and keeps the last good server answer for later
 * starts. Load builds the request, then offers each source's text to HandleJson until one is
 * accepted; HandleJson relies on Parse and replaces the shared Instance only after a complete
 * parse. Instance, isLoadFinish and the server addresses are process-wide and return to their
 * defaults on a world reset.
 */
#include "content/SummaryModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>

#include "content/BackgroundResManager.h"
#include "core/NativeFacts.h"
#include "core/SettingReader.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/core/Text.h"

using engine::Json;
using engine::Log;

std::shared_ptr<SummaryModel> SummaryModel::Instance;
bool SummaryModel::isLoadFinish = false;

namespace {

// A function-local static is built on first use, so the addresses are ready even for code that
// runs during static initialisation.
SummaryModel::Servers& ServerState() {
  static SummaryModel::Servers servers = SummaryModel::DefaultServers();
  return servers;
}

// Tests start every world without a catalogue and with the default servers.
[[maybe_unused]] const bool kResetHooked = [] {
  engine::World::hooks().reset.Add([] {
    SummaryModel::Instance.reset();
    SummaryModel::isLoadFinish = false;
    // Assigned in place, so references handed out by servers() stay valid and see the defaults.
    ServerState() = SummaryModel::DefaultServers();
  });
  return true;
}();

}  // namespace

// These names are the JSON keys of the catalogue; renaming one makes the reader ignore the
// server's member and leave the field at its default.
void SummaryModel::Describe(engine::Fields<SummaryModel>& f) {
  f.Field("banner", &SummaryModel::banner)
      .Field("gamelist", &SummaryModel::gamelist)
      .Field("appver", &SummaryModel::appver)
      .Field("forceUpdate", &SummaryModel::forceUpdate)
      .Field("disableInReview", &SummaryModel::disableInReview)
      .Field("upurl", &SummaryModel::upurl)
      .Field("img_prefix", &SummaryModel::img_prefix)
      .Field("mainapp", &SummaryModel::mainapp)
      .Field("gameconfig", &SummaryModel::gameconfig)
      .Field("hotfixInfo", &SummaryModel::hotfixInfo)
      .Field("extendResInfo", &SummaryModel::extendResInfo)
      .Field("otherinfo", &SummaryModel::otherinfo)
      .Field("infoVersion", &SummaryModel::infoVersion);
}

// The path goes along so that an error names the member's place in the enclosing document.
void SummaryJson::Read(const Json& object, const std::string& path, IconInfo& out) {
  engine::ReadStrict(object, out, path);
}
void SummaryJson::Read(const Json& object, const std::string& path, AdPicInfo& out) {
  engine::ReadStrict(object, out, path);
}
void SummaryJson::Read(const Json& object, const std::string& path, BannerInfo& out) {
  engine::ReadStrict(object, out, path);
}
Json SummaryJson::Write(const IconInfo& icon) { return engine::WriteRecord(icon); }
Json SummaryJson::Write(const AdPicInfo& p) { return engine::WriteRecord(p); }
Json SummaryJson::Write(const BannerInfo& b) { return engine::WriteRecord(b); }

namespace {

// ------------------------------------------------------------------ loading

using engine::Lower;

// What a load reads of the settings record, taken once when it starts.
struct LoadSettings {
  engine::SystemLanguage language = engine::SystemLanguage::English;
  bool isUsingServer = false;
  bool isNeedHotFix = true;
  bool isStaging = true;
  bool isUseProductionServerInDebug = false;
};

// Copies the values out, so a settings change while Load waits for the server cannot mix two
// configurations in one load.
LoadSettings ReadLoadSettings() {
  LoadSettings s;
  if (const SettingAsset* asset = SettingReader::ScriptableObject()) {
    s.language = asset->Language;
    s.isUsingServer = asset->IsUsingServer;
    s.isNeedHotFix = asset->IsNeedHotFix;
    s.isStaging = asset->IsStaging;
    s.isUseProductionServerInDebug = asset->isUseProductionServerInDebug;
  } else {
    // The reader has logged the missing record; its defaults stand in.
    SettingAsset defaults;
    s.language = defaults.Language;
    s.isUsingServer = defaults.IsUsingServer;
    s.isNeedHotFix = defaults.IsNeedHotFix;
    s.isStaging = defaults.IsStaging;
    s.isUseProductionServerInDebug = defaults.isUseProductionServerInDebug;
  }
  return s;
}

}  // namespace

const SummaryModel::Servers& SummaryModel::servers() { return ServerState(); }

// Replaces the addresses for later loads; one already running keeps the base address it copied at
// its start.
void SummaryModel::SetServers(Servers servers) { ServerState() = servers.Trimmed(); }

// Every failure goes through fail, which accepts a null error pointer; on success *error is left
// as it was.
std::optional<SummaryModel> SummaryModel::Parse(const std::string& text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<SummaryModel> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return fail("the text is empty");
  std::string tooDeep;
  Json json = engine::ParseJsonOrDiscarded(text, &tooDeep);
  // A discarded document has two causes: tooDeep is filled when the nesting limit was exceeded and
  // stays empty for malformed text.
  if (json.is_discarded()) return fail(tooDeep.empty() ? "the text is not valid JSON" : "the text is " + tooDeep);
  if (!json.is_object()) return fail(std::string("the catalogue must be a JSON object, not ") + json.type_name());
  SummaryModel model;
  try {
    // Throws on the first member of the wrong type; the half-filled model is local and is dropped,
    // so no partial catalogue gets out.
    engine::ReadStrict(json, model);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return model;
}

bool SummaryModel::HandleJson(const std::string& text) {
  // Empty text fails without a log line, since Load passes an empty string for a failed request or
  // a preferences key that was never stored.
  if (text.empty()) return false;
  std::string error;
  auto model = Parse(text, &error);
  if (!model) {
    Log::Error("SummaryModel.HandleJson: " + error);
    return false;
  }
  // A new object is installed rather than the old one changed, so code still holding the previous
  // shared pointer keeps a consistent catalogue.
  Instance = std::make_shared<SummaryModel>(std::move(*model));
  isLoadFinish = true;
  // The task is added before Run, which is called even when the catalogue names no package.
  if (Instance->hotfixInfo) BackgroundResManager::AddTask(Instance->hotfixInfo->url, Instance->hotfixInfo->luaCmd);
  BackgroundResManager::Run();
  return true;
}

// The name is taken by value because the coroutine outlives the caller's argument once it
// suspends. Each source is tried only after the one before it failed, and every exit passes
// through a successful HandleJson or the last line, so isLoadFinish ends up set.
engine::Routine SummaryModel::Load(std::string mainAppName) {
  const LoadSettings settings = ReadLoadSettings();
  const Servers& where = servers();
  const std::string base = where.Pick(settings.isUseProductionServerInDebug);

  // The match ignores case and looks anywhere in the name, so a name like "ChineseSimplified"
  // selects the Chinese catalogue; every other language gets the English one. The same choice
  // decides the request, the store key and the packaged file.
  const bool chinese = Lower(engine::ToString(settings.language)).find("chinese") != std::string::npos;
  const std::string language = chinese ? "chinese" : "english";
  const std::string key = chinese ? kStoreKeyChinese : kStoreKeyOther;

  using engine::WebRequest;
  // Names that may hold reserved characters are escaped. For "plumfield" in English the query
  // begins "/summary?p=android&a=plumfield&lang=english", and t is 1 for staging, otherwise 0.
  const std::string address = fmt::format("{0}/summary?p={1}&a={2}&lang={3}&channel={4}&v={5}&t={6}", base, "android",
                                          WebRequest::EscapeURL(mainAppName), language,
                                          WebRequest::EscapeURL(NativeFacts::ChannelName()),
                                          WebRequest::EscapeURL(NativeFacts::AppVersionName()),
                                          settings.isStaging ? "1" : "0");

  const bool reachable =
      engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
  if (settings.isUsingServer && reachable) {
    Log::Info("REQUEST: " + address);
    auto request = WebRequest::Get(address);
    request->set_timeout(kRequestTimeoutSeconds);
    request->Send();
    // Suspends here until the request ends, in success, error or timeout.
    co_await engine::WaitForAsync(request);
    // Stays empty after a network or HTTP error, which makes HandleJson fail and sends the load on
    // to the local sources.
    std::string answer;
    if (request->isNetworkError() || request->isHttpError()) {
      Log::Error(request->error() + " url:" + address);
    } else {
      answer = request->text();
    }
    if (HandleJson(answer)) {
      // Only a server answer that parsed replaces the stored copy.
      engine::Prefs::SetString(key, answer);
      // Saved at once, so the copy does not depend on a later save elsewhere.
      engine::Prefs::Save();
      co_return;
    }
    Log::Warning("->" + address + "\n<-" + answer + "\n从网络下载数据失败，接下来尝试[" + key + "] PlayPrefs数据");
  } else {
    Log::Warning("尝试 [" + key + "] PlayPrefs数据");
  }

  const std::string packaged = chinese ? "summary_zh.json" : "summary_en.json";
  // Without hot fixing, stored answers are skipped and the shipped files follow the server
  // directly; the server request itself does not depend on this setting.
  if (settings.isNeedHotFix) {
    std::string stored = engine::Prefs::GetString(key, "");
    if (HandleJson(stored)) co_return;
    Log::Warning("<-" + stored + "\n从PlayPrefs读取失败，接下来尝试 [summaryJson] 读取PlayPrefs");

    // The older key has no language suffix, so it is tried after the language's own copy whichever
    // language was chosen.
    std::string legacy = engine::Prefs::GetString(kStoreKeyLegacy, "");
    if (HandleJson(legacy)) co_return;
    Log::Warning("<-" + legacy + "\n从PlayPrefs读取失败，接下来尝试本地StreamingAssets -> " + packaged);
  }

  std::string shipped = NativeFacts::PackagedText(packaged);
  if (HandleJson(shipped)) co_return;
  Log::Warning("<-" + shipped + "\n从StreamingAssets读取失败，接下来尝试本地StreamingAssets [summary.json]");

  // The last source is the packaged file without a language suffix.
  if (HandleJson(NativeFacts::PackagedText("summary.json"))) co_return;
  Log::Error("No Summary GameInfo!");
  // Set even though nothing was installed, so scripts polling the flag stop waiting; they must
  // still check Instance, which keeps its earlier value or null.
  isLoadFinish = true;
}

bool SummaryModel::DisabledThisInReview(const std::string& featureName) const {
  if (disableInReview.empty()) return false;
  // Plain substring search: with "shop,rank" both "shop" and "sho" count as hidden, and so does an
  // empty name, because it is found at position 0.
  return disableInReview.find(featureName) != std::string::npos;
}
