// The catalogue for scripts.
#include "content/lua/ContentBindingParts.h"

namespace content_parts {

// Gives scripts the catalogue's records and the SummaryModel that holds them. These lists are kept
// apart from the Describe functions: a member added to a record is read from the file through
// Describe, but a script sees it once it is named here as well.
void BindCatalogue() {
  lua::Record<IconInfo>("IconInfo").Field("filename", &IconInfo::filename).Field("version", &IconInfo::version);
  lua::Record<AdPicInfo>("AdPicInfo")
      .Field("type", &AdPicInfo::type)
      .Field("filename", &AdPicInfo::filename)
      .Field("version", &AdPicInfo::version)
      .Field("subtype", &AdPicInfo::subtype);
  lua::Record<BannerInfo>("BannerInfo")
      .Field("app", &BannerInfo::app)
      .Field("url_prefix", &BannerInfo::url_prefix)
      .Field("filename", &BannerInfo::filename)
      .Field("version", &BannerInfo::version);
  lua::Record<MainAppResInfo>("MainAppResInfo")
      .Field("minVersion", &MainAppResInfo::minVersion)
      .Field("version", &MainAppResInfo::version)
      .Field("md5_AssetBundle", &MainAppResInfo::md5_AssetBundle)
      .Field("md5_ResourcesManifest_cfg", &MainAppResInfo::md5_ResourcesManifest_cfg)
      .Field("url_prefix", &MainAppResInfo::url_prefix)
      .Field("ab_urlprefix", &MainAppResInfo::ab_urlprefix);
  // icon and adPic hold the IconInfo and AdPicInfo records bound above, so a script reaches a
  // picture's subtype or version through those bindings.
  lua::Record<AppResInfo>("AppResInfo")
      .Field("version", &AppResInfo::version)
      .Field("minMainVersion", &AppResInfo::minMainVersion)
      .Field("md5_AssetBundle", &AppResInfo::md5_AssetBundle)
      .Field("md5_ResourcesManifest_cfg", &AppResInfo::md5_ResourcesManifest_cfg)
      .Field("icon", &AppResInfo::icon)
      .Field("adPic", &AppResInfo::adPic)
      .Field("url_prefix", &AppResInfo::url_prefix)
      .Field("ab_urlprefix", &AppResInfo::ab_urlprefix)
      .Field("showName", &AppResInfo::showName);
  lua::Record<HotfixInfo>("HotfixInfo").Field("url", &HotfixInfo::url).Field("luaCmd", &HotfixInfo::luaCmd);
  using Ext = ExtendResInfo;
  // The enum is nested in C++, so its script name carries the outer record's name. Enumerators are
  // paired with their texts by hand, and a new one needs its own line here.
  lua::Enum<Ext::UpdateType>("ExtendResInfo.UpdateType")
      .Value("None", Ext::UpdateType::None)
      .Value("Delete", Ext::UpdateType::Delete)
      .Value("Update", Ext::UpdateType::Update);
  lua::Record<Ext>("ExtendResInfo")
      .Field("url", &Ext::url)
      .Field("localPath", &Ext::localPath)
      .Field("version", &Ext::version)
      .Field("md5", &Ext::md5)
      .Field("updateType", &Ext::updateType);

  using M = SummaryModel;
  // Instance and isLoadFinish are statics, so they go through a getter and a setter: a script
  // reads what C++ last stored, and what it assigns replaces the value for C++ too. The remaining
  // members belong to one model object. Load returns a routine, which RoutineValue wraps for Lua,
  // so its lambda cannot be replaced by a plain function pointer as HandleJson's can.
  lua::Bind<M>("SummaryModel")
      .StaticProperty(
          "Instance", [] { return M::Instance; }, [](std::shared_ptr<M> m) { M::Instance = std::move(m); })
      .StaticProperty(
          "isLoadFinish", [] { return M::isLoadFinish; }, [](bool v) { M::isLoadFinish = v; })
      .StaticMethod("Load", [](const std::string& mainAppName) { return lua::RoutineValue(M::Load(mainAppName)); })
      .StaticMethod("HandleJson", &M::HandleJson)
      .Method("DisabledThisInReview", &M::DisabledThisInReview)
      .Field("banner", &M::banner)
      .Field("gamelist", &M::gamelist)
      .Field("appver", &M::appver)
      .Field("forceUpdate", &M::forceUpdate)
      .Field("disableInReview", &M::disableInReview)
      .Field("upurl", &M::upurl)
      .Field("img_prefix", &M::img_prefix)
      .Field("mainapp", &M::mainapp)
      .Field("gameconfig", &M::gameconfig)
      .Field("hotfixInfo", &M::hotfixInfo)
      .Field("extendResInfo", &M::extendResInfo)
      .Field("otherinfo", &M::otherinfo)
      .Field("infoVersion", &M::infoVersion);
}

}  // namespace content_parts
