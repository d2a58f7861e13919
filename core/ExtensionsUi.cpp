// The press button and the screen visibility of UI rectangles.
#include <array>
#include <memory>
#include <utility>

#include "core/EventTriggerListener.h"
#include "core/Extensions.h"
#include "engine/core/Screen.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"

namespace TollbrookMain {

namespace {

// The input module drops a touch's pointer data when the touch ends, so a
// click delivered later gets a copy taken at the release.
std::shared_ptr<engine::ui::PointerEventData> SnapshotOf(const engine::ui::PointerEventData& e) {
  auto copy = std::make_shared<engine::ui::PointerEventData>();
  copy->pointerId = e.pointerId;
  copy->position = e.position;
  copy->delta = e.delta;
  copy->pressPosition = e.pressPosition;
  copy->clickTime = e.clickTime;
  copy->clickCount = e.clickCount;
  copy->scrollDelta = e.scrollDelta;
  copy->useDragThreshold = e.useDragThreshold;
  copy->dragging = e.dragging;
  copy->eligibleForClick = e.eligibleForClick;
  copy->button = e.button;
  copy->pointerCurrentRaycast = e.pointerCurrentRaycast;
  copy->pointerPressRaycast = e.pointerPressRaycast;
  copy->hovered = e.hovered;
  copy->set_pointerEnter(e.pointerEnter());
  // The order matters: the setter is relied on to move the previous value into lastPress, so
  // setting lastPress first and pointerPress second restores both. Swapped, the copy would report
  // the two objects the wrong way round.
  copy->set_pointerPress(e.lastPress());
  copy->set_pointerPress(e.pointerPress());
  copy->set_rawPointerPress(e.rawPointerPress());
  copy->set_pointerDrag(e.pointerDrag());
  copy->set_pointerClick(e.pointerClick());
  if (e.used()) copy->Use();
  return copy;
}

// The far edges count as on screen, so a rectangle filling the screen is
// fully visible.
bool InsideScreen(engine::Vector2 p) {
  return p.x >= 0.f && p.y >= 0.f && p.x <= static_cast<float>(engine::Screen::width()) &&
         p.y <= static_cast<float>(engine::Screen::height());
}

}  // namespace

// Installs a press and a release handler on the listener of go. A press shrinks the target to a
// scale of 0.8; the release grows it back to 1 and delivers onClick when that tween completes,
// about 0.2 seconds later (0.1 delay plus 0.1 running). doScale switches off only the shrinking:
// the release tween runs either way because it carries the click.
void Extensions::OnUpClick(engine::GameObject* go,
                           std::function<void(engine::GameObject*, engine::ui::PointerEventData*)> onClick,
                           bool doScale) {
  auto* listener = TAMSEL::MODULE::EventTriggerListener::Get(go);
  if (!listener) return;
  auto down = [doScale](engine::GameObject* target, engine::ui::PointerEventData*) {
    if (!doScale) return;
    engine::DOScale(target->transform(), 0.8f, 0.1f).SetEase(engine::Ease::InBack).SetId(kButtonTweenId);
  };
  auto up = [onClick = std::move(onClick)](engine::GameObject* target, engine::ui::PointerEventData* e) {
    // Copied now, because e may be gone when the tween completes. A null e stays null, so onClick
    // must accept a null data pointer.
    std::shared_ptr<engine::ui::PointerEventData> data = e ? SnapshotOf(*e) : nullptr;
    // The tween dies with its target, so the click never reaches a destroyed object.
    engine::DOScale(target->transform(), 1.f, 0.1f)
        .SetEase(engine::Ease::OutBack)
        .SetDelay(0.1f)
        .SetId(kButtonTweenId)
        .OnComplete([onClick, ref = engine::Ref<engine::GameObject>(target), data] {
          // An empty onClick is allowed and leaves a button that only animates.
          if (onClick && ref) onClick(ref.get(), data.get());
        });
  };
  listener->SetCommonClick(std::move(down), std::move(up));
}

// Returns 0 to 4; only the corner points are tested, not the area between them. A null or
// destroyed rectangle gives 0, so both checks below answer false for it. With a rectangle hanging
// half over the right edge, two corners pass: visible, but not fully.
int Extensions::CountCornersVisibleFrom(const engine::ui::RectTransform* rectTransform, const engine::Camera* camera) {
  if (!rectTransform || !rectTransform->IsAlive()) return 0;
  std::array<engine::Vector3, 4> corners;
  rectTransform->GetWorldCorners(corners);
  int visible = 0;
  for (const engine::Vector3& corner : corners)
    if (InsideScreen(engine::ui::WorldToScreenPoint(camera, corner))) ++visible;
  return visible;
}

bool Extensions::IsFullyVisibleFrom(const engine::ui::RectTransform* rectTransform, const engine::Camera* camera) {
  return CountCornersVisibleFrom(rectTransform, camera) == 4;
}

bool Extensions::IsVisibleFrom(const engine::ui::RectTransform* rectTransform, const engine::Camera* camera) {
  return CountCornersVisibleFrom(rectTransform, camera) > 0;
}

}  // namespace TollbrookMain
