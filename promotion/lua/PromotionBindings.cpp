/*
 * Exposes the promotion worker, its records and members of C to Lua through registration chains
 * that run once. Models the worker hands out by shared pointer pass through Copy or Copies, so a
 * script gets values of its own and changing their plain fields leaves the worker's model as it
 * was. The quoted names are what scripts look up: renaming one breaks them even though the C++
 * still compiles.
 */
#include "promotion/lua/PromotionBindings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture2D.h"
#include "promotion/PromoteManager.h"

namespace lua = engine::lua;
using namespace MoreGame;

namespace {

// A null pointer becomes an empty optional instead of being dereferenced. Otherwise the model is
// copied as it is at the moment of the call, so a script that wants later changes has to ask
// again.
template <typename T>
std::optional<T> Copy(const std::shared_ptr<T>& p) {
  return p ? std::optional<T>(*p) : std::nullopt;
}

// Null entries are skipped, so positions can shift: model, null, model gives a list of two, with
// the third entry now second. An empty list stays empty.
template <typename T>
std::vector<T> Copies(const std::vector<std::shared_ptr<T>>& list) {
  std::vector<T> out;
  for (const auto& p : list)
    if (p) out.push_back(*p);
  return out;
}

// Fields are tied to member pointers, so a renamed or removed member fails to compile here, while
// a new member stays unknown to scripts until a line is added for it.
void BindRecords() {
  lua::Record<DisplayModel>("MoreGame.DisplayModel")
      .Field("desc", &DisplayModel::desc)
      .Field("icon", &DisplayModel::icon)
      .Field("iconUrl", &DisplayModel::iconUrl)
      .Field("banner", &DisplayModel::banner)
      .Field("interstitial", &DisplayModel::interstitial)
      .Field("textureId", &DisplayModel::textureId)
      .Field("launchUrl", &DisplayModel::launchUrl)
      .Field("link", &DisplayModel::link)
      .Field("appName", &DisplayModel::appName)
      .Field("packageName", &DisplayModel::packageName)
      .Field("buttonText", &DisplayModel::buttonText)
      .Field("isNew", &DisplayModel::isNew)
      .Field("markType", &DisplayModel::markType)
      .Field("roundAngle", &DisplayModel::roundAngle);
  using D = DisplayInterstitialModel;
  lua::Record<D>("MoreGame.DisplayInterstitialModel")
      .Field("videoUrl", &D::videoUrl)
      .Field("duration", &D::duration)
      .Field("videoSkipDelay", &D::videoSkipDelay)
      .Field("gameIconUrl", &D::gameIconUrl)
      .Field("gameName", &D::gameName)
      .Field("gameDesc", &D::gameDesc)
      .Field("isShowSkip", &D::isShowSkip)
      .Field("bgUrl", &D::bgUrl)
      .Field("appLink", &D::appLink)
      .Field("packageName", &D::packageName)
      .Field("pictureId", &D::pictureId)
      .Field("pictureName", &D::pictureName)
      .Field("videoName", &D::videoName)
      .Field("videoId", &D::videoId);
  // Describe is given the record to fill in, so new fields of this model and the two below belong
  // in their Describe functions, not here.
  auto pic = lua::Record<PicMaterialModel>("MoreGame.PicMaterialModel");
  PicMaterialModel::Describe(pic);
  auto vid = lua::Record<VidMaterialModel>("MoreGame.VidMaterialModel");
  VidMaterialModel::Describe(vid);
  auto interstitial = lua::Record<InterstitialDataModel>("MoreGame.InterstitialDataModel");
  InterstitialDataModel::Describe(interstitial);
}

void BindVocabulary() {
  // The getters are lambdas, so what a function such as REPORT_BASE_URL() returns is fetched when
  // a script reads it and not frozen at registration. The constants are wrapped in std::string so
  // that scripts receive text. No setters are given.
  lua::Bind<C>("MoreGame.C")
      .StaticProperty("REPORT_BASE_URL", [] { return C::REPORT_BASE_URL(); })
      .StaticProperty("REPORT_URL_AD", [] { return C::REPORT_URL_AD(); })
      .StaticProperty("AD_ACTION_SHOW", [] { return std::string(C::AD_ACTION_SHOW); })
      .StaticProperty("AD_ACTION_CLICK", [] { return std::string(C::AD_ACTION_CLICK); })
      .StaticProperty("AD_SOURCE_INNER", [] { return std::string(C::AD_SOURCE_INNER); })
      .StaticProperty("AD_SHOW_TYPE_INTER", [] { return std::string(C::AD_SHOW_TYPE_INTER); })
      .StaticProperty("DEFAULT_URL_ANDROID", [] { return C::DEFAULT_URL_ANDROID(); })
      .StaticMethod("IsOpenableLink", [](const std::string& link) { return C::IsOpenableLink(link); });
}

// Names bound twice differ in their parameter lists. Log, LogWarning and LogError also accept an
// object as second argument, which is ignored; GetTexture accepts a forFetching flag, and the
// short form leaves that choice to the C++ method.
void BindWorker() {
  using M = PromoteManager;
  // Only isPromoteLogEnabled, currentInterstitial and OnMoreGameEntryDataFinished accept writes;
  // the other properties have a getter alone. Giving the last one an empty function unsets it,
  // after which it reads false.
  lua::Bind<M>("MoreGame.PromoteManager")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return M::Instance(); })
      .StaticMethod("Log", [](const std::string& text) { M::Log(text); })
      .StaticMethod("Log", [](const std::string& text, engine::Object*) { M::Log(text); })
      .StaticMethod("LogWarning", [](const std::string& text) { M::LogWarning(text); })
      .StaticMethod("LogWarning", [](const std::string& text, engine::Object*) { M::LogWarning(text); })
      .StaticMethod("LogError", [](const std::string& text) { M::LogError(text); })
      .StaticMethod("LogError", [](const std::string& text, engine::Object*) { M::LogError(text); })
      .StaticProperty("isPromoteLogEnabled", [] { return M::isPromoteLogEnabled(); },
                      [](bool on) { M::set_isPromoteLogEnabled(on); })
      .Method("DoInit", &M::DoInit)
      .Method("GetInterstitialDisplayModel", [](M& m) { return Copy(m.GetInterstitialDisplayModel()); })
      .Method("GetRandomDefault", [](M& m) { return Copy(m.GetRandomDefault()); })
      .Method("GetEntryTexAction", [](M& m) { return Copy(m.GetEntryTexAction()); })
      .Method("GetTexAction", [](M& m) { return Copy(m.GetTexAction()); })
      .Method("GetRandomIcon", [](M& m, bool selfFetch) { return Copy(m.GetRandomIcon(selfFetch)); })
      .Method("GetBanners", [](M& m) { return Copies(m.GetBanners()); })
      .Method("GetTables", [](M& m) { return Copies(m.GetTables()); })
      .Method("GetTexture", [](M& m, const std::string& address) { return m.GetTexture(address); })
      .Method("GetTexture", [](M& m, const std::string& address, bool forFetching) { return m.GetTexture(address, forFetching); })
      .Method("OnTextureFetched",
              [](M& m, std::shared_ptr<engine::Texture2D> texture, const std::string& address, bool dispose) {
                // The lambda holds a shared pointer of its own, so the texture stays alive for the
                // length of the call.
                m.OnTextureFetched(texture, address, dispose);
              })
      .Method("PlayClickSound", &M::PlayClickSound)
      .Method("ReportAd",
              [](M& m, const std::string& promoteAppId, const std::string& actionType, const std::string& pictureId,
                 const std::string& adSource, const std::string& adShowType, const std::string& adLocation,
                 const std::string& entranceSource, const std::string& videoName, const std::string& videoId,
                 const std::string& pictureName) {
                // All ten arguments are strings, so two swapped ones would still compile and the
                // report would carry each value in the other's place. The picture's id comes third
                // but its name last, after the video's name and id.
                m.ReportAd(promoteAppId, actionType, pictureId, adSource, adShowType, adLocation, entranceSource,
                           videoName, videoId, pictureName);
              })
      .Method("GetVideoShortLocalPath", &M::GetVideoShortLocalPath)
      .Method("GetVideoFullLocalPath", &M::GetVideoFullLocalPath)
      .Method("OnDestroy", &M::OnDestroy)
      .Property("isChinese", [](const M& m) { return m.isChinese(); })
      .Property("isInterstitialReady", [](M& m) { return m.isInterstitialReady(); })
      .Property("isIntertitialVideo", [](M& m) { return m.isIntertitialVideo(); })
      // Writing clears the current interstitial, whatever is given.
      .Property("currentInterstitial", [](M& m) { return Copy(m.currentInterstitial()); },
                [](M& m, std::optional<InterstitialDataModel>) { m.set_currentInterstitial(nullptr); })
      .Property("defaultIcon", [](M& m) { return m.defaultIcon(); })
      .Property("IsEntryDataReady", [](const M& m) { return m.IsEntryDataReady(); })
      .Property("isMoreGameEnabled", [](const M& m) { return m.isMoreGameEnabled(); })
      .Property("sessionFlag", [](M& m) { return m.sessionFlag(); })
      .Property("sessionId", [](M& m) { return m.sessionId(); })
      .Property("channel", [](const M& m) { return m.channel(); })
      .Property("appId", [](const M& m) { return m.appId(); })
      .Property("language", [](const M& m) { return m.language(); })
      .Property("deviceModel", [](const M& m) { return m.deviceModel(); })
      .Property("udid", [](const M& m) { return m.udid(); })
      .Property("version", [](const M& m) { return m.version(); })
      .Property("appKey", [](const M& m) { return m.appKey(); })
      .Property("launchTime", [](const M& m) { return m.launchTime(); })
      // A function to raise when the icon request is answered; reading tells whether one is set.
      .Property("OnMoreGameEntryDataFinished", [](const M& m) { return static_cast<bool>(m.OnMoreGameEntryDataFinished); },
                [](M& m, std::function<void(bool)> f) { m.OnMoreGameEntryDataFinished = std::move(f); });
}

}  // namespace

void RegisterPromotionBindings() {
  // PromoteManager is bound in the last step, so finding it means that the records and C were
  // bound before it. With BindWorker moved ahead of the others, this test would no longer show
  // that.
  if (lua::detail::Registry::Get().FindClass(typeid(PromoteManager))) return;
  BindRecords();
  BindVocabulary();
  BindWorker();
}
