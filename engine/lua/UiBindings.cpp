/*
 * Publishes the UI drawing layer to Lua: rectangles, sprites, canvases, graphics, images and
 * masks, each under a dotted script name. One entry point runs four registration functions in
 * turn. They share one piece of state, the type registry, which each function asks for a marker
 * class before it adds anything. Inside a function, a Bind or Enum call opens a chain that ties
 * script names to C++ members. Lambdas step in where a signature needs adapting, such as out
 * parameters, optional arguments or handle fields.
 */
#include "engine/lua/UiBindings.h"

#include <optional>

#include "engine/lua/Lua.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace engine::lua {

using namespace engine::ui;

// Each part guards itself with a different marker class (RectTransform, PointerEventData,
// Selectable, Text), so a second call here falls through all four without adding anything.
void RegisterUiBindings() {
  // Graphics go first because Text, registered last, names Graphic as its base. Events come before
  // controls, so PointerEventData is already registered when ScrollRect's drag methods, which take
  // one, are bound.
  RegisterUiGraphicBindings();
  RegisterUiEventBindings();
  RegisterUiControlBindings();
  RegisterUiTextBindings();
}

void RegisterUiGraphicBindings() {
  // RectTransform stands for the whole function: once it is registered, nothing below runs. A
  // binding added here is therefore skipped too if RectTransform was registered elsewhere first,
  // and moving RectTransform out of this function would disable the guard.
  if (detail::Registry::Get().FindClass(typeid(RectTransform))) return;
  // The string names are what scripts spell, so renaming one breaks scripts even though the C++
  // still compiles. The enum's name is nested under that of its class.
  Enum<RectTransform::Edge>("engine.RectTransform.Edge")
      .Value("Left", RectTransform::Edge::Left)
      .Value("Right", RectTransform::Edge::Right)
      .Value("Top", RectTransform::Edge::Top)
      .Value("Bottom", RectTransform::Edge::Bottom);
  Enum<RectTransform::Axis>("engine.RectTransform.Axis")
      .Value("Horizontal", RectTransform::Axis::Horizontal)
      .Value("Vertical", RectTransform::Axis::Vertical);
  // Properties with two accessors go through the set_ functions when a script writes them, so
  // whatever work a setter does still happens. rect is given a getter only, so scripts change the
  // rectangle through anchors, offsets, sizeDelta or the two sizing methods.
  Bind<RectTransform>("engine.RectTransform")
      .Base<Transform>()
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax)
      .Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta)
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::set_anchoredPosition)
      .Property("anchoredPosition3D", &RectTransform::anchoredPosition3D, &RectTransform::set_anchoredPosition3D)
      .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::set_offsetMin)
      .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::set_offsetMax)
      .Property("rect", &RectTransform::rect)
      .Method("GetWorldCorners", [](RectTransform& rt) {
        // The corners are copied out of their container into a vector, so the script gets a
        // snapshot that later moves of the rectangle don't update.
        auto c = rt.worldCorners();
        return std::vector<Vector3>(c.begin(), c.end());
      })
      .Method("GetLocalCorners", [](RectTransform& rt) {
        // The C++ call fills a caller-supplied array of exactly four corners. The lambda owns that
        // array and returns its contents, so scripts pass no buffer.
        std::array<Vector3, 4> c;
        rt.GetLocalCorners(c);
        return std::vector<Vector3>(c.begin(), c.end());
      })
      .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors)
      .Method("SetInsetAndSizeFromParentEdge", &RectTransform::SetInsetAndSizeFromParentEdge);
  // These entries are static: the rectangle is an ordinary first argument, and the lambdas forward
  // to free functions, not to members of RectTransformUtility.
  Bind<RectTransformUtility>("engine.RectTransformUtility")
      .StaticMethod("RectangleContainsScreenPoint",
                    [](RectTransform* rt, Vector2 p, Camera* cam) { return RectangleContainsScreenPoint(rt, p, cam); })
      .StaticMethod("ScreenPointToLocalPointInRectangle",
                    [](RectTransform* rt, Vector2 p, Camera* cam, Out<Vector2>& local) {
                      Vector2 v;
                      // The conversion writes to a plain local first, since its last parameter is
                      // a Vector2 and not the Out wrapper that carries the value back to the
                      // script.
                      bool ok = ScreenPointToLocalPointInRectangle(rt, p, cam, v);
                      // The point is handed over whether or not the conversion succeeded, so a
                      // script must check the returned bool before it uses the point.
                      local = v;
                      return ok;
                    })
      .StaticMethod("ScreenPointToWorldPointInRectangle",
                    [](RectTransform* rt, Vector2 p, Camera* cam, Out<Vector3>& world) {
                      Vector3 v;
                      // Same pattern as the local-point version, with a Vector3 result: success is
                      // the return value and the point travels through the Out parameter, even on
                      // false.
                      bool ok = ScreenPointToWorldPointInRectangle(rt, p, cam, v);
                      world = v;
                      return ok;
                    })
      .StaticMethod("WorldToScreenPoint", [](Camera* cam, Vector3 p) { return WorldToScreenPoint(cam, p); });

  // Every property here has a getter only, so a script that wants another pivot or border builds a
  // new sprite through Create.
  Bind<Sprite>("engine.Sprite")
      .Property("name", [](Sprite& s) { return s.name(); })
      .Property("rect", &Sprite::rect)
      .Property("textureRect", &Sprite::textureRect)
      .Property("pivot", &Sprite::pivot)
      .Property("pixelsPerUnit", &Sprite::pixelsPerUnit)
      .Property("border", &Sprite::border)
      .Property("bounds", &Sprite::bounds)
      .Property("texture", &Sprite::texture)
      .StaticMethod("Create", [](std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, std::optional<float> ppu,
                                 std::optional<int> extrude, std::optional<int> meshType, std::optional<Vector4> border) {
        // Omitted arguments get defaults here: 100 pixels per unit, extrude 0, mesh type 1 and a
        // zero border. Extrude is clamped before the unsigned cast, since -1 would otherwise
        // become 4294967295; with the clamp it becomes 0. The mesh type is folded to two values: 0
        // stays 0, while 1, 7 or -2 all give 1, so no out-of-range enum value reaches Create.
        return Sprite::Create(std::move(texture), rect, pivot, ppu.value_or(100.f),
                              static_cast<std::uint32_t>(std::max(0, extrude.value_or(0))),
                              static_cast<SpriteMeshType>(meshType.value_or(1) == 0 ? 0 : 1),
                              border.value_or(Vector4(0, 0, 0, 0)));
      });
  // Scripts can look sprites up in an atlas but get no way here to add or remove them.
  Bind<SpriteAtlas>("engine.SpriteAtlas")
      .Property("spriteCount", &SpriteAtlas::spriteCount)
      .Method("GetSprite", &SpriteAtlas::GetSprite)
      .Method("GetSprites", &SpriteAtlas::GetSprites);

  Enum<RenderMode>("engine.RenderMode")
      .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
      .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
      .Value("WorldSpace", RenderMode::WorldSpace);
  // Field entries bind the member itself with no setter in between, unlike sortingOrder and
  // scaleFactor, whose writes run through set_ functions. worldCamera is held in a handle, so its
  // lambdas unwrap it to a raw Camera pointer on read and assign one on write. sortingLayerID is
  // read-only, while sortingLayerName can be written.
  Bind<Canvas>("engine.Canvas")
      .Base<Component>()
      .Field("renderMode", &Canvas::renderMode)
      .Field("overrideSorting", &Canvas::overrideSorting)
      .Field("pixelPerfect", &Canvas::pixelPerfect)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("sortingLayerName", &Canvas::sortingLayerName)
      .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::set_sortingOrder)
      .Property("sortingLayerID", &Canvas::sortingLayerID)
      .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::set_scaleFactor)
      .Property("worldCamera", [](Canvas& c) { return c.worldCamera.get(); },
                [](Canvas& c, Camera* cam) { c.worldCamera = cam; })
      .Property("isRootCanvas", &Canvas::isRootCanvas)
      .Property("rootCanvas", &Canvas::rootCanvas)
      .Property("pixelRect", &Canvas::pixelRect)
      .StaticMethod("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);
  // All of these are plain fields, so a write from a script only stores the value; no setter runs
  // at that moment. This scaleFactor is a separate member from the one on Canvas, which does have
  // a setter.
  Bind<CanvasScaler>("engine.UI.CanvasScaler")
      .Base<Component>()
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit);
  Enum<ScaleMode>("engine.UI.CanvasScaler.ScaleMode")
      .Value("ConstantPixelSize", ScaleMode::ConstantPixelSize)
      .Value("ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize)
      .Value("ConstantPhysicalSize", ScaleMode::ConstantPhysicalSize);
  Enum<ScreenMatchMode>("engine.UI.CanvasScaler.ScreenMatchMode")
      .Value("MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight)
      .Value("Expand", ScreenMatchMode::Expand)
      .Value("Shrink", ScreenMatchMode::Shrink);
  // Only alpha has a setter. The three flags are stored directly, so code that depends on them has
  // to read them when it needs them.
  Bind<CanvasGroup>("engine.CanvasGroup")
      .Base<Component>()
      .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::set_alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  // Alpha and color are exposed as Get and Set methods, not properties, so scripts write
  // r:SetAlpha(0.5) and not r.alpha = 0.5.
  Bind<CanvasRenderer>("engine.CanvasRenderer")
      .Base<Component>()
      .Field("cull", &CanvasRenderer::cull)
      .Method("GetAlpha", &CanvasRenderer::GetAlpha)
      .Method("SetAlpha", &CanvasRenderer::SetAlpha)
      .Method("GetColor", &CanvasRenderer::GetColor)
      .Method("SetColor", &CanvasRenderer::SetColor)
      .Property("absoluteDepth", &CanvasRenderer::absoluteDepth);

  // Base for Image and RawImage below and for Text, so a member added here reaches all three. The
  // dirty methods let a script request a rebuild by hand, while color and material go through
  // their setters. The Raycast lambda fixes the script signature at a point and a camera.
  Bind<Graphic>("engine.UI.Graphic")
      .Base<Component>()
      .Property("color", &Graphic::color, &Graphic::set_color)
      .Field("raycastTarget", &Graphic::raycastTarget)
      .Field("raycastPadding", &Graphic::raycastPadding)
      .Property("material", &Graphic::material, &Graphic::set_material)
      .Property("rectTransform", &Graphic::rectTransform)
      .Property("canvas", &Graphic::canvas)
      .Property("canvasRenderer", &Graphic::canvasRenderer)
      .Property("depth", &Graphic::depth)
      .Method("SetAllDirty", &Graphic::SetAllDirty)
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
      .Method("SetLayoutDirty", &Graphic::SetLayoutDirty)
      .Method("SetNativeSize", &Graphic::SetNativeSize)
      .Method("GetPixelAdjustedRect", &Graphic::GetPixelAdjustedRect)
      .Method("Raycast", [](Graphic& g, Vector2 p, Camera* cam) { return g.Raycast(p, cam); })
      .Method("CrossFadeColor", &Graphic::CrossFadeColor)
      .Method("CrossFadeAlpha", &Graphic::CrossFadeAlpha);
  Enum<ImageType>("engine.UI.Image.Type")
      .Value("Simple", ImageType::Simple)
      .Value("Sliced", ImageType::Sliced)
      .Value("Tiled", ImageType::Tiled)
      .Value("Filled", ImageType::Filled);
  Enum<FillMethod>("engine.UI.Image.FillMethod")
      .Value("Horizontal", FillMethod::Horizontal)
      .Value("Vertical", FillMethod::Vertical)
      .Value("Radial90", FillMethod::Radial90)
      .Value("Radial180", FillMethod::Radial180)
      .Value("Radial360", FillMethod::Radial360);
  // Everything that can be written here goes through a setter except alphaHitTestMinimumThreshold,
  // which is bound as a bare field. pixelsPerUnit and hasBorder have getters only; scripts adjust
  // the scale through pixelsPerUnitMultiplier instead.
  Bind<Image>("engine.UI.Image")
      .Base<Graphic>()
      .Property("sprite", &Image::sprite, &Image::set_sprite)
      .Property("overrideSprite", &Image::overrideSprite, &Image::set_overrideSprite)
      .Property("type", &Image::type, &Image::set_type)
      .Property("preserveAspect", &Image::preserveAspect, &Image::set_preserveAspect)
      .Property("fillCenter", &Image::fillCenter, &Image::set_fillCenter)
      .Property("fillMethod", &Image::fillMethod, &Image::set_fillMethod)
      .Property("fillAmount", &Image::fillAmount, &Image::set_fillAmount)
      .Property("fillClockwise", &Image::fillClockwise, &Image::set_fillClockwise)
      .Property("fillOrigin", &Image::fillOrigin, &Image::set_fillOrigin)
      .Property("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier, &Image::set_pixelsPerUnitMultiplier)
      .Property("pixelsPerUnit", &Image::pixelsPerUnit)
      .Property("hasBorder", &Image::hasBorder)
      .Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold);
  // Takes a texture where Image takes a sprite. Both sit directly on Graphic, so neither has the
  // other's members.
  Bind<RawImage>("engine.UI.RawImage")
      .Base<Graphic>()
      .Property("texture", &RawImage::texture, &RawImage::set_texture)
      .Property("uvRect", &RawImage::uvRect, &RawImage::set_uvRect);
  // Registered as a Component and not a Graphic, so color or raycastTarget must be reached through
  // its graphic property.
  Bind<Mask>("engine.UI.Mask")
      .Base<Component>()
      .Field("showMaskGraphic", &Mask::showMaskGraphic)
      .Property("graphic", &Mask::graphic)
      .Property("rectTransform", &Mask::rectTransform);
  // Also a plain Component, and unlike Mask it exposes no graphic. Scripts can write padding but
  // only read canvasRect.
  Bind<RectMask2D>("engine.UI.RectMask2D")
      .Base<Component>()
      .Field("padding", &RectMask2D::padding)
      .Property("canvasRect", &RectMask2D::canvasRect)
      .Property("rectTransform", &RectMask2D::rectTransform);
}

}  // namespace engine::lua
