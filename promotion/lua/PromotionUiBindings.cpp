/*
 * Exposes the promotion screens to Lua: paged views, images, the more-games buttons and page,
 * interstitial panels, promoted icons and the static coordinator. Lambdas stand where a C++ member
 * does not fit a script directly: they turn handles into raw pointers, let callbacks be left out,
 * and convert between optionals and shared pointers. Properties that hold a callback read back as
 * true or false, not as the function.
 */
#include "promotion/lua/PromotionUiBindings.h"

#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/lua/PagedScrollBindings.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "promotion/ui/EmbededMoreGameScript.h"
#include "promotion/ui/IconScript.h"
#include "promotion/ui/InterstitialPanels.h"
#include "promotion/ui/MoreGameButtons.h"
#include "promotion/ui/PageIndicator.h"
#include "promotion/ui/PageView.h"
#include "promotion/ui/PromoteUIManager.h"
#include "promotion/ui/PromoteUIScript.h"
#include "promotion/ui/RoundCornerRawImage.h"
#include "promotion/ui/WebImage.h"

namespace lua = engine::lua;
using namespace MoreGame::UI;

namespace {

// The paged-scroll bindings go first because PageView and PageIndicator name engine paging classes
// as their bases.
void BindPages() {
  lua::RegisterPagedScrollBindings();
  lua::Bind<PageView>("MoreGame.UI.PageView")
      .Base<engine::ui::PagedScrollRect>()
      .Method("ShowPage", &PageView::ShowPage)
      .Property("totalPage", &PageView::totalPage)
      .Property("pageIndicator", [](PageView& v) { return v.pageIndicator.get(); },
                [](PageView& v, PageIndicator* dots) { v.pageIndicator = dots; });
  // The iPage getter returns a typed null, so both halves of the property deal in PageView*. A
  // script that reads it gets no view, even after setting one.
  lua::Bind<PageIndicator>("MoreGame.UI.PageIndicator")
      .Base<engine::ui::PageDots>()
      .Method("Build", &PageIndicator::Build)
      // Write-only: the paged view the dots turn.
      .Property("iPage", [](PageIndicator&) { return static_cast<PageView*>(nullptr); },
                [](PageIndicator& d, PageView* view) { d.set_iPage(view); })
      .Field("isInit", &PageIndicator::isInit);
}

// RoundCornerRawImage is bound before WebImage, which names it as its base, so Radius and
// TriangleNum are written out once for both.
void BindImages() {
  using MoreGame::RoundCornerRawImage;
  using MoreGame::WebImage;
  lua::Bind<RoundCornerRawImage>("MoreGame.RoundCornerRawImage")
      .Base<engine::ui::RawImage>()
      .Property("Radius", [](const RoundCornerRawImage& i) { return i.Radius; },
                [](RoundCornerRawImage& i, float r) {
                  i.Radius = r;
                  // Storing the radius alone would leave the mesh as already built; this marks it
                  // for rebuilding.
                  i.SetVerticesDirty();
                })
      .Property("TriangleNum", [](const RoundCornerRawImage& i) { return i.TriangleNum; },
                [](RoundCornerRawImage& i, int n) {
                  i.TriangleNum = n;
                  i.SetVerticesDirty();
                });
  using Texture = std::shared_ptr<engine::Texture2D>;
  lua::Bind<WebImage>("MoreGame.WebImage")
      .Base<RoundCornerRawImage>()
      .Field("url", &WebImage::url)
      .Property("extend", &WebImage::extend, &WebImage::set_extend)
      .Method("SetNativeSize", &WebImage::SetNativeSize)
      // Functions to set; reading tells whether one is set.
      .Property("fetchImageAction", [](const WebImage& i) { return static_cast<bool>(i.fetchImageAction); },
                [](WebImage& i, std::function<Texture(std::string)> f) {
                  // An empty function must be stored as empty. Wrapped in the lambda it would
                  // count as set: the property would read true, and a call would throw
                  // std::bad_function_call.
                  if (!f) i.fetchImageAction = nullptr;
                  else i.fetchImageAction = [f](const std::string& address) { return f(address); };
                })
      .Property("cacheImageAction", [](const WebImage& i) { return static_cast<bool>(i.cacheImageAction); },
                [](WebImage& i, std::function<void(Texture, std::string, bool)> f) {
                  if (!f) i.cacheImageAction = nullptr;
                  else
                    i.cacheImageAction = [f](const Texture& t, const std::string& address, bool release) {
                      // The script's function takes the pointer and the address by value, so it
                      // gets its own copies and can keep the texture alive past this call.
                      f(t, address, release);
                    };
                });
}

void BindMoreGamesPage() {
  using MoreGame::MoreGameButtonScript;
  using MoreGame::PromoteUIScript;
  using B = MoreGameButtonScript;
  using engine::ui::RawImage;
  // DefaultIcon may hold another kind of texture than Texture2D. The cast in its getter then gives
  // null, so a null read does not prove that no icon is set.
  lua::Bind<B>("MoreGame.MoreGameButtonScript")
      .Base<engine::Component>()
      .Method("Show", [](B& b, std::optional<std::function<void()>> onClickClose) {
        // A left-out callback becomes an empty std::function, so scripts can call Show with or
        // without one.
        return b.Show(onClickClose.value_or(nullptr));
      })
      .Method("Hide", &B::Hide)
      .Property("zh", [](B& b) { return b.zh.get(); }, [](B& b, RawImage* i) { b.zh = i; })
      .Property("en", [](B& b) { return b.en.get(); }, [](B& b, RawImage* i) { b.en = i; })
      // A function to set; reading tells whether one is set.
      .Property("OnClick", [](const B& b) { return static_cast<bool>(b.OnClick); },
                [](B& b, std::function<void()> f) { b.OnClick = std::move(f); })
      .Property("DefaultIcon", [](B& b) { return std::dynamic_pointer_cast<engine::Texture2D>(b.DefaultIcon); },
                [](B& b, std::shared_ptr<engine::Texture2D> t) { b.DefaultIcon = std::move(t); })
      .Field("DefaultURL", &B::DefaultURL)
      .Property("clickSound", [](B& b) { return b.clickSound; },
                [](B& b, std::shared_ptr<engine::AudioClip> c) { b.clickSound = std::move(c); })
      .Property("popupSound", [](B& b) { return b.popupSound; },
                [](B& b, std::shared_ptr<engine::AudioClip> c) { b.popupSound = std::move(c); })
      .Property("isChinese", &B::isChinese);
  // Bound with its base and no members of its own, so scripts can handle the type as a component.
  lua::Bind<MoreGame::MoreGameBigButton>("MoreGame.MoreGameBigButton").Base<engine::Component>();
  using S = PromoteUIScript;
  lua::Bind<S>("MoreGame.PromoteUIScript")
      .Base<engine::Component>()
      // The functions after the language are not used: the page takes the worker's data.
      .Method("OpenP1", [](S& s, bool chinese) { s.OpenP1(chinese); })
      .Method("OpenP1", [](S& s, bool chinese, std::function<void()>, std::function<void()>, std::function<void()>) {
        s.OpenP1(chinese);
      })
      .Method("OnClickMoreGame", [](S& s, std::optional<std::function<void()>> onClickClose) {
        s.OnClickMoreGame(onClickClose.value_or(nullptr));
      })
      .Method("CloseAll", &S::CloseAll)
      .Property("MoreGameButton", &S::MoreGameButton);
}

// The lambdas here take a DisplayInterstitialModel, whose record is registered by
// RegisterPromotionBindings and not by this group.
void BindInterstitials() {
  using namespace MoreGame;
  using M = DisplayInterstitialModel;
  lua::Bind<InterstitialPicPanel>("MoreGame.InterstitialPicPanel")
      .Base<engine::Component>()
      .Method("SetData", &InterstitialPicPanel::SetData)
      .Method("Close", &InterstitialPicPanel::Close);
  lua::Bind<InterstitialVideoPanel>("MoreGame.InterstitialVideoPanel")
      .Base<engine::Component>()
      .Method("SetData", &InterstitialVideoPanel::SetData)
      .Method("OnClickPlay", &InterstitialVideoPanel::OnClickPlay);
  // The callbacks come in the order finished, skip, play. They share one type, so a swap would
  // compile and tie a script's function to the wrong event.
  lua::Bind<VideoPlayPanel>("MoreGame.VideoPlayPanel")
      .Base<engine::Component>()
      .Method("SetData", [](VideoPlayPanel& p, const M& m, std::function<void()> finished, std::function<void()> skip,
                            std::function<void()> play) { p.SetData(m, finished, skip, play); });
  lua::Bind<FinalPanel>("MoreGame.FinalPanel")
      .Base<engine::Component>()
      .Method("SetData", [](FinalPanel& p, const M& m, std::function<void()> close, std::function<void()> play) {
        // Here the order is close, then play; there is no third callback as in the video panel.
        p.SetData(m, close, play);
      });
}

void BindPromotedIcon() {
  using namespace MoreGame;
  using E = EmbededMoreGameScript;
  lua::Enum<MoreGameType>("MoreGame.MoreGameType")
      .Value("moregame_butt_main_entry", MoreGameType::moregame_butt_main_entry)
      .Value("moregame_butt_game_own", MoreGameType::moregame_butt_game_own);
  // The script field MoreGameType maps to the member moreGameType and shares its name with the
  // enum bound above. Both visibility queries accept a missing camera and pass null for it.
  lua::Bind<E>("MoreGame.EmbededMoreGameScript")
      .Base<engine::Component>()
      .Property("mRawImage", &E::mRawImage)
      .Property("audioSource", &E::audioSource)
      .Field("isDragged", &E::isDragged)
      .Field("isEmbedded", &E::isEmbedded)
      .Field("MoreGameType", &E::moreGameType)
      .Field("IsShowAdCornerMark", &E::IsShowAdCornerMark)
      .Field("CornerSizeScale", &E::CornerSizeScale)
      .Field("isClickable", &E::isClickable)
      .Field("mCurrentUrl", &E::mCurrentUrl)
      .Method("SetGameIcon", &E::SetGameIcon)
      .Method("SetCornerMark", &E::SetCornerMark)
      .Method("OnMoreGameClicked", &E::OnMoreGameClicked)
      .Method("PlayClickSound", &E::PlayClickSound)
      .StaticMethod("GetAllVisibleScripts",
                    [](std::optional<engine::Camera*> camera) { return E::GetAllVisibleScripts(camera.value_or(nullptr)); })
      .StaticMethod("GetAllVisibleBigMoreGame", [](std::optional<engine::Camera*> camera) {
        return E::GetAllVisibleBigMoreGame(camera.value_or(nullptr));
      });
  // Scripts deal in optional DisplayModel values and the component in shared pointers, so
  // SetAction puts an adapter between the two.
  lua::Bind<IconScript>("MoreGame.IconScript")
      .Base<engine::Component>()
      .Method("SetAction",
              [](IconScript& i, std::function<std::optional<DisplayModel>()> source, std::shared_ptr<engine::Texture2D> icon) {
                // Stays empty when no source is given, so SetAction receives an empty function
                // instead of a wrapper that would throw when called.
                IconScript::Source wrapped;
                if (source) wrapped = [source]() -> std::shared_ptr<DisplayModel> {
                  std::optional<DisplayModel> m = source();
                  // Each call makes a new object from the returned value, so two calls give
                  // separate models even for the same entry. An empty result becomes null.
                  return m ? std::make_shared<DisplayModel>(*m) : nullptr;
                };
                i.SetAction(std::move(wrapped), std::move(icon));
              })
      .Method("OnClicked", &IconScript::OnClicked)
      .Method("ChangeTexture", &IconScript::ChangeTexture);
  lua::Bind<NativeCachedFile>("MoreGame.NativeCachedFile")
      .StaticMethod("Load", [](const std::string& address) { return NativeCachedFile::Load(address); });
  lua::Bind<DragScrollRect>("MoreGame.DragScrollRect")
      .Base<engine::Component>()
      .Property("scrollRect", [](DragScrollRect& d) { return d.scrollRect.get(); },
                [](DragScrollRect& d, engine::ui::ScrollRect* s) { d.scrollRect = s; });
}

void BindCoordinator() {
  using MoreGame::PromoteUIManager;
  using U = PromoteUIManager;
  // The static variables are read inside lambdas, so scripts see the value at the time of reading
  // and not the one at registration. isRewardShow alone has a setter here; the other flags and
  // showCount can only be read.
  lua::Bind<U>("MoreGame.PromoteUIManager")
      .StaticMethod("InitCallback", &U::InitCallback)
      .StaticMethod("CheckMoreGameStatus", &U::CheckMoreGameStatus)
      .StaticMethod("CheckAdStatus", &U::CheckAdStatus)
      .StaticMethod("ShowAds", &U::ShowAds)
      .StaticMethod("ShowInterstitial", &U::ShowInterstitial)
      .StaticProperty("isMoreGameCanShow", [] { return U::isMoreGameCanShow(); })
      .StaticProperty("instertitialObject", [] { return U::instertitialObject.get(); })
      .StaticProperty("isBannerShow", [] { return U::isBannerShow; })
      .StaticProperty("isMoreGameShow", [] { return U::isMoreGameShow; })
      .StaticProperty("isInterstitialShow", [] { return U::isInterstitialShow; })
      .StaticProperty("isRewardShow", [] { return U::isRewardShow; }, [](bool v) { U::isRewardShow = v; })
      .StaticProperty("showCount", [] { return U::showCount; });
}

}  // namespace

void RegisterPromotionUiBindings() {
  // One class stands for the whole set: PageView is bound in the first group, so once it is found
  // no group runs again. If its binding is ever taken out, another class has to serve here, or a
  // repeated call would register everything twice.
  if (lua::detail::Registry::Get().FindClass(typeid(PageView))) return;
  BindPages();
  BindImages();
  BindMoreGamesPage();
  BindInterstitials();
  BindPromotedIcon();
  BindCoordinator();
}
