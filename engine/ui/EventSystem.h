#pragma once
// The event system: once per frame, right after input, the current input
// module turns the scripted input into pointer events; raycasters find what
// lies under each pointer.
//
// Raycast results are sorted as drawing stacks them: overlay canvases
// above everything, then by camera depth (higher first), sorting priority,
// sorting layer and order, draw depth (higher first) and distance (nearer
// first).
#include <memory>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/physics/Ray.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventHandlers.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class BaseInputModule;

class EventSystem : public Component {
 public:
  ~EventSystem() override;
  // The first enabled event system; null when none.
  static EventSystem* current();

  bool sendNavigationEvents = true;
  // Pointer travel (pixels) before a press turns into a drag; scaled by
  // the screen's dpi above 160 (so a finger's travel means the same on
  // dense screens).
  int pixelDragThreshold = 10;
  float ScaledDragThreshold() const;

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  GameObject* firstSelectedGameObject() const { return firstSelected_.get(); }
  Ref<GameObject> firstSelected_;
  bool alreadySelecting() const { return selecting_; }
  // Deselects the old object and selects the new one (each told through its handlers).
  void SetSelectedGameObject(GameObject* go, BaseEventData* data = nullptr);

  BaseInputModule* currentInputModule() const;
  // Every raycaster's hits for the pointer, sorted front to back.
  void RaycastAll(PointerEventData& data, std::vector<RaycastResult>& results);
  // Whether the pointer (the mouse, or a finger id) is over a UI or collider object.
  bool IsPointerOverGameObject(int pointerId = PointerEventData::kMouseLeftId) const;

  // Runs the frame's input processing (the frame does this after input).
  void Tick();

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  static void Describe(Fields<EventSystem>& f) {
    f.Field("firstSelected", &EventSystem::firstSelected_)
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
  }

 private:
  Ref<GameObject> selected_;
  bool selecting_ = false;
};

// Something that finds objects under a pointer: UI graphics of a canvas,
// or colliders through a camera.
class BaseRaycaster : public Component {
 public:
  ~BaseRaycaster() override;
  virtual void Raycast(PointerEventData& data, std::vector<RaycastResult>& results) = 0;
  virtual Camera* eventCamera() const = 0;
  // Higher sorts first.
  virtual int sortOrderPriority() const { return std::numeric_limits<int>::min(); }
  virtual int renderOrderPriority() const { return std::numeric_limits<int>::min(); }
  void OnEnable() override;
  void OnDisable() override;
  static const std::vector<BaseRaycaster*>& All();
};

enum class BlockingObjects { None = 0, TwoD = 1, ThreeD = 2, All = 3 };

// Hits the raycast-target graphics of its canvas.
class GraphicRaycaster : public BaseRaycaster {
 public:
  bool ignoreReversedGraphics = true;
  BlockingObjects blockingObjects = BlockingObjects::None;
  int blockingMask = ~0;

  void Raycast(PointerEventData& data, std::vector<RaycastResult>& results) override;
  Camera* eventCamera() const override;
  int sortOrderPriority() const override;
  int renderOrderPriority() const override;

  static void Describe(Fields<GraphicRaycaster>& f) {
    f.Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics)
        .Field("blockingObjects", &GraphicRaycaster::blockingObjects)
        .Field("blockingMask", &GraphicRaycaster::blockingMask);
  }
};

// Hits 3D colliders through the camera on its object.
class PhysicsRaycaster : public BaseRaycaster {
 public:
  int eventMask = ~0;
  // Hits beyond the first are reported too (0: all).
  int maxRayIntersections = 0;
  void Raycast(PointerEventData& data, std::vector<RaycastResult>& results) override;
  Camera* eventCamera() const override;
  static void Describe(Fields<PhysicsRaycaster>& f) {
    f.Field("eventMask", &PhysicsRaycaster::eventMask).Field("maxRayIntersections", &PhysicsRaycaster::maxRayIntersections);
  }

 protected:
  // The camera's ray through the pointer; false when the pointer is outside its view.
  bool PointerRay(const PointerEventData& data, Ray& ray, float& maxDistance) const;
};

// Hits 2D colliders (boxes and circles) through the camera on its object.
class Physics2DRaycaster : public PhysicsRaycaster {
 public:
  void Raycast(PointerEventData& data, std::vector<RaycastResult>& results) override;
  static void Describe(Fields<Physics2DRaycaster>& f) { f.Field("eventMask", &PhysicsRaycaster::eventMask); }
};

// Orders two raycast results front to back (true: a before b).
bool RaycastComparer(const RaycastResult& a, const RaycastResult& b);

}  // namespace engine::ui
