/*
 * Plain data passed between the promotion code, its server and the screen. Request records are
 * filled and written to JSON, reply records are read from it, and both go through the field list
 * in Describe, which pairs a JSON key with a member pointer. Replies nest: an outer record holds
 * act, msg and data, and data holds the lists or the single item. The display records have no
 * Describe and so take no part in that JSON path. Numbers and flags have defaults here, so a
 * freshly made record has defined values before anything is read into it.
 */
#pragma once
// The records of the cross-promotion feature. Field names are the JSON keys
// of the promotion server's requests and replies and of the reports; each
// record lists its fields once (Describe), in the order they are written.
// The lists of the records scripts see are templates, read by the Lua
// binding as well.
// The display records at the end are what the promotion widgets show.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"

namespace engine {
class Texture2D;
}

namespace MoreGame {

// ---------------------------------------------------------------- requests

struct MoreGameEntryDataRequestModel {
  std::string channel, appId, language;
  // Static and built from member pointers, so the list describes the type and needs no object. A
  // member left out of the list is neither written nor read, and the compiler gives no hint of it.
  static void Describe(engine::Fields<MoreGameEntryDataRequestModel>& f) {
    using R = MoreGameEntryDataRequestModel;
    f.Field("channel", &R::channel).Field("appId", &R::appId).Field("language", &R::language);
  }
};

struct InterstitialRequestModel {
  // Every value except installList is a text, launchTime included, so the caller has to format it
  // before filling the record.
  std::string appId, channel, deviceType, landOrPort, language, udid, launchTime;
  std::vector<std::string> installList;
  static void Describe(engine::Fields<InterstitialRequestModel>& f) {
    using R = InterstitialRequestModel;
    f.Field("appId", &R::appId)
        .Field("channel", &R::channel)
        .Field("deviceType", &R::deviceType)
        .Field("landOrPort", &R::landOrPort)
        .Field("language", &R::language)
        .Field("udid", &R::udid)
        .Field("launchTime", &R::launchTime)
        .Field("installList", &R::installList);
  }
};

// A more-games page request; nothing sends it yet.
struct MoreGameRequestModel {
  std::string channel, appId, language, deviceType, udid;
  std::vector<std::string> installList;
  static void Describe(engine::Fields<MoreGameRequestModel>& f) {
    using R = MoreGameRequestModel;
    f.Field("channel", &R::channel)
        .Field("appId", &R::appId)
        .Field("language", &R::language)
        .Field("deviceType", &R::deviceType)
        .Field("udid", &R::udid)
        .Field("installList", &R::installList);
  }
};

// ---------------------------------------------------------------- replies

struct MoreGameEntryData {
  std::string markType;
  // Stays 0 unless the reply sets it; the members around it are texts that start empty.
  int roundAngle = 0;
  std::string highIconUrl, lowIconUrl, appLaunchUrl, appName;
  static void Describe(engine::Fields<MoreGameEntryData>& f) {
    using R = MoreGameEntryData;
    f.Field("markType", &R::markType)
        .Field("roundAngle", &R::roundAngle)
        .Field("highIconUrl", &R::highIconUrl)
        .Field("lowIconUrl", &R::lowIconUrl)
        .Field("appLaunchUrl", &R::appLaunchUrl)
        .Field("appName", &R::appName);
  }
};

// This wrapper exists for the nesting of the reply: {"act":0,"msg":"","data":{"appInfo":[...]}}
// reads into data.appInfo. Flattening it would move the key "appInfo" up one level and no longer
// match.
struct MoreGameEntryDataList {
  std::vector<MoreGameEntryData> appInfo;
  static void Describe(engine::Fields<MoreGameEntryDataList>& f) { f.Field("appInfo", &MoreGameEntryDataList::appInfo); }
};

struct MoreGameEntryDataResponseModel {
  // Starts at -1, so a record nothing was read into can be told from one that received act 0. The
  // other response records do the same.
  int act = -1;
  std::string msg;
  MoreGameEntryDataList data;
  static void Describe(engine::Fields<MoreGameEntryDataResponseModel>& f) {
    using R = MoreGameEntryDataResponseModel;
    f.Field("act", &R::act).Field("msg", &R::msg).Field("data", &R::data);
  }
};

struct PicMaterialModel {
  std::string pic;
  // F can be any type whose Field(key, member pointer) returns something the next Field can be
  // called on. The body must therefore keep to that one call and not use anything particular to
  // engine::Fields.
  template <typename F>
  static void Describe(F& f) {
    f.Field("pic", &PicMaterialModel::pic);
  }
};

struct VidMaterialModel {
  std::string vid, name, pic, desc;
  template <typename F>
  static void Describe(F& f) {
    using R = VidMaterialModel;
    f.Field("vid", &R::vid).Field("name", &R::name).Field("pic", &R::pic).Field("desc", &R::desc);
  }
};

// One interstitial. isRecycled, triedCount and willDrop are the worker's own
// bookkeeping; the reply carries the material under "materials".
struct InterstitialDataModel {
  std::string appLink, appName, appId;
  // Both kinds are held by value. The one that is not filled is a record of empty texts, never a
  // null, so test its contents rather than its presence.
  PicMaterialModel materialsPic;
  VidMaterialModel materialsVid;
  // These three are in the field list below along with the server's values, so a written record
  // carries them: triedCount 2 goes out as 2.
  bool isRecycled = false;
  int triedCount = 0;
  bool willDrop = false;
  std::string materialType, icon, linkType, appLaunchUrl;
  float videoJumpDelay = 0;
  bool isVideoSkip = false;
  template <typename F>
  static void Describe(F& f) {
    using R = InterstitialDataModel;
    f.Field("appLink", &R::appLink)
        .Field("appName", &R::appName)
        .Field("appId", &R::appId)
        .Field("materialsPic", &R::materialsPic)
        .Field("materialsVid", &R::materialsVid)
        .Field("isRecycled", &R::isRecycled)
        .Field("triedCount", &R::triedCount)
        .Field("willDrop", &R::willDrop)
        .Field("materialType", &R::materialType)
        .Field("icon", &R::icon)
        .Field("linkType", &R::linkType)
        .Field("appLaunchUrl", &R::appLaunchUrl)
        .Field("videoJumpDelay", &R::videoJumpDelay)
        .Field("isVideoSkip", &R::isVideoSkip);
  }
};

// Has no Describe, unlike the other response records. InterstitialDataModel lists "materialsPic"
// and "materialsVid" while the reply has a single "materials", so a plain field list would not
// fill the material members from it.
struct InterstitialResponseModel {
  int act = -1;
  std::string msg;
  InterstitialDataModel data;
};

struct MoreGameBaseItem {
  // isNew is a text here but a bool in DisplayModel, so code that fills the display record has to
  // convert it and cannot just assign it.
  std::string desc, appName, icon, banPic, launchUrl, link, appId, isNew, linkType;
  // T is the record being described, so one list serves the base and both derived items. A field
  // added here reaches all three.
  template <typename T>
  static void DescribeBase(engine::Fields<T>& f) {
    f.Field("desc", &T::desc)
        .Field("appName", &T::appName)
        .Field("icon", &T::icon)
        .Field("banPic", &T::banPic)
        .Field("launchUrl", &T::launchUrl)
        .Field("link", &T::link)
        .Field("appId", &T::appId)
        .Field("isNew", &T::isNew)
        .Field("linkType", &T::linkType);
  }
  static void Describe(engine::Fields<MoreGameBaseItem>& f) { DescribeBase(f); }
};
// Needs its own Describe: the inherited one takes Fields<MoreGameBaseItem>, a different type from
// Fields<BannerItem>. It adds no members, so copying an item into a MoreGameBaseItem, the type
// Requests::RequestAppImages takes, loses nothing.
struct BannerItem : MoreGameBaseItem {
  static void Describe(engine::Fields<BannerItem>& f) { DescribeBase(f); }
};
struct TableItem : MoreGameBaseItem {
  static void Describe(engine::Fields<TableItem>& f) { DescribeBase(f); }
};

struct MoreGameDataModel {
  // False by default, so the page counts as closed until a reply opens it.
  bool ifMoreGameOpen = false;
  int bannerRolliInterval = 0;
  int jumpOutTime = 0;
  std::vector<BannerItem> appBannerData;
  std::vector<TableItem> appTableData;
  static void Describe(engine::Fields<MoreGameDataModel>& f) {
    using R = MoreGameDataModel;
    // The quoted texts are the keys on the wire and must keep their exact spelling,
    // "bannerRolliInterval" included; the member names can differ from them.
    f.Field("ifMoreGameOpen", &R::ifMoreGameOpen)
        .Field("bannerRolliInterval", &R::bannerRolliInterval)
        .Field("jumpOutTime", &R::jumpOutTime)
        .Field("appBannerData", &R::appBannerData)
        .Field("appTableData", &R::appTableData);
  }
};

struct MoreGameResponseModel {
  int act = -1;
  std::string msg;
  MoreGameDataModel data;
  static void Describe(engine::Fields<MoreGameResponseModel>& f) {
    using R = MoreGameResponseModel;
    f.Field("act", &R::act).Field("msg", &R::msg).Field("data", &R::data);
  }
};

struct InterstitialImageModel {
  std::string portraitUrl, landscapeUrl;
  static void Describe(engine::Fields<InterstitialImageModel>& f) {
    f.Field("portraitUrl", &InterstitialImageModel::portraitUrl).Field("landscapeUrl", &InterstitialImageModel::landscapeUrl);
  }
};

// The report reply; its data is never read.
struct ReportResponseModel {
  // Report::Resend reads its reply into this type. A reply of the wrong shape is logged, yet the
  // outcome handed to done is still Delivered, because that is settled before the JSON is read.
  int act = -1;
  std::string msg;
  static void Describe(engine::Fields<ReportResponseModel>& f) {
    f.Field("act", &ReportResponseModel::act).Field("msg", &ReportResponseModel::msg);
  }
};

// ---------------------------------------------------------------- the report

struct ReportRequestModel {
  // Report::Stamp fills localTime and localTimeZone. Report::ReportAd leaves entranceSource,
  // videoName, videoId and pictureName empty, as it has no parameters for them.
  std::string udid, appId, promoteAppId, deviceType, channel, version, actionType, adSource, adShowType,
      entranceSource, pictureId, videoName, videoId, pictureName, adLocation, localTime, localTimeZone;
  static void Describe(engine::Fields<ReportRequestModel>& f) {
    using R = ReportRequestModel;
    f.Field("udid", &R::udid)
        .Field("appId", &R::appId)
        .Field("promoteAppId", &R::promoteAppId)
        .Field("deviceType", &R::deviceType)
        .Field("channel", &R::channel)
        .Field("version", &R::version)
        .Field("actionType", &R::actionType)
        .Field("adSource", &R::adSource)
        .Field("adShowType", &R::adShowType)
        .Field("entranceSource", &R::entranceSource)
        .Field("pictureId", &R::pictureId)
        .Field("videoName", &R::videoName)
        .Field("videoId", &R::videoId)
        .Field("pictureName", &R::pictureName)
        .Field("adLocation", &R::adLocation)
        .Field("localTime", &R::localTime)
        .Field("localTimeZone", &R::localTimeZone);
  }
};

// ---------------------------------------------------------------- what the widgets show

struct DisplayModel {
  std::string desc;
  // The textures are shared and start null, so a widget may hold a model whose pictures have not
  // arrived. The forward declaration above is enough for these pointers.
  std::shared_ptr<engine::Texture2D> icon;
  std::string iconUrl;
  std::shared_ptr<engine::Texture2D> banner;
  std::shared_ptr<engine::Texture2D> interstitial;
  std::string textureId, launchUrl, link, appName, packageName, buttonText;
  bool isNew = false;
  std::string markType;
  int roundAngle = 0;
};

struct DisplayInterstitialModel {
  // Holds addresses and texts only, no textures, so whoever shows it must fetch the pictures
  // itself.
  std::string videoUrl;
  float duration = 0;
  float videoSkipDelay = 0;
  std::string gameIconUrl, gameName, gameDesc;
  bool isShowSkip = false;
  std::string bgUrl, appLink, packageName, pictureId, pictureName, videoName, videoId;
};

}  // namespace MoreGame
