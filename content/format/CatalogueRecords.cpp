/*
 * Lists, for each catalogue record, the key under which engine::Fields knows each member. Every
 * Describe chains Field calls that pair a string with a member pointer. The strings are
 * independent of the C++ names, so renaming a member leaves its key unchanged, and a new member
 * stays undescribed until it is added here.
 */
#include "content/format/CatalogueRecords.h"

void IconInfo::Describe(engine::Fields<IconInfo>& f) {
  f.Field("filename", &IconInfo::filename).Field("version", &IconInfo::version);
}

// Carries the same filename and version keys as IconInfo, plus type and subtype.
void AdPicInfo::Describe(engine::Fields<AdPicInfo>& f) {
  f.Field("type", &AdPicInfo::type)
      .Field("filename", &AdPicInfo::filename)
      .Field("version", &AdPicInfo::version)
      .Field("subtype", &AdPicInfo::subtype);
}

void BannerInfo::Describe(engine::Fields<BannerInfo>& f) {
  f.Field("app", &BannerInfo::app)
      .Field("url_prefix", &BannerInfo::url_prefix)
      .Field("filename", &BannerInfo::filename)
      .Field("version", &BannerInfo::version);
}

void MainAppResInfo::Describe(engine::Fields<MainAppResInfo>& f) {
  f.Field("minVersion", &MainAppResInfo::minVersion)
      .Field("version", &MainAppResInfo::version)
      .Field("md5_AssetBundle", &MainAppResInfo::md5_AssetBundle)
      .Field("md5_ResourcesManifest_cfg", &MainAppResInfo::md5_ResourcesManifest_cfg)
      .Field("url_prefix", &MainAppResInfo::url_prefix)
      .Field("ab_urlprefix", &MainAppResInfo::ab_urlprefix);
}

// Its minimum is keyed "minMainVersion", whereas MainAppResInfo uses "minVersion"; the two keys
// are not interchangeable.
void AppResInfo::Describe(engine::Fields<AppResInfo>& f) {
  f.Field("version", &AppResInfo::version)
      .Field("minMainVersion", &AppResInfo::minMainVersion)
      .Field("md5_AssetBundle", &AppResInfo::md5_AssetBundle)
      .Field("md5_ResourcesManifest_cfg", &AppResInfo::md5_ResourcesManifest_cfg)
      .Field("icon", &AppResInfo::icon)
      .Field("adPic", &AppResInfo::adPic)
      .Field("url_prefix", &AppResInfo::url_prefix)
      .Field("ab_urlprefix", &AppResInfo::ab_urlprefix)
      .Field("showName", &AppResInfo::showName);
}

// Unlike ExtendResInfo, it describes neither a version nor an md5.
void HotfixInfo::Describe(engine::Fields<HotfixInfo>& f) {
  f.Field("url", &HotfixInfo::url).Field("luaCmd", &HotfixInfo::luaCmd);
}

void ExtendResInfo::Describe(engine::Fields<ExtendResInfo>& f) {
  f.Field("url", &ExtendResInfo::url)
      .Field("localPath", &ExtendResInfo::localPath)
      .Field("version", &ExtendResInfo::version)
      .Field("md5", &ExtendResInfo::md5)
      .Field("updateType", &ExtendResInfo::updateType);
}
