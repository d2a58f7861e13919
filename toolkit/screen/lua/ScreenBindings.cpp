/*
 * Makes the screen components, the UI root tools and the atlas image available to Lua, and
 * registers the component types by name with the engine's factory. RegisterToolkitScreenBindings
 * is the entry point: it brings in the engine bindings, then the component types, then three
 * groups of Lua classes. The two registrations have different lifetimes: the factory names are
 * entered once per process, while the Lua classes are bound again whenever the registry no longer
 * holds them.
 */
#include "toolkit/screen/lua/ScreenBindings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Canvas.h"
#include "toolkit/screen/ScreenAdaptation.h"
#include "toolkit/screen/VuiTools.h"

namespace {

namespace lua = engine::lua;

// The simulated rectangles and the last applied area are not bound, so scripts can choose a
// simulated device but not change its numbers. A script that needs the new area at once can call
// Refresh itself, as Update would do it only on a later frame.
void BindScreenRule() {
  lua::Enum<SimDevice>("SimDevice")
      .Value("None", SimDevice::None)
      .Value("iPhoneX", SimDevice::iPhoneX)
      .Value("iPhoneXsMax", SimDevice::iPhoneXsMax);
  lua::Bind<SafeArea>("SafeArea")
      .Base<engine::Component>()
      .Field("Sim", &SafeArea::Sim)
      .Field("ConformX", &SafeArea::ConformX)
      .Field("ConformY", &SafeArea::ConformY)
      .Field("Logging", &SafeArea::Logging)
      .Method("GetSafeArea", &SafeArea::GetSafeArea)
      .Method("Refresh", &SafeArea::Refresh)
      .Method("ApplySafeArea", &SafeArea::ApplySafeArea)
      .StaticMethod("IsNotchScreen", &SafeArea::IsNotchScreen);
  using Utils = Commons::Utils;
  lua::Bind<Utils>("Commons.Utils").StaticMethod("GetScreenType", &Utils::GetScreenType);
  lua::Enum<Utils::ScreenType>("Commons.Utils.ScreenType")
      .Value("Pad", Utils::ScreenType::Pad)
      .Value("NormalPhone", Utils::ScreenType::NormalPhone)
      .Value("NotchPhone", Utils::ScreenType::NotchPhone);
}

// The anchor re-applies itself from Update, so a script only has to write its fields. The layer
// scalers and the camera setting work from Awake or Start and their Apply is not bound, so writing
// their fields after those calls does not by itself change the scale or the camera size.
void BindAnchorsAndLayers() {
  using P = GameViewAnchorPos;
  lua::Enum<P>("GameViewAnchorPos")
      .Value("Top_Left", P::Top_Left)
      .Value("Top_Right", P::Top_Right)
      .Value("Top", P::Top)
      .Value("Left", P::Left)
      .Value("Right", P::Right)
      .Value("Bottom", P::Bottom)
      .Value("Bottom_Left", P::Bottom_Left)
      .Value("Bottom_Right", P::Bottom_Right)
      .Value("Center", P::Center);
  // AnchorPoint stays on the C++ side; scripts choose a point through anchorPostion, whose values
  // come from the enum bound above.
  lua::Bind<GameViewAnchor>("GameViewAnchor")
      .Base<engine::Component>()
      .Field("ConformX", &GameViewAnchor::ConformX)
      .Field("ConformY", &GameViewAnchor::ConformY)
      .Field("followCamera", &GameViewAnchor::followCamera)
      .Field("anchorPostion", &GameViewAnchor::anchorPostion)
      .Field("Sim", &GameViewAnchor::Sim)
      .Method("GetSafeArea", &GameViewAnchor::GetSafeArea)
      .Method("Refresh", &GameViewAnchor::Refresh)
      .Method("ApplySafeArea", &GameViewAnchor::ApplySafeArea)
      .StaticMethod("IsIphoneXSeries", &GameViewAnchor::IsIphoneXSeries);
  lua::Bind<KPLibraryOrvaneVui::GameViewLayerScalar>("KPLibraryOrvaneVui.GameViewLayerScalar")
      .Base<engine::Component>()
      .Field("referenceCanvas", &KPLibraryOrvaneVui::GameViewLayerScalar::referenceCanvas);
  lua::Bind<Native2DLayerScaler>("Native2DLayerScaler")
      .Base<engine::Component>()
      .Field("referenceCanvas", &Native2DLayerScaler::referenceCanvas);
  using Cam = Native2dCamera2DSetting;
  lua::Enum<Cam::FixType>("Native2dCamera2DSetting.FixType")
      .Value("FixWidth", Cam::FixType::FixWidth)
      .Value("FixHeight", Cam::FixType::FixHeight);
  lua::Bind<Cam>("Native2dCamera2DSetting")
      .Base<engine::Component>()
      .Field("designWidth", &Cam::designWidth)
      .Field("designHeight", &Cam::designHeight)
      .Field("fixType", &Cam::fixType);
}

// Lambdas stand where a member cannot be bound directly: GetUIRootSrc is overloaded with a
// template, and FindInParents is a template with no type to pick from Lua. For scripts,
// FindInParents gives null for any object and Broadcast does nothing.
void BindVuiTools() {
  // Both constants have a getter and no setter, so scripts can read but not assign them. UIROOT is
  // handed over as a std::string built on each read.
  lua::Bind<GameConfigPath>("GameConfigPath")
      .StaticProperty("UIROOT", [] { return std::string(GameConfigPath::UIROOT); })
      .StaticProperty("UICAMERADEPTH", [] { return GameConfigPath::UICAMERADEPTH; });
  // uiCamera and uiRoot have setters as well, so a script can replace either one without going
  // through SetUI. Such an assignment only changes the reference; it adds no canvas, camera or
  // scaler.
  lua::Bind<VuiTools>("VuiTools")
      .StaticProperty(
          "uiCamera", [] { return VuiTools::uiCamera.get(); }, [](engine::Camera* c) { VuiTools::uiCamera = c; })
      .StaticProperty(
          "uiRoot", [] { return VuiTools::uiRoot.get(); }, [](engine::ui::Canvas* c) { VuiTools::uiRoot = c; })
      .StaticMethod("SetUI", &VuiTools::SetUI)
      .StaticMethod("AddButton",
                    [](engine::GameObject* parent, std::shared_ptr<engine::Sprite> sprite,
                       std::function<void()> onClick) { return VuiTools::AddButton(parent, sprite, std::move(onClick)); })
      .StaticMethod("AddSprite",
                    [](engine::GameObject* go, std::shared_ptr<engine::Sprite> sprite, std::optional<int> depth) {
                      // The depth may be left out in Lua and then becomes 0, which gives the same
                      // image as any other value.
                      return VuiTools::AddSprite(go, sprite, depth.value_or(0));
                    })
      .StaticMethod("UICamera", &VuiTools::UICamera)
      .StaticMethod("GetUIRootSrc", [](const std::string& type) { return VuiTools::GetUIRootSrc(type); })
      .StaticMethod("FindInParents", [](engine::GameObject*) -> engine::GameObject* { return nullptr; })
      .StaticMethod("Broadcast", &VuiTools::Broadcast);
  lua::Bind<AtlasImage>("AtlasImage")
      .Base<engine::ui::Image>()
      .Property("spriteName", &AtlasImage::spriteName, &AtlasImage::set_spriteName)
      .Property("spriteAtlas", &AtlasImage::spriteAtlas, &AtlasImage::set_spriteAtlas);
}

}  // namespace

// The static local runs its initialiser once, even with several callers, so repeated calls do not
// register a name twice.
void RegisterToolkitScreenTypes() {
  static const bool done = [] {
    engine::ComponentFactory::Register<SafeArea>("SafeArea");
    engine::ComponentFactory::Register<GameViewAnchor>("GameViewAnchor");
    // Registered without its namespace, unlike the Lua class name. VuiTools::GetUIRootSrc cuts a
    // dotted name down to this simple form before it compares.
    engine::ComponentFactory::Register<KPLibraryOrvaneVui::GameViewLayerScalar>("GameViewLayerScalar");
    engine::ComponentFactory::Register<Native2DLayerScaler>("Native2DLayerScaler");
    engine::ComponentFactory::Register<Native2dCamera2DSetting>("Native2dCamera2DSetting");
    engine::ComponentFactory::Register<AtlasImage>("AtlasImage");
    return true;
  }();
  (void)done;
}

// SafeArea stands for the whole set: if its class is in the registry, everything here has been
// bound already. The engine bindings come first because the classes below name engine::Component
// and engine::ui::Image as their bases.
void RegisterToolkitScreenBindings() {
  if (lua::detail::Registry::Get().FindClass(typeid(SafeArea))) return;
  lua::RegisterEngineBindings();
  RegisterToolkitScreenTypes();
  BindScreenRule();
  BindAnchorsAndLayers();
  BindVuiTools();
}
