#pragma once
// The server catalogue: what the maker's content server offers (games with
// their content versions, icons, advertisement pictures and banners, the main
// app's version facts, a hot-fix package, review switches).
//
// Scripts start SummaryModel::Load once at start-up and poll isLoadFinish; the
// catalogue comes from the server when possible, else from the last good copy
// in the preferences store, else from the copies shipped with the app.
//
//   co_await SummaryModel::Load("plumfield");
//   if (SummaryModel::Instance) Use(SummaryModel::Instance->gameconfig);
//
// Members are read from the JSON by name through each record's field list
// (strictly: unknown members are ignored, missing and null ones stay empty or
// zero, a member of the wrong type fails the whole parse, named by its path).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/format/CatalogueRecords.h"
#include "core/ServerAddresses.h"
#include "engine/assets/OrderedMap.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Routine.h"

class SummaryModel {
 public:
  std::vector<BannerInfo> banner;
  std::vector<std::string> gamelist;
  std::string appver;
  std::int32_t forceUpdate = 0;
  std::string disableInReview;  // features hidden while the app is in store review
  std::string upurl;
  std::string img_prefix;
  MainAppResInfo mainapp;
  std::map<std::string, AppResInfo> gameconfig;
  std::optional<HotfixInfo> hotfixInfo;  // present when the catalogue names a package
  ExtendResInfo extendResInfo;
  std::string otherinfo;
  std::int64_t infoVersion = 0;

  // The catalogue in use; null until one has been read.
  static std::shared_ptr<SummaryModel> Instance;
  // A load has ended, successfully or after every source failed.
  static bool isLoadFinish;

  // Preferences keys of the last good server answer, and the older key that
  // is only read.
  static constexpr const char* kStoreKeyChinese = "summaryJson_zh";
  static constexpr const char* kStoreKeyOther = "summaryJson_en";
  static constexpr const char* kStoreKeyLegacy = "summaryJson";

  static constexpr int kRequestTimeoutSeconds = 5;

  // Where the catalogue server is (debug builds use the test server unless
  // SettingAsset.isUseProductionServerInDebug is set); a world reset restores
  // the defaults.
  using Servers = ServerAddresses;
  static Servers DefaultServers() { return {"https://summary.tamsel.invalid", "http://192.168.1.10:8080"}; }
  static const Servers& servers();
  static void SetServers(Servers servers);

  // Loads the catalogue from the server, the stored copies or the packaged
  // copies, in that order; always ends with isLoadFinish set.
  static engine::Routine Load(std::string mainAppName);

  // Parses and installs a catalogue text: Instance is replaced, isLoadFinish
  // set, the hot-fix package handed on. False (nothing changed) when the text
  // is empty or does not parse (logged).
  static bool HandleJson(const std::string& text);

  // Parses a catalogue text without installing it; nullopt, with the reason
  // in *error, when it is empty or does not parse.
  static std::optional<SummaryModel> Parse(const std::string& text, std::string* error = nullptr);

  // Whether featureName is hidden during store review: a substring of
  // disableInReview (false when that is empty).
  bool DisabledThisInReview(const std::string& featureName) const;

  static void Describe(engine::Fields<SummaryModel>& f);
};

// The catalogue's picture records as JSON objects by member name; the local
// game state file keeps its pictures in the same form. A member of the wrong
// type throws std::runtime_error naming it (under `path`).
namespace SummaryJson {
void Read(const engine::Json& object, const std::string& path, IconInfo& out);
void Read(const engine::Json& object, const std::string& path, AdPicInfo& out);
void Read(const engine::Json& object, const std::string& path, BannerInfo& out);
engine::Json Write(const IconInfo& icon);
engine::Json Write(const AdPicInfo& picture);
engine::Json Write(const BannerInfo& banner);
}  // namespace SummaryJson
