#pragma once
// A world with an event system and one screen-overlay canvas of 200 x 100
// pixels, boxes placed on it by screen pixels, and scripted taps.
#include <vector>

#include "../engine/ui_support.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/UiTypes.h"

namespace pointer_support {

// One scripted input: a touch of finger 0, or a frame step.
struct In {
  bool step = false;
  engine::TouchPhase phase = engine::TouchPhase::Began;
  engine::Vector2 at;
};
inline In Touch(engine::TouchPhase phase, float x, float y) { return {false, phase, {x, y}}; }
inline In Frame() { return {true, engine::TouchPhase::Began, {}}; }
// A tap: down, a frame, up.
inline std::vector<In> TapAt(float x, float y) {
  return {Touch(engine::TouchPhase::Began, x, y), Frame(), Touch(engine::TouchPhase::Ended, x, y)};
}

class PointerTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::ui::RegisterUiTypes();
    engine::Screen::SetResolution(200, 100);
    engine::Screen::SetDpi(160);  // a drag begins after 10 pixels
    auto* es = engine::GameObject::Create("EventSystem");
    es->AddComponent<engine::ui::EventSystem>();
    es->AddComponent<engine::ui::StandaloneInputModule>();
    canvasGo = engine::GameObject::Create("Canvas");
    canvasGo->AddComponent<engine::ui::Canvas>();
    canvasGo->AddComponent<engine::ui::GraphicRaycaster>();
    engine::ui::Canvas::ForceUpdateCanvases();
  }
  // A raycast target on the canvas, by its lower-left corner and size in pixels.
  engine::GameObject* Box(const char* name, engine::Rect r) {
    return ui_support::PlaceAt<engine::ui::Graphic>(canvasGo, name, r)->gameObject();
  }
  // Queues the inputs, stepping a frame for each Frame() and one after the last.
  void Play(const std::vector<In>& script) {
    for (const In& in : script) {
      if (in.step) Step();
      else engine::Input::QueueTouch(0, in.phase, in.at);
    }
    Step();
  }
  engine::GameObject* canvasGo = nullptr;
};

}  // namespace pointer_support
