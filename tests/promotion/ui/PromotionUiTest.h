#pragma once
// Shared set-up of the promotion widget tests: the promotion test world with
// an event system, one screen-overlay canvas (with a scaler and raycaster)
// of the given screen size, the widget types and the worker, and scripted
// taps of finger 0.
#include <string>
#include <vector>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/native/Bridge.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/UiTypes.h"
#include "promotion/PromoteManager.h"
#include "promotion/PromotionTypes.h"
#include "tests/promotion/PromotionTest.h"

namespace promotion_test {

class PromotionUiTest : public PromotionTest {
 protected:
  void SetUpScreen(int width, int height) {
    engine::ui::RegisterUiTypes();
    engine::RegisterAudioTypes();
    RegisterPromotionTypes();
    engine::Screen::SetResolution(width, height);
    engine::Screen::SetSafeArea(engine::Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
    engine::Screen::SetDpi(160);
    auto* es = engine::GameObject::Create("EventSystem");
    es->AddComponent<engine::ui::EventSystem>();
    es->AddComponent<engine::ui::StandaloneInputModule>();
    canvasGo = engine::GameObject::Create("Canvas");
    canvasGo->AddComponent<engine::ui::Canvas>();
    canvasGo->AddComponent<engine::ui::CanvasScaler>();
    canvasGo->AddComponent<engine::ui::GraphicRaycaster>();
    engine::ui::Canvas::ForceUpdateCanvases();
    worker = MoreGame::PromoteManager::Instance();
    ASSERT_TRUE(worker);
  }
  // The built-in template under the canvas, named without "(Clone)".
  engine::GameObject* OpenLayout(const std::string& name) {
    auto prefab = engine::Resources::Load<engine::ObjectTemplate>(name);
    if (!prefab) return nullptr;
    engine::GameObject* go = engine::Instantiate(*prefab, canvasGo->transform());
    if (go) go->set_name(name);
    return go;
  }
  void Tap(engine::Vector2 at) {
    engine::Input::QueueTouch(0, engine::TouchPhase::Began, at);
    Step();
    engine::Input::QueueTouch(0, engine::TouchPhase::Ended, at);
    Step();
  }
  void Seconds(float s) { Step(static_cast<int>(s * 60.f + 0.5f)); }
  // The links opened through the native bridge, in order.
  static std::vector<std::string> OpenedLinks() {
    std::vector<std::string> links;
    for (const auto& call : engine::native::Bridge::Calls())
      if (call.action == 1) links.push_back(call.param);
    return links;
  }

  engine::GameObject* canvasGo = nullptr;
  MoreGame::PromoteManager* worker = nullptr;
};

}  // namespace promotion_test
