/*
 * Exposes the toolkit's image and helper components to Lua and registers them with the component
 * factory under the same names. RegisterToolkitUiImageBindings is the entry point: it brings in
 * the engine and painting bindings, then the factory types, then the classes bound here. Factory
 * registration happens once per process, while the bindings depend on what the Lua registry
 * currently holds.
 */
#include "toolkit/ui/lua/UiImageBindings.h"

#include <functional>
#include <memory>

#include "engine/assets/ComponentFactory.h"
#include "engine/render/Camera.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "painting/lua/PaintingBindings.h"
#include "toolkit/ui/AdvancedImage.h"
#include "toolkit/ui/AnimateTiledTexture.h"
#include "toolkit/ui/CameraFacing.h"
#include "toolkit/ui/ExtendImage.h"

namespace {

namespace lua = engine::lua;

void BindImages() {
  using A = AdvancedImage;
  // Values that shape the mesh are bound as properties, so a script's write goes through the
  // setter and marks the vertices dirty. The hit settings are plain fields because they are read
  // afresh at each touch test and need no rebuild.
  lua::Bind<A>("AdvancedImage")
      .Base<engine::ui::Image>()
      .Property("visible", &A::visible, &A::set_visible)
      .Property("enabledPopulateMesh", &A::enabledPopulateMesh, &A::set_enabledPopulateMesh)
      .Property("IsUseSpriteMesh", &A::IsUseSpriteMesh, &A::set_IsUseSpriteMesh)
      .Property("horizontalMirror", &A::horizontalMirror, &A::set_horizontalMirror)
      .Property("verticalMirror", &A::verticalMirror, &A::set_verticalMirror)
      .Property("fillBorders", &A::fillBorders, &A::set_fillBorders)
      .Field("hitArea", &A::hitArea)
      .Field("useSpriteHitArea", &A::useSpriteHitArea)
      .Field("hitScale", &A::hitScale)
      .Method("UpdateVisible", &A::UpdateVisible)
      .Method("SetNativeSize", &A::SetNativeSize)
      .Method("IsRaycastLocationValid", &A::IsRaycastLocationValid);
  lua::Bind<ExtendImage>("ExtendImage")
      .Base<engine::ui::Image>()
      .Property("extend", &ExtendImage::extend, &ExtendImage::set_extend)
      .Method("SetNativeSize", &ExtendImage::SetNativeSize);
  lua::Bind<ExtendRawImage>("ExtendRawImage")
      .Base<engine::ui::RawImage>()
      .Property("extend", &ExtendRawImage::extend, &ExtendRawImage::set_extend)
      .Method("SetNativeSize", &ExtendRawImage::SetNativeSize);
}

void BindHelpers() {
  using T = AnimateTiledTexture;
  // These fields are written without a setter. A new _columns, _rows, _scale or _buffer reaches
  // _textureSize at the next OnEnable or ChangeMaterial, whereas _framesPerSecond is read again
  // before each wait. The loop's limit is taken from _rows and _columns when the routine starts.
  lua::Bind<T>("AnimateTiledTexture")
      .Base<engine::Component>()
      .Field("_columns", &T::_columns)
      .Field("_rows", &T::_rows)
      .Field("_scale", &T::_scale)
      .Field("_offset", &T::_offset)
      .Field("_buffer", &T::_buffer)
      .Field("_framesPerSecond", &T::_framesPerSecond)
      .Field("_playOnce", &T::_playOnce)
      .Field("_disableUponCompletion", &T::_disableUponCompletion)
      .Field("_enableEvents", &T::_enableEvents)
      .Field("_playOnEnable", &T::_playOnEnable)
      .Field("_newMaterialInstance", &T::_newMaterialInstance)
      .Field("_index", &T::_index)
      .Field("_textureSize", &T::_textureSize)
      .Field("_isPlaying", &T::_isPlaying)
      .Method("Play", &T::Play)
      .Method("ChangeMaterial", &T::ChangeMaterial)
      // The id it returns un-registers the callback.
      .Method("RegisterCallback", [](T& t, std::function<void()> callback) { return t.RegisterCallback(callback); })
      .Method("UnRegisterCallback", &T::UnRegisterCallback);
  lua::Enum<CameraFacing::Axis>("CameraFacing.Axis")
      .Value("up", CameraFacing::Axis::up)
      .Value("down", CameraFacing::Axis::down)
      .Value("left", CameraFacing::Axis::left)
      .Value("right", CameraFacing::Axis::right)
      .Value("forward", CameraFacing::Axis::forward)
      .Value("back", CameraFacing::Axis::back);
  // GetAxis is static, so it needs no component; it takes a CameraFacing.Axis value and returns
  // the vector for it.
  lua::Bind<CameraFacing>("CameraFacing")
      .Base<engine::Component>()
      .Field("referenceCamera", &CameraFacing::referenceCamera)
      .Field("reverseFace", &CameraFacing::reverseFace)
      .Field("axis", &CameraFacing::axis)
      .StaticMethod("GetAxis", &CameraFacing::GetAxis);
}

}  // namespace

void RegisterToolkitUiTypes() {
  // The initialiser of a local static runs once, even when several threads arrive together, so
  // repeated calls do not register the names twice.
  static const bool done = [] {
    engine::ComponentFactory::Register<AdvancedImage>("AdvancedImage");
    engine::ComponentFactory::Register<ExtendImage>("ExtendImage");
    engine::ComponentFactory::Register<ExtendRawImage>("ExtendRawImage");
    engine::ComponentFactory::Register<AnimateTiledTexture>("AnimateTiledTexture");
    engine::ComponentFactory::Register<CameraFacing>("CameraFacing");
    return true;
  }();
  (void)done;
}

void RegisterToolkitUiImageBindings() {
  // AdvancedImage stands for the whole set: if the registry knows it, nothing is bound again. Once
  // the registry no longer holds it, the next call binds everything here anew, which a static flag
  // like the one above would prevent.
  if (lua::detail::Registry::Get().FindClass(typeid(AdvancedImage))) return;
  lua::RegisterEngineBindings();
  RegisterPaintingBindings();  // engine.Material
  RegisterToolkitUiTypes();
  BindImages();
  BindHelpers();
}
