#pragma once
// Components that let content follow the shape of the screen: the
// safe-area panel with the notch test, the screen type for scripts, a world
// object pinned to a point of the safe area, world layers scaled like the UI
// canvas, and a 2D camera sized to a design resolution. All of them use the
// one notch rule of core/NotchRule.h.
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class Camera;
namespace ui {
class CanvasScaler;
class RectTransform;
}  // namespace ui
}  // namespace engine

// Editor-only stand-ins for two notched phones.
enum class SimDevice { None = 0, iPhoneX = 1, iPhoneXsMax = 2 };

// Two rectangles per simulated device, as fractions of the screen:
// element 0 portrait, element 1 landscape.
struct SimulatedSafeAreas {
  std::vector<engine::Rect> iPhoneX{{0.f, 0.04187192f, 1.f, 0.9039409f}, {0.054187194f, 0.056f, 0.89162564f, 0.944f}};
  std::vector<engine::Rect> iPhoneXsMax{{0.f, 0.03794643f, 1.f, 0.9129464f},
                                        {0.04910714f, 0.050724637f, 0.90178573f, 0.9492754f}};
  // Inside the editor with a device chosen, the device's rectangle in
  // pixels of the current screen; r unchanged otherwise.
  engine::Rect Apply(SimDevice sim, engine::Rect r) const;
};

// Anchors its object's UI rectangle to the screen's safe area, inset on
// notched screens (long side over short side above 1.9), and again whenever
// the safe area or the screen changes.
class SafeArea : public engine::Component {
 public:
  SimDevice Sim = SimDevice::None;
  bool ConformX = true;
  bool ConformY = true;
  bool Logging = false;
  SimulatedSafeAreas simulated;

  static bool IsNotchScreen();
  engine::Rect GetSafeArea() const;
  void Refresh();
  void ApplySafeArea(engine::Rect r);
  engine::Rect lastSafeArea() const { return lastSafeArea_; }

  void Awake() override;
  void Update() override;

  static void Describe(engine::Fields<SafeArea>& f) {
    f.Field("Sim", &SafeArea::Sim)
        .Field("ConformX", &SafeArea::ConformX)
        .Field("ConformY", &SafeArea::ConformY)
        .Field("Logging", &SafeArea::Logging);
  }

 private:
  engine::ui::RectTransform* panel_ = nullptr;
  engine::Rect lastSafeArea_{0.f, 0.f, 0.f, 0.f};
  int lastScreenWidth_ = 0;
  int lastScreenHeight_ = 0;
};

namespace Commons {

class Utils {
 public:
  enum class ScreenType { Pad = 0, NormalPhone = 1, NotchPhone = 2 };
  // NotchPhone on a notched screen; Pad below the tablet ratio; else NormalPhone.
  static ScreenType GetScreenType();
};

}  // namespace Commons

enum class GameViewAnchorPos {
  Top_Left = 0, Top_Right = 1, Top = 2, Left = 3, Right = 4, Bottom = 5, Bottom_Left = 6, Bottom_Right = 7, Center = 8
};

// Pins a world object to one of nine points of the safe area, seen through
// a camera (the main camera unless one is set). Re-applied whenever the safe
// area, the anchor, the screen size or the object's world scale changes.
class GameViewAnchor : public engine::Component {
 public:
  bool ConformX = true;
  bool ConformY = true;
  engine::Ref<engine::Camera> followCamera;
  GameViewAnchorPos anchorPostion = GameViewAnchorPos::Top_Left;
  SimDevice Sim = SimDevice::None;
  SimulatedSafeAreas simulated;

  // Long side over short side above 1.8277777.
  static bool IsIphoneXSeries();
  engine::Rect GetSafeArea() const;
  void Refresh();
  void ApplySafeArea(engine::Rect r);
  // The viewport point of the anchor in a normalised rectangle (left,
  // bottom, right, top); out_of_range for a value outside the nine.
  static engine::Vector2 AnchorPoint(GameViewAnchorPos pos, float left, float bottom, float right, float top);

  void Update() override { Refresh(); }

  static void Describe(engine::Fields<GameViewAnchor>& f) {
    f.Field("ConformX", &GameViewAnchor::ConformX)
        .Field("ConformY", &GameViewAnchor::ConformY)
        .Field("followCamera", &GameViewAnchor::followCamera)
        .Field("anchorPostion", &GameViewAnchor::anchorPostion)
        .Field("Sim", &GameViewAnchor::Sim);
  }

 private:
  engine::Rect lastSafeArea_{0.f, 0.f, 0.f, 0.f};
  GameViewAnchorPos lastAnchorPos_ = GameViewAnchorPos::Top_Left;
  int lastScreenWidth_ = 0;
  int lastScreenHeight_ = 0;
  engine::Vector3 lastLossyScale_;
};

// 100 pixels per world unit: a world layer scaled as the UI canvas is.
inline constexpr float kLayerPixelsPerUnit = 100.f;

namespace KPLibraryOrvaneVui {

// Copies the canvas scaler's object scale (times 100) when created and on
// its first frame.
class GameViewLayerScalar : public engine::Component {
 public:
  engine::Ref<engine::ui::CanvasScaler> referenceCanvas;
  void Awake() override { Apply(); }
  void Start() override { Apply(); }
  void Apply();
  static void Describe(engine::Fields<GameViewLayerScalar>& f) {
    f.Field("referenceCanvas", &GameViewLayerScalar::referenceCanvas);
  }
};

}  // namespace KPLibraryOrvaneVui

// The same, on its first frame only.
class Native2DLayerScaler : public engine::Component {
 public:
  engine::Ref<engine::ui::CanvasScaler> referenceCanvas;
  void Start() override;
  static void Describe(engine::Fields<Native2DLayerScaler>& f) {
    f.Field("referenceCanvas", &Native2DLayerScaler::referenceCanvas);
  }
};

// Sizes the orthographic camera on its object so that the design width
// fills the screen width at 100 pixels per unit (FixWidth), when created.
class Native2dCamera2DSetting : public engine::Component {
 public:
  enum class FixType { FixWidth = 0, FixHeight = 1 };
  int designWidth = 0;
  int designHeight = 0;
  FixType fixType = FixType::FixWidth;

  void Awake() override { Apply(); }
  void Apply();
  // The orthographic size for a design and a screen; 0 when a size is 0.
  static float OrthographicSizeFor(int designWidth, int designHeight, int screenWidth, int screenHeight);

  static void Describe(engine::Fields<Native2dCamera2DSetting>& f) {
    f.Field("designWidth", &Native2dCamera2DSetting::designWidth)
        .Field("designHeight", &Native2dCamera2DSetting::designHeight)
        .Field("fixType", &Native2dCamera2DSetting::fixType);
  }
};
