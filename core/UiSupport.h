#pragma once
// Small components that layouts place on UI objects: a panel kept inside the
// screen's safe area, a draggable image that snaps to an edge of its parent,
// one sorting layer for every renderer below an object, and an input field
// cleared when selected.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "engine/math/Rect.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"

namespace engine {
class Renderer;
class Texture;
}  // namespace engine
namespace engine::ui {
class InputField;
class RectTransform;
}  // namespace engine::ui

namespace TAMSEL::MODULE {

// Keeps its object's rectangle inside the screen's safe area; on long
// screens (long side over short side above 1.8277777) 100 pixels are kept
// free at both ends of the long side for the notch.
class SafeAreaVui : public engine::Component {
 public:
  // Editor-only simulation of notched phones; no part in the app.
  enum class SimDevice { None = 0, iPhoneX = 1, iPhoneXsMax = 2 };
  SimDevice Sim = SimDevice::None;
  engine::Rect NSA_iPhoneX{0.00000000f, 0.04187192f, 1.00000000f, 0.90147783f};
  engine::Rect NSA_iPhoneXsMax{0.00000000f, 0.03794643f, 1.00000000f, 0.91071429f};

  engine::ui::RectTransform* Panel = nullptr;
  engine::Rect LastSafeArea{0.f, 0.f, 0.f, 0.f};
  bool ConformX = true;
  bool ConformY = true;

  static constexpr float kLongScreenRatio = 1.8277777f;  // NotchRule::kAnchorRatio

  void Awake() override;
  void Update() override;
  void Refresh();
  engine::Rect GetSafeArea() const;
  void ApplySafeArea(engine::Rect r);
  static bool IsIphoneXSeries();
};

// An image dragged by the pointer that snaps to the nearest edge of its
// parent when let go (it assumes it is anchored at its parent's centre).
class FloatingImage : public engine::ui::Image,
                      public engine::ui::IBeginDragHandler,
                      public engine::ui::IDragHandler,
                      public engine::ui::IEndDragHandler {
 public:
  using AdhereEvent = engine::Event<engine::ui::RectTransform*>;
  AdhereEvent OnAdhereLeft, OnAdhereRight, OnAdhereUp, OnAdhereDown;
  // Kept for the layout.
  std::shared_ptr<engine::Texture> LeftTex, RightTex, UpTex, DownTex;
  // The pointer at the previous drag step; (0, 0) when no drag is under way.
  engine::Vector2 lastMousePos;

  void OnBeginDrag(engine::ui::PointerEventData& e) override;
  void OnDrag(engine::ui::PointerEventData& e) override;
  void OnEndDrag(engine::ui::PointerEventData& e) override;
  // Snaps to the nearest edge point of the parent, one frame later.
  void AdhereEdge();
  // Places the image at (x, y) one frame later, then calls the callback.
  engine::Routine Move(float x, float y, const AdhereEvent* callback);
};

// Gives every renderer in its object's tree (inactive ones too) one sorting
// layer and order.
class SortLayerHelperScript : public engine::Component {
 public:
  std::vector<engine::Ref<engine::Renderer>> renderers;
  bool autoSet = false;
  std::string layerName;
  int layerValue = 0;

  void Awake() override;
  void Start() override;
  // Collects the renderers of the tree again.
  void AutoGetContent();
  // Applies the layer and order to the renderers collected.
  void ResetValue();
  const std::string& LayerName() const { return layerName; }
  // Collects the renderers again and applies.
  void set_LayerName(const std::string& name);
  int LayerValue() const { return layerValue; }
  // Applies to the renderers collected before.
  void set_LayerValue(int value);
};

// Clears its object's input field whenever the field is selected.
class FocusInputFields : public engine::Component, public engine::ui::ISelectHandler {
 public:
  engine::Ref<engine::ui::InputField> inputField;

  void Start() override;
  void OnSelect(engine::ui::BaseEventData& e) override;
};

}  // namespace TAMSEL::MODULE
