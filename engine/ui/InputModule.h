#pragma once
// Input modules: turn the frame's touches, mouse and keys into pointer and
// selection events.
//
// StandaloneInputModule keeps one PointerEventData per finger (and the left
// mouse button, id -1, while no finger touches). Per pointer and frame:
// press (down on the object under it, or the click handler above; a
// possible drag noted), move (exit and enter along the hierarchy), drag
// (begins once the pointer travelled the drag threshold from the press;
// a drag cancels the pending click), release (up, then click when released
// over the pressed object, else drop on what lies under it; end drag).
// A press on the same object within 0.3 s of unscaled time counts one more
// click. Return submits and Escape cancels on the selected object.
//
// Derived modules override the steps (ProcessTouchEvents, ProcessTouchPress)
// and reuse the rest.
#include <map>
#include <memory>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Input.h"
#include "engine/ui/EventSystem.h"

namespace engine::ui {

class BaseInputModule : public Component {
 public:
  virtual void Process() = 0;
  virtual bool ShouldActivateModule() { return isActiveAndEnabled(); }
  virtual bool IsPointerOverGameObject(int pointerId) const;
  EventSystem* eventSystem() const { return GetComponent<EventSystem>(); }

 protected:
  // Exits the objects the pointer left and enters the ones it came to, up
  // to their common ancestor.
  void HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter);
  static GameObject* FindCommonRoot(GameObject* a, GameObject* b);
  static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& results);
  std::vector<RaycastResult> raycastResultCache_;
};

class PointerInputModule : public BaseInputModule {
 public:
  bool IsPointerOverGameObject(int pointerId) const override;
  // The pointer's data, made when create (new data counts as created).
  PointerEventData* GetPointerData(int id, bool create, bool& created);
  PointerEventData* FindPointerData(int id) const;
  void RemovePointerData(PointerEventData* data);

 protected:
  // The data for a touch, updated for this frame with its raycast.
  PointerEventData* GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released);
  PointerEventData* GetMousePointerEventData(bool& pressed, bool& released);
  void ProcessMove(PointerEventData& data);
  virtual void ProcessDrag(PointerEventData& data);
  static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
  void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData& data);
  void ClearSelection();
  float DragThreshold() const;

  std::map<int, std::unique_ptr<PointerEventData>> pointerData_;
};

class StandaloneInputModule : public PointerInputModule {
 public:
  bool forceModuleActive = false;
  float inputActionsPerSecond = 10.f;
  float repeatDelay = 0.5f;

  void Process() override;
  void UpdateModule();

  static void Describe(Fields<StandaloneInputModule>& f) {
    f.Field("forceModuleActive", &StandaloneInputModule::forceModuleActive)
        .Field("inputActionsPerSecond", &StandaloneInputModule::inputActionsPerSecond)
        .Field("repeatDelay", &StandaloneInputModule::repeatDelay);
  }

 protected:
  // Every touch of the frame, in order; true when there were touches.
  virtual bool ProcessTouchEvents();
  virtual void ProcessTouchPress(PointerEventData& data, bool pressed, bool released);
  void ProcessMouseEvent();
  void ProcessMousePress(PointerEventData& data, bool pressed, bool released);
  // Press and release steps shared by touches and the mouse.
  void PressStep(PointerEventData& data, GameObject* currentOverGo);
  // PressStep, then the drag handler above the object is noted and told a drag may begin.
  void PressAndNoteDrag(PointerEventData& data, GameObject* currentOverGo);
  void ReleaseStep(PointerEventData& data, GameObject* currentOverGo);
  bool SendSubmitEventToSelectedObject();
  bool SendCancelEventToSelectedObject();
  bool SendUpdateEventToSelectedObject();

  Vector2 lastMousePosition_;
  bool mouseSeen_ = false;
};

}  // namespace engine::ui
