// The local game state for scripts.
#include "content/lua/ContentBindingParts.h"

namespace content_parts {

// Binds the plain members of the local game state; BindLocalStatePictures adds the picture methods
// to the same two classes.
void BindLocalState() {
  lua::Enum<GameState>("GameState")
      .Value("NotInstall", GameState::NotInstall)
      .Value("CanUpdate", GameState::CanUpdate)
      .Value("Latest", GameState::Latest);
  lua::Record<MainAppStateInfo>("MainAppStateInfo")
      .Field("minVersion", &MainAppStateInfo::minVersion)
      .Field("version", &MainAppStateInfo::version);

  using G = GameStateInfo;
  // A script can create a game with "new" and put it into the map mLocalGameStateInfo. The
  // gameState field is bound directly to the member, so assigning it stores the value without
  // running SetGameState.
  lua::Bind<G>("GameStateInfo")
      .StaticMethod("new", [] { return std::make_shared<G>(); })
      .Field("gameName", &G::gameName)
      .Field("gameState", &G::gameState)
      .Field("isNewGame", &G::isNewGame)
      .Field("showName", &G::showName)
      .Field("version", &G::version)
      .Field("iconInfo", &G::iconInfo)
      .Field("adPic", &G::adPic)
      .Method("GetGameState", &G::GetGameState)
      .Method("SetGameState", &G::SetGameState)
      .Event("OnIconDownloadCallback", &G::OnIconDownloadCallback)
      .Event("OnAdPicDownloadCallback", &G::OnAdPicDownloadCallback)
      .Event("OnGameStateChangeCallback", &G::OnGameStateChangeCallback);

  // The host's own maps, in file order: games a script adds are kept and saved.
  using L = LocalGameStateInfo;
  // Instance and localGameStateInfoFileName have a getter and no setter, so scripts can read them
  // but not replace them, unlike SummaryModel.Instance.
  lua::Bind<L>("LocalGameStateInfo")
      .StaticProperty("Instance", [] { return L::Instance(); })
      .StaticMethod("Load", &L::Load)
      .StaticProperty("localGameStateInfoFileName", [] { return L::localGameStateInfoFileName; })
      .Method("Save", &L::Save)
      .Method("GetGameList", &L::GetGameList)
      .Method("GetGameStateInfo", &L::GetGameStateInfo)
      .Method("GetBannerInfo", &L::GetBannerInfo)
      .Field("mLocalGameStateInfo", &L::mLocalGameStateInfo)
      .Field("mLocalBannerInfoDic", &L::mLocalBannerInfoDic)
      .Field("mLocalMainAppStateInfo", &L::mLocalMainAppStateInfo)
      .Field("MainResourcesManifest", &L::MainResourcesManifest)
      .Field("SugGameResourcesManifest", &L::SugGameResourcesManifest)
      .Field("ResAssetBundleInfo", &L::ResAssetBundleInfo)
      .Event("OnBannerDownloadCallback", &L::OnBannerDownloadCallback);
}

// ---- local game state: pictures and their downloads
void BindLocalStatePictures() {
  using G = GameStateInfo;
  // Binding the same type under the same name again extends the class begun in BindLocalState. The
  // two downloads need lambdas because the routine they return has to be wrapped by RoutineValue.
  lua::Bind<G>("GameStateInfo")
      .Method("GetIcon", &G::GetIcon)
      .Method("DownloadIcon", [](G& g) { return lua::RoutineValue(g.DownloadIcon()); })
      .Method("DownloadAdPic", [](G& g) { return lua::RoutineValue(g.DownloadAdPic()); });
  using L = LocalGameStateInfo;
  // GetAdPicTexture is told apart by its second argument: ("paint", "wide") asks for the list of a
  // subtype, ("paint", 2) for a single texture. The index is passed on as received, with no shift
  // between Lua's and C++'s way of counting.
  lua::Bind<L>("LocalGameStateInfo")
      .Method("GetBannerTexture", &L::GetBannerTexture)
      // (game, subtype) -> list or nil; (game, index) -> texture or nil
      .Method("GetAdPicTexture",
              [](const L& l, const std::string& game, const std::string& subtype) {
                // The lambda's parameter types pick the C++ overload; the bare name
                // &L::GetAdPicTexture would not say which one is meant.
                return l.GetAdPicTexture(game, subtype);
              })
      .Method("GetAdPicTexture",
              [](const L& l, const std::string& game, int index) { return l.GetAdPicTexture(game, index); })
      .Method("DownloadBanner", [](L& l) { return lua::RoutineValue(l.DownloadBanner()); });
}

}  // namespace content_parts
