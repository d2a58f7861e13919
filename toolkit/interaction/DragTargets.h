#pragma once
// What the two drag components share: telling the objects around the
// trigger point, and taking the carried object away at the end of a drag.
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Collider2D;
class GameObject;
class Transform;
}  // namespace engine

namespace KPLibraryOrvaneVui::drag {

// Each found object but self hears the message with the carried object (only
// the first found when firstOnly); then self hears it with the whole list.
void TellTargets(engine::GameObject* self, engine::GameObject* carried, const std::vector<engine::Collider2D*>& found,
                 const std::string& message, bool firstOnly);

// Shrinks the target to nothing (or fades it out through a UI group that no
// longer blocks the pointer) over the time; then calls end with the step
// that destroys the target's object, so end can tell of it afterwards.
using Destroyer = std::function<void()>;
void TweenAway(engine::Transform* target, bool fade, float duration, std::function<void(const Destroyer&)> end);

}  // namespace KPLibraryOrvaneVui::drag
