/*
 * Sends a drag's messages to the objects around the trigger point and tweens the carried object
 * away, leaving its destruction to a step that the caller may run itself.
 */
#include "toolkit/interaction/DragTargets.h"

#include <any>

#include "engine/core/GameObject.h"
#include "engine/physics/Physics2D.h"
#include "engine/tween/TweenExtensions.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Canvas.h"

namespace KPLibraryOrvaneVui::drag {

void TellTargets(engine::GameObject* self, engine::GameObject* carried, const std::vector<engine::Collider2D*>& found,
                 const std::string& message, bool firstOnly) {
  for (engine::Collider2D* c : found) {
    if (c->gameObject() != self) c->gameObject()->SendMessage(message, std::any(carried));
    if (firstOnly) break;
  }
  // The payload type differs here: self gets the vector of colliders, the others a GameObject
  // pointer, and std::any_cast needs the exact type.
  self->SendMessage(message, std::any(found));
}

void TweenAway(engine::Transform* target, bool fade, float duration, std::function<void(const Destroyer&)> end) {
  engine::Ref<engine::GameObject> go = target->gameObject();
  auto finish = [go, end = std::move(end)] {
    // Holds a reference, not a pointer, so destroying does nothing if the object went during the
    // tween.
    const Destroyer destroy = [go] {
      if (go) engine::Destroy(go.get());
    };
    // A given end must call destroy itself, or the object stays.
    if (end) end(destroy);
    else destroy();
  };
  if (!fade) {
    engine::DOScale(target, engine::Vector3::zero, duration).OnComplete(finish);
    return;
  }
  auto* group = target->gameObject()->GetComponent<engine::ui::CanvasGroup>();
  if (!group) group = target->gameObject()->AddComponent<engine::ui::CanvasGroup>();
  group->blocksRaycasts = false;
  engine::DOFade(group, 0.f, duration).OnComplete(finish);
}

}  // namespace KPLibraryOrvaneVui::drag
