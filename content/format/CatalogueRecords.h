#pragma once
// The records of the server catalogue ("summary.json"), each described once by
// its field list: the member names are the catalogue's. Content reads them
// (strictly, see engine::ReadStrict) and the local game state keeps its
// pictures and banners in the same form; packtool writes them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"

struct IconInfo {
  std::string filename;
  std::int64_t version = 0;

  static void Describe(engine::Fields<IconInfo>& f);
};

struct AdPicInfo {
  std::string type = "image";  // or "video"
  std::string filename;
  std::int64_t version = 0;
  std::string subtype;  // the group the picture belongs to

  static void Describe(engine::Fields<AdPicInfo>& f);
};

struct BannerInfo {
  std::string app;  // the game or app the banner shows
  std::string url_prefix;
  std::string filename;
  std::int32_t version = 0;

  static void Describe(engine::Fields<BannerInfo>& f);
};

struct MainAppResInfo {
  std::string minVersion;
  std::int64_t version = 0;  // the main app's content version on the server
  std::string md5_AssetBundle;
  std::string md5_ResourcesManifest_cfg;
  std::string url_prefix;
  std::string ab_urlprefix;

  static void Describe(engine::Fields<MainAppResInfo>& f);
};

struct AppResInfo {
  std::int64_t version = 0;  // the game's content version on the server
  std::string minMainVersion;
  std::string md5_AssetBundle;
  std::string md5_ResourcesManifest_cfg;
  IconInfo icon;
  std::vector<AdPicInfo> adPic;
  std::string url_prefix;  // base address of the icon and picture files
  std::string ab_urlprefix;
  std::string showName;

  static void Describe(engine::Fields<AppResInfo>& f);
};

struct HotfixInfo {
  std::string url;
  std::string luaCmd;

  static void Describe(engine::Fields<HotfixInfo>& f);
};

struct ExtendResInfo {
  enum class UpdateType { None = 0, Delete = 1, Update = 2 };

  std::string url;
  std::string localPath;
  std::int64_t version = 0;
  std::string md5;
  UpdateType updateType = UpdateType::None;

  static void Describe(engine::Fields<ExtendResInfo>& f);
};
