#pragma once
// A world for the panels: an event system, one screen-overlay canvas of
// 400 x 300 pixels, the UI and panel component types, short silent clips for
// the panel sounds, and scripted taps of finger 0 at screen pixels.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/testing/Sounds.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputModule.h"
#include "engine/ui/UiTypes.h"
#include "panels/PanelTypes.h"
#include "core/CoreTypes.h"

namespace panel_support {

// Pieces of a panel layout written as JSON in a test; references are to
// objects below the layout's root object.
struct LayoutJson {
  std::string root;
  nlohmann::json ref(const std::string& path) const { return {{"$ref", root + "/" + path}}; }
  static nlohmann::json node(const std::string& name, nlohmann::json components,
                             nlohmann::json children = nlohmann::json::array()) {
    return {{"name", name}, {"components", std::move(components)}, {"children", std::move(children)}};
  }
  static nlohmann::json rt(float x, float y, float w, float h) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {x, y}}, {"sizeDelta", {w, h}}};
  }
};

class PanelTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::ui::RegisterUiTypes();
    RegisterCoreTypes();
    engine::RegisterAudioTypes();
    RegisterPanelTypes();
    engine::Screen::SetResolution(400, 300);
    engine::Screen::SetDpi(160);
    auto* es = engine::GameObject::Create("EventSystem");
    es->AddComponent<engine::ui::EventSystem>();
    es->AddComponent<engine::ui::StandaloneInputModule>();
    canvasGo = engine::GameObject::Create("Canvas");
    canvas = canvasGo->AddComponent<engine::ui::Canvas>();
    canvasGo->AddComponent<engine::ui::GraphicRaycaster>();
    engine::ui::Canvas::ForceUpdateCanvases();
    for (const char* clip : {"popup", "close", "button", "award", "wrong"})
      WriteResource(std::string("Audio/") + clip + ".wav", engine::testing::SilentWav(0.1f));
  }
  // A tap of finger 0 at screen pixels: down, a frame, up, a frame.
  void Tap(float x, float y) {
    engine::Input::QueueTouch(0, engine::TouchPhase::Began, {x, y});
    Step();
    engine::Input::QueueTouch(0, engine::TouchPhase::Ended, {x, y});
    Step();
  }
  // Frames of 1/60 s covering the seconds.
  void Seconds(float s) { Step(static_cast<int>(s * 60.f + 0.5f)); }
  static int Played(const std::string& clip) {
    auto* rec = engine::Audio::Recorder();
    return rec ? rec->Count(engine::AudioEventType::Play, clip) : 0;
  }

  engine::GameObject* canvasGo = nullptr;
  engine::ui::Canvas* canvas = nullptr;
};

}  // namespace panel_support
