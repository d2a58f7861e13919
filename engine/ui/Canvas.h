#pragma once
// Canvases: the root of a UI tree and how it maps to the screen.
//
// A root canvas places its RectTransform every update: ScreenSpaceOverlay
// fills the screen (world units are screen pixels, origin at the bottom
// left), ScreenSpaceCamera fills its worldCamera's view at planeDistance
// (overlay placement without a camera), WorldSpace keeps its transform.
// Nested canvases draw with their parent unless overrideSorting gives them
// a sorting order of their own.
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/SortingLayer.h"

namespace engine::ui {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
 public:
  Canvas();
  ~Canvas() override;

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  bool overrideSorting = false;
  bool pixelPerfect = false;
  float planeDistance = 100.f;
  float referencePixelsPerUnit = 100.f;
  std::string sortingLayerName = "Default";
  Ref<Camera> worldCamera;

  int sortingOrder() const { return sortingOrder_; }
  void set_sortingOrder(int order) { sortingOrder_ = order; }
  // The position of sortingLayerName in the sorting layer list (0 for "Default").
  int sortingLayerID() const;
  // For a root canvas; nested canvases take the root's.
  float scaleFactor() const;
  void set_scaleFactor(float f);

  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  // The camera that sees the canvas: null for overlay (and camera mode without one).
  Camera* eventCamera() const;
  // The canvas rectangle in screen pixels (root canvases).
  Rect pixelRect() const;
  // A nested canvas with overrideSorting sorts on its own; others go with their parent.
  bool SortsOnItsOwn() const { return isRootCanvas() || overrideSorting; }
  // Canvases that sort on their own, active and enabled, in drawing order:
  // sorting layer, then sorting order, then creation order.
  static std::vector<Canvas*> SortedCanvases();

  // Places root canvases, runs the scalers and the layout rebuilds now.
  static void ForceUpdateCanvases();
  // Places this canvas (a root one) for the current screen.
  void UpdatePlacement();

  // The sorting layers (kept by SortingLayer, shared with renderers).
  static void SetSortingLayers(std::vector<std::string> names) { SortingLayer::SetLayers(std::move(names)); }
  static int SortingLayerIndex(const std::string& name);

  void OnEnable() override;
  void Awake() override;

  static void Describe(Fields<Canvas>& f) {
    f.Field("renderMode", &Canvas::renderMode)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("pixelPerfect", &Canvas::pixelPerfect)
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("sortingOrder", &Canvas::sortingOrder_)
        .Field("sortingLayerName", &Canvas::sortingLayerName)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit);
  }

  std::uint64_t creationIndex() const { return creation_; }

 private:
  int sortingOrder_ = 0;
  float scaleFactor_ = 1.f;
  std::uint64_t creation_ = 0;
};

// The nearest enabled canvas at or above the object; null when none.
Canvas* CanvasOf(const GameObject* go);

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
enum class Unit { Centimeters = 0, Millimeters = 1, Inches = 2, Points = 3, Picas = 4 };

// Sets its root canvas's scale factor from the screen size.
class CanvasScaler : public Component {
 public:
  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float referencePixelsPerUnit = 100.f;
  float scaleFactor = 1.f;
  Vector2 referenceResolution = Vector2(800.f, 600.f);
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0.f;  // 0 width, 1 height
  Unit physicalUnit = Unit::Points;
  float fallbackScreenDPI = 96.f;
  float defaultSpriteDPI = 96.f;

  // The scale factor for a screen of that size (and dpi).
  float ScaleFor(Vector2 screenSize, float dpi) const;
  // Applies it to the canvas of this object.
  void Handle();

  static void Describe(Fields<CanvasScaler>& f) {
    f.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("physicalUnit", &CanvasScaler::physicalUnit)
        .Field("fallbackScreenDPI", &CanvasScaler::fallbackScreenDPI)
        .Field("defaultSpriteDPI", &CanvasScaler::defaultSpriteDPI);
  }
};

// Alpha, interaction and raycast blocking for a subtree.
class CanvasGroup : public Component {
 public:
  float alpha() const { return alpha_; }
  void set_alpha(float a);
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  static void Describe(Fields<CanvasGroup>& f) {
    f.Field("alpha", &CanvasGroup::alpha_)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  }

 private:
  float alpha_ = 1.f;
};

// What the canvas groups above an object allow: the product of their
// alphas (up to one that ignores its parents), and whether all of them are
// interactable and block raycasts. Disabled groups count for nothing.
struct GroupState {
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState GroupStateOf(const GameObject* go);

}  // namespace engine::ui
