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

SummaryModel::Servers& ServerState() {
  static SummaryModel::Servers servers = SummaryModel::DefaultServers();
  return servers;
}

// Tests start every world without a catalogue and with the default servers.
[[maybe_unused]] const bool kResetHooked = [] {
  engine::World::hooks().reset.Add([] {
    SummaryModel::Instance.reset();
    SummaryModel::isLoadFinish = false;
    ServerState() = SummaryModel::DefaultServers();
  });
  return true;
}();

// ------------------------------------------------------------------ reading

// A member of the wrong type stops the parse with the member's path.
struct BadMember : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  Reader(const Json& object, std::string path) : object_(object), path_(std::move(path)) {}

  // The member, or null when it is missing or JSON null (both leave the default).
  const Json* Find(const char* name) const {
    auto it = object_.find(name);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  std::string PathOf(const char* name) const { return path_.empty() ? std::string(name) : path_ + "." + name; }

  void Text(const char* name, std::string& out) const {
    if (const Json* v = Find(name)) {
      if (!v->is_string()) Fail(name, "a text");
      out = v->get<std::string>();
    }
  }

  template <typename Int>
  void Integer(const char* name, Int& out) const {
    if (const Json* v = Find(name)) out = ToInteger<Int>(*v, PathOf(name));
  }

  template <typename Record, typename F>
  void Object(const char* name, Record& out, F read) const {
    if (const Json* v = Find(name)) {
      if (!v->is_object()) Fail(name, "an object");
      read(Reader(*v, PathOf(name)), out);
    }
  }

  template <typename Item, typename F>
  void Array(const char* name, std::vector<Item>& out, F readItem) const {
    const Json* v = Find(name);
    if (!v) return;
    if (!v->is_array()) Fail(name, "an array");
    out.clear();
    out.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) {
      out.emplace_back();
      readItem((*v)[i], PathOf(name) + "[" + std::to_string(i) + "]", out.back());
    }
  }

  template <typename Int>
  static Int ToInteger(const Json& v, const std::string& path) {
    using L = std::numeric_limits<Int>;
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(L::max())) return static_cast<Int>(u);
    } else if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      if (i >= static_cast<std::int64_t>(L::min()) && i <= static_cast<std::int64_t>(L::max()))
        return static_cast<Int>(i);
    } else if (v.is_number_float()) {
      // Whole numbers written with a fraction part (12.0) are still whole.
      double d = v.get<double>();
      if (d == static_cast<double>(static_cast<std::int64_t>(d)) && d >= static_cast<double>(L::min()) &&
          d <= static_cast<double>(L::max()))
        return static_cast<Int>(d);
    } else {
      throw BadMember(path + " must be a whole number, not " + std::string(v.type_name()));
    }
    throw BadMember(path + " is out of range: " + v.dump());
  }

 private:
  [[noreturn]] void Fail(const char* name, const char* expected) const {
    throw BadMember(PathOf(name) + " must be " + expected + ", not " + std::string(Find(name)->type_name()));
  }

  const Json& object_;
  std::string path_;
};

void ReadIcon(const Reader& r, IconInfo& out) {
  r.Text("filename", out.filename);
  r.Integer("version", out.version);
}

void ReadAdPic(const Reader& r, AdPicInfo& out) {
  r.Text("type", out.type);
  r.Text("filename", out.filename);
  r.Integer("version", out.version);
  r.Text("subtype", out.subtype);
}

void ReadBanner(const Reader& r, BannerInfo& out) {
  r.Text("app", out.app);
  r.Text("url_prefix", out.url_prefix);
  r.Text("filename", out.filename);
  r.Integer("version", out.version);
}

void ReadMainApp(const Reader& r, MainAppResInfo& out) {
  r.Text("minVersion", out.minVersion);
  r.Integer("version", out.version);
  r.Text("md5_AssetBundle", out.md5_AssetBundle);
  r.Text("md5_ResourcesManifest_cfg", out.md5_ResourcesManifest_cfg);
  r.Text("url_prefix", out.url_prefix);
  r.Text("ab_urlprefix", out.ab_urlprefix);
}

// Items of an array of records: each must be an object.
template <typename Record>
auto RecordItems(void (*read)(const Reader&, Record&)) {
  return [read](const Json& item, const std::string& path, Record& out) {
    if (item.is_null()) return;  // a null entry stays a default record
    if (!item.is_object()) throw BadMember(path + " must be an object, not " + std::string(item.type_name()));
    read(Reader(item, path), out);
  };
}

void ReadGame(const Reader& r, AppResInfo& out) {
  r.Integer("version", out.version);
  r.Text("minMainVersion", out.minMainVersion);
  r.Text("md5_AssetBundle", out.md5_AssetBundle);
  r.Text("md5_ResourcesManifest_cfg", out.md5_ResourcesManifest_cfg);
  r.Object("icon", out.icon, ReadIcon);
  r.Array("adPic", out.adPic, RecordItems(ReadAdPic));
  r.Text("url_prefix", out.url_prefix);
  r.Text("ab_urlprefix", out.ab_urlprefix);
  r.Text("showName", out.showName);
}

void ReadHotfix(const Reader& r, HotfixInfo& out) {
  r.Text("url", out.url);
  r.Text("luaCmd", out.luaCmd);
}

void ReadExtendRes(const Reader& r, ExtendResInfo& out) {
  r.Text("url", out.url);
  r.Text("localPath", out.localPath);
  r.Integer("version", out.version);
  r.Text("md5", out.md5);
  int type = static_cast<int>(out.updateType);
  r.Integer("updateType", type);
  out.updateType = static_cast<ExtendResInfo::UpdateType>(type);
}

void ReadSummary(const Reader& r, SummaryModel& out) {
  r.Array("banner", out.banner, RecordItems(ReadBanner));
  r.Array("gamelist", out.gamelist, [](const Json& item, const std::string& path, std::string& name) {
    if (item.is_null()) return;
    if (!item.is_string()) throw BadMember(path + " must be a text, not " + std::string(item.type_name()));
    name = item.get<std::string>();
  });
  r.Text("appver", out.appver);
  r.Integer("forceUpdate", out.forceUpdate);
  r.Text("disableInReview", out.disableInReview);
  r.Text("upurl", out.upurl);
  r.Text("img_prefix", out.img_prefix);
  r.Object("mainapp", out.mainapp, ReadMainApp);
  if (const Json* games = r.Find("gameconfig")) {
    if (!games->is_object())
      throw BadMember("gameconfig must be an object, not " + std::string(games->type_name()));
    for (auto it = games->begin(); it != games->end(); ++it) {
      const std::string path = "gameconfig." + it.key();
      AppResInfo game;
      if (!it->is_null()) {
        if (!it->is_object()) throw BadMember(path + " must be an object, not " + std::string(it->type_name()));
        ReadGame(Reader(*it, path), game);
      }
      out.gameconfig[it.key()] = std::move(game);
    }
  }
  if (const Json* hotfix = r.Find("hotfixInfo")) {
    if (!hotfix->is_object())
      throw BadMember("hotfixInfo must be an object, not " + std::string(hotfix->type_name()));
    HotfixInfo info;
    ReadHotfix(Reader(*hotfix, "hotfixInfo"), info);
    out.hotfixInfo = std::move(info);
  }
  r.Object("extendResInfo", out.extendResInfo, ReadExtendRes);
  r.Text("otherinfo", out.otherinfo);
  r.Integer("infoVersion", out.infoVersion);
}

template <typename Record>
void ReadObject(const Json& object, const std::string& path, Record& out, void (*read)(const Reader&, Record&)) {
  if (!object.is_object()) throw BadMember(path + " must be an object, not " + std::string(object.type_name()));
  read(Reader(object, path), out);
}

}  // namespace

void SummaryJson::Read(const Json& object, const std::string& path, IconInfo& out) {
  ReadObject(object, path, out, ReadIcon);
}
void SummaryJson::Read(const Json& object, const std::string& path, AdPicInfo& out) {
  ReadObject(object, path, out, ReadAdPic);
}
void SummaryJson::Read(const Json& object, const std::string& path, BannerInfo& out) {
  ReadObject(object, path, out, ReadBanner);
}
Json SummaryJson::Write(const IconInfo& icon) { return Json{{"filename", icon.filename}, {"version", icon.version}}; }
Json SummaryJson::Write(const AdPicInfo& p) {
  return Json{{"type", p.type}, {"filename", p.filename}, {"version", p.version}, {"subtype", p.subtype}};
}
Json SummaryJson::Write(const BannerInfo& b) {
  return Json{{"app", b.app}, {"url_prefix", b.url_prefix}, {"filename", b.filename}, {"version", b.version}};
}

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

void SummaryModel::SetServers(Servers servers) { ServerState() = servers.Trimmed(); }

std::optional<SummaryModel> SummaryModel::Parse(const std::string& text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<SummaryModel> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return fail("the text is empty");
  std::string tooDeep;
  Json json = engine::ParseJsonOrDiscarded(text, &tooDeep);
  if (json.is_discarded()) return fail(tooDeep.empty() ? "the text is not valid JSON" : "the text is " + tooDeep);
  if (!json.is_object()) return fail(std::string("the catalogue must be a JSON object, not ") + json.type_name());
  SummaryModel model;
  try {
    ReadSummary(Reader(json, ""), model);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return model;
}

bool SummaryModel::HandleJson(const std::string& text) {
  if (text.empty()) return false;
  std::string error;
  auto model = Parse(text, &error);
  if (!model) {
    Log::Error("SummaryModel.HandleJson: " + error);
    return false;
  }
  Instance = std::make_shared<SummaryModel>(std::move(*model));
  isLoadFinish = true;
  if (Instance->hotfixInfo) BackgroundResManager::AddTask(Instance->hotfixInfo->url, Instance->hotfixInfo->luaCmd);
  BackgroundResManager::Run();
  return true;
}

engine::Routine SummaryModel::Load(std::string mainAppName) {
  const LoadSettings settings = ReadLoadSettings();
  const Servers& where = servers();
  const std::string base = where.Pick(settings.isUseProductionServerInDebug);

  const bool chinese = Lower(engine::ToString(settings.language)).find("chinese") != std::string::npos;
  const std::string language = chinese ? "chinese" : "english";
  const std::string key = chinese ? kStoreKeyChinese : kStoreKeyOther;

  using engine::WebRequest;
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
    co_await engine::WaitForAsync(request);
    std::string answer;
    if (request->isNetworkError() || request->isHttpError()) {
      Log::Error(request->error() + " url:" + address);
    } else {
      answer = request->text();
    }
    if (HandleJson(answer)) {
      // Only a server answer that parsed replaces the stored copy.
      engine::Prefs::SetString(key, answer);
      engine::Prefs::Save();
      co_return;
    }
    Log::Warning("->" + address + "\n<-" + answer + "\n从网络下载数据失败，接下来尝试[" + key + "] PlayPrefs数据");
  } else {
    Log::Warning("尝试 [" + key + "] PlayPrefs数据");
  }

  const std::string packaged = chinese ? "summary_zh.json" : "summary_en.json";
  if (settings.isNeedHotFix) {
    std::string stored = engine::Prefs::GetString(key, "");
    if (HandleJson(stored)) co_return;
    Log::Warning("<-" + stored + "\n从PlayPrefs读取失败，接下来尝试 [summaryJson] 读取PlayPrefs");

    std::string legacy = engine::Prefs::GetString(kStoreKeyLegacy, "");
    if (HandleJson(legacy)) co_return;
    Log::Warning("<-" + legacy + "\n从PlayPrefs读取失败，接下来尝试本地StreamingAssets -> " + packaged);
  }

  std::string shipped = NativeFacts::PackagedText(packaged);
  if (HandleJson(shipped)) co_return;
  Log::Warning("<-" + shipped + "\n从StreamingAssets读取失败，接下来尝试本地StreamingAssets [summary.json]");

  if (HandleJson(NativeFacts::PackagedText("summary.json"))) co_return;
  Log::Error("No Summary GameInfo!");
  isLoadFinish = true;
}

bool SummaryModel::DisabledThisInReview(const std::string& featureName) const {
  if (disableInReview.empty()) return false;
  return disableInReview.find(featureName) != std::string::npos;
}
