/*
 * Fits UI panels, world objects, layers and a 2D camera to the screen. SafeArea and GameViewAnchor
 * share one path: NotchRule supplies a pixel rectangle, a simulated device may replace it in the
 * editor, Refresh compares it with the last one, and ApplySafeArea conforms it and turns it into
 * screen fractions. SafeArea writes those to a panel's anchors, while GameViewAnchor places an
 * object at one point of the rectangle. The scalers and the camera setting work separately from
 * that path.
 */
#include "toolkit/screen/ScreenAdaptation.h"

#include <stdexcept>

#include <fmt/format.h>

#include "core/NotchRule.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

using TAMSEL::NotchRule;

engine::Rect SimulatedSafeAreas::Apply(SimDevice sim, engine::Rect r) const {
  if (!engine::Application::isEditor() || sim == SimDevice::None) return r;
  const std::vector<engine::Rect>& pair = sim == SimDevice::iPhoneX ? iPhoneX : iPhoneXsMax;
  const int w = engine::Screen::width(), h = engine::Screen::height();
  // Entry 0 is portrait and entry 1 landscape, which also covers a square screen. A missing entry
  // falls back to the given rectangle.
  const size_t index = h > w ? 0 : 1;
  if (index >= pair.size()) return r;
  const engine::Rect n = pair[index];
  // Stored areas are fractions of the screen: (0, 0.04, 1, 0.9) on 1000 x 2000 becomes (0, 80,
  // 1000, 1800) in pixels.
  return {n.x * static_cast<float>(w), n.y * static_cast<float>(h), n.width * static_cast<float>(w),
          n.height * static_cast<float>(h)};
}

// ---------------------------------------------------------------- SafeArea

bool SafeArea::IsNotchScreen() {
  return NotchRule::IsLong(engine::Screen::width(), engine::Screen::height(), NotchRule::kNotchRatio);
}

engine::Rect SafeArea::GetSafeArea() const { return simulated.Apply(Sim, NotchRule::SafeRect(NotchRule::kNotchRatio)); }

void SafeArea::Awake() {
  panel_ = engine::ui::RectOf(gameObject());
  if (!panel_) {
    engine::Log::Error("Cannot apply safe area - no RectTransform found on " + gameObject()->name());
    // This removes the whole game object, not just the component. panel_ stays null, and Update
    // checks it in case it still runs.
    engine::Destroy(gameObject());
    return;
  }
  Refresh();
}

void SafeArea::Update() {
  if (panel_) Refresh();
}

// Called per frame, so anchors are rewritten only when the area or the screen size differs, as
// after a rotation.
void SafeArea::Refresh() {
  const engine::Rect r = GetSafeArea();
  if (!(r == lastSafeArea_) || engine::Screen::width() != lastScreenWidth_ ||
      engine::Screen::height() != lastScreenHeight_)
    ApplySafeArea(r);
}

void SafeArea::ApplySafeArea(engine::Rect r) {
  // The raw rectangle is stored before Conform alters it, because Refresh compares it with another
  // raw one; storing the conformed one could make them differ on every frame.
  lastSafeArea_ = r;
  const int w = engine::Screen::width(), h = engine::Screen::height();
  lastScreenWidth_ = w;
  lastScreenHeight_ = h;
  r = NotchRule::Conform(r, ConformX, ConformY, w, h);
  if (!panel_ || w <= 0 || h <= 0) return;
  const float sw = static_cast<float>(w), sh = static_cast<float>(h);
  // Anchors are fractions of the parent: (0, 80, 1000, 1800) on 1000 x 2000 gives a minimum of (0,
  // 0.04) and a maximum of (1, 0.94).
  panel_->set_anchorMin({r.x / sw, r.y / sh});
  panel_->set_anchorMax({(r.x + r.width) / sw, (r.y + r.height) / sh});
  if (Logging)
    engine::Log::Info(fmt::format("New safe area applied to {0}: x={1}, y={2}, w={3}, h={4} on full extents w={5}, h={6}",
                                  gameObject()->name(), r.x, r.y, r.width, r.height, w, h));
}

// ---------------------------------------------------------------- screen type

Commons::Utils::ScreenType Commons::Utils::GetScreenType() {
  // The notch test comes first, so a screen that passes it is not tested against the pad ratio.
  if (SafeArea::IsNotchScreen()) return ScreenType::NotchPhone;
  if (NotchRule::AspectRatio(engine::Screen::width(), engine::Screen::height()) < NotchRule::kPadRatio)
    return ScreenType::Pad;
  return ScreenType::NormalPhone;
}

// ---------------------------------------------------------------- GameViewAnchor

bool GameViewAnchor::IsIphoneXSeries() {
  // Uses kAnchorRatio where SafeArea uses kNotchRatio, so the two tests are tuned separately.
  return NotchRule::IsLong(engine::Screen::width(), engine::Screen::height(), NotchRule::kAnchorRatio);
}

engine::Rect GameViewAnchor::GetSafeArea() const {
  return simulated.Apply(Sim, NotchRule::SafeRect(NotchRule::kAnchorRatio));
}

void GameViewAnchor::Refresh() {
  const engine::Rect r = GetSafeArea();
  // Besides the screen, a new anchor choice or a changed world scale triggers a new placement.
  // Movement of the camera alone does not.
  if (r == lastSafeArea_ && anchorPostion == lastAnchorPos_ && engine::Screen::width() == lastScreenWidth_ &&
      engine::Screen::height() == lastScreenHeight_ && transform()->lossyScale() == lastLossyScale_)
    return;
  ApplySafeArea(r);
}

// Works in any unit with y pointing up. For left 0, bottom 0.04, right 1 and top 0.94, Center is
// (0.5, 0.49).
engine::Vector2 GameViewAnchor::AnchorPoint(GameViewAnchorPos pos, float left, float bottom, float right, float top) {
  const float cx = (left + right) / 2.f, cy = (bottom + top) / 2.f;
  switch (pos) {
    case GameViewAnchorPos::Top_Left: return {left, top};
    case GameViewAnchorPos::Top_Right: return {right, top};
    case GameViewAnchorPos::Top: return {cx, top};
    case GameViewAnchorPos::Left: return {left, cy};
    case GameViewAnchorPos::Right: return {right, cy};
    case GameViewAnchorPos::Bottom: return {cx, bottom};
    case GameViewAnchorPos::Bottom_Left: return {left, bottom};
    case GameViewAnchorPos::Bottom_Right: return {right, bottom};
    case GameViewAnchorPos::Center: return {cx, cy};
  }
  // Reached when the value matches no enumerator, for instance a bad number cast to the enum.
  throw std::out_of_range(fmt::format("anchorPostion {} is not an anchor", static_cast<int>(pos)));
}

void GameViewAnchor::ApplySafeArea(engine::Rect r) {
  if (!followCamera) followCamera = engine::Camera::main();
  const int w = engine::Screen::width(), h = engine::Screen::height();
  lastSafeArea_ = r;
  lastAnchorPos_ = anchorPostion;
  lastScreenWidth_ = w;
  lastScreenHeight_ = h;
  lastLossyScale_ = transform()->lossyScale();
  r = NotchRule::Conform(r, ConformX, ConformY, w, h);
  if (w <= 0 || h <= 0) return;
  const float sw = static_cast<float>(w), sh = static_cast<float>(h);
  const engine::Vector2 at =
      AnchorPoint(anchorPostion, r.x / sw, r.y / sh, (r.x + r.width) / sw, (r.y + r.height) / sh);
  // Without a camera there is no viewport to take the point in: the object stays.
  if (followCamera) {
    transform()->set_position(followCamera->ViewportToWorldPoint({at.x, at.y, 0.f}));
    // The viewport conversion also sets a depth, so local z is put back to 0 to keep the object in
    // its parent's plane.
    engine::Vector3 local = transform()->localPosition();
    local.z = 0.f;
    transform()->set_localPosition(local);
  }
  engine::Log::Info(fmt::format("New safe area applied to {0}: x={1}, y={2}, w={3}, h={4} on full extents w={5}, h={6}",
                                gameObject()->name(), r.x, r.y, r.width, r.height, w, h));
}

// ---------------------------------------------------------------- layers and 2D camera

namespace {

// Without a scaler the layer keeps its scale. The scale is copied at the time of the call, so
// later canvas changes need another call.
void CopyCanvasScale(engine::Transform* layer, const engine::ui::CanvasScaler* scaler) {
  if (scaler) layer->set_localScale(scaler->transform()->localScale() * kLayerPixelsPerUnit);
}

}  // namespace

void KPLibraryOrvaneVui::GameViewLayerScalar::Apply() { CopyCanvasScale(transform(), referenceCanvas.get()); }

void Native2DLayerScaler::Start() { CopyCanvasScale(transform(), referenceCanvas.get()); }

// Keeps the visible width constant across screen shapes. A 1280 x 720 design gives 3.6 on a 16:9
// screen and 4.8 on a 4:3 one; twice the size times the screen's aspect is 12.8 in both cases. A
// result of 0 means unusable input, and Apply relies on that.
float Native2dCamera2DSetting::OrthographicSizeFor(int dw, int dh, int sw, int sh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0.f;
  const float design = static_cast<float>(dw) / static_cast<float>(dh);
  const float screen = static_cast<float>(sw) / static_cast<float>(sh);
  return design / screen * static_cast<float>(dh) * 0.005f;
}

void Native2dCamera2DSetting::Apply() {
  if (fixType != FixType::FixWidth) return;
  auto* camera = gameObject()->GetComponent<engine::Camera>();
  if (!camera) {
    engine::Log::Warning("Native2dCamera2DSetting needs a camera on " + gameObject()->name());
    return;
  }
  const float size = OrthographicSizeFor(designWidth, designHeight, engine::Screen::width(), engine::Screen::height());
  // The camera keeps its former size here, since a size of 0 would show nothing.
  if (size <= 0.f) {
    engine::Log::Warning(fmt::format("Native2dCamera2DSetting on {}: no size for a design of {} x {}",
                                     gameObject()->name(), designWidth, designHeight));
    return;
  }
  camera->orthographicSize = size;
}
