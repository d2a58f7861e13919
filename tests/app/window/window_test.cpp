// The player's window on a private X server: it opens at the screen size,
// the screen follows its size, mouse, touches, keys, focus, minimising and
// closing reach the engine, and it shows the frame the world drew.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/window/PlayerWindow.h"
#include "app/window/WindowEvents.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"
#include "tests/app/window/xvfb_display.h"

namespace app_test {

using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;
using player::PlayerWindow;
using player::events::MouseButton;


SDL_Event FingerEvent(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

class Window : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::RegisterRenderTypes();
  }
  void TearDown() override {
    window.Close();
    WorldTest::TearDown();
  }
  void OpenWindow(int w, int h) {
    std::string error;
    ASSERT_TRUE(window.Open("test", w, h, &error)) << error;
  }
  PlayerWindow window;
};

TEST_F(Window, WithoutADisplayOpeningFailsWithOneLine) {
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  std::string error;
  EXPECT_FALSE(window.Open("test", 320, 200, &error));
  EXPECT_FALSE(window.isOpen());
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(Window, OpensAtTheScreenSizeAndTheScreenFollowsItsSize) {
  REQUIRE_XVFB();
  OpenWindow(640, 360);
  EXPECT_EQ(window.width(), 640);
  EXPECT_EQ(engine::Screen::width(), 640);
  EXPECT_EQ(engine::Screen::height(), 360);
  EXPECT_EQ(engine::Screen::safeArea().width, 640.f);

  // Down to one pixel: the world still draws and the window still shows it.
  auto* cam = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
  cam->backgroundColor = engine::Color(1, 0, 0, 1);
  window.Resize(1, 1);
  EXPECT_EQ(engine::Screen::width(), 1);
  EXPECT_EQ(engine::Screen::height(), 1);
  Step();
  window.Present(*engine::SceneRenderer::screen());
  auto shot = window.ReadBack();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->width(), 1);
  EXPECT_EQ(shot->row(0)[0].r, 255);

  window.Resize(800, 500);
  EXPECT_EQ(engine::Screen::width(), 800);
  EXPECT_EQ(engine::Screen::safeArea().height, 500.f);
  // A frame drawn at the old size before the resize shows in the corner, the rest black.
  window.Present(*engine::SceneRenderer::screen());
  shot = window.ReadBack();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->width(), 800);
  Step();
  window.Present(*engine::SceneRenderer::screen());
  shot = window.ReadBack();
  EXPECT_EQ(shot->row(250)[400].r, 255);
  EXPECT_EQ(shot->row(499)[799].g, 0);
}

TEST_F(Window, MinimisedItPausesTheAppAndKeepsTheScreenSize) {
  REQUIRE_XVFB();
  OpenWindow(320, 200);
  int pauses = 0;
  engine::Application::pauseChanged().Add([&](bool paused) { pauses += paused ? 1 : 100; });
  window.Handle(player::events::Window(SDL_WINDOWEVENT_MINIMIZED));
  EXPECT_TRUE(window.minimised());
  EXPECT_TRUE(engine::Application::isPaused());
  // Some desktops report a minimised window as zero-sized.
  window.Handle(player::events::Window(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0));
  window.Handle(player::events::Window(SDL_WINDOWEVENT_RESIZED, 0, 0));
  EXPECT_EQ(engine::Screen::width(), 320);
  EXPECT_EQ(engine::Screen::height(), 200);
  Step();
  window.Present(*engine::SceneRenderer::screen());  // nothing shown, nothing broken
  EXPECT_EQ(window.ReadBack(), nullptr);
  // Hidden as well as minimised counts once.
  window.Handle(player::events::Window(SDL_WINDOWEVENT_HIDDEN));
  window.Handle(player::events::Window(SDL_WINDOWEVENT_RESTORED));
  EXPECT_FALSE(window.minimised());
  EXPECT_FALSE(engine::Application::isPaused());
  EXPECT_EQ(pauses, 101);
  EXPECT_NE(window.ReadBack(), nullptr);
}

TEST_F(Window, TheMouseIsTheFirstFingerAndTouchesTakeTheNextFreeOnes) {
  REQUIRE_XVFB();
  OpenWindow(400, 300);
  window.Handle(MouseButton(true, 10, 20));
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  // Engine screen points count from the bottom-left corner.
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.x, 10.f);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.y, 280.f);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));

  // A touch screen's finger joins as finger 1; the mouse SDL makes up from it is not a second press.
  window.Handle(FingerEvent(SDL_FINGERDOWN, 77, 0.5f, 0.25f));
  window.Handle(MouseButton(true, 200, 75, SDL_TOUCH_MOUSEID));
  Step();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_FLOAT_EQ(Input::GetTouch(1).position.x, 200.f);
  EXPECT_FLOAT_EQ(Input::GetTouch(1).position.y, 225.f);

  window.Handle(player::events::MouseMotion(30, 20, true));
  window.Handle(MouseButton(false, 30, 20));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.x, 30.f);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // Finger 0 is free again: the next touch takes it.
  window.Handle(FingerEvent(SDL_FINGERDOWN, 78, 0.1f, 0.1f));
  Step();
  auto touches = Input::touches();
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[1].fingerId, 0);
  window.Handle(FingerEvent(SDL_FINGERUP, 77, 0.5f, 0.25f));
  window.Handle(FingerEvent(SDL_FINGERUP, 99, 0.5f, 0.25f));  // never down: ignored
  Step();
  EXPECT_EQ(Input::touches()[0].phase, TouchPhase::Ended);
}

TEST_F(Window, BackKeysFocusAndClosingReachTheApp) {
  REQUIRE_XVFB();
  OpenWindow(320, 200);
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    SCOPED_TRACE(key);
    window.Handle(player::events::Key(true, key));
    Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    window.Handle(player::events::Key(false, key));
    Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  }
  window.Handle(player::events::Key(true, SDLK_a));
  Step();
  EXPECT_TRUE(Input::GetKey(KeyCode::A));

  // F3 flips the overlay.
  EXPECT_FALSE(window.overlay().enabled());
  window.Handle(player::events::Key(true, SDLK_F3));
  EXPECT_TRUE(window.overlay().enabled());

  // Losing focus with a finger down cancels the finger.
  window.Handle(MouseButton(true, 50, 50));
  Step();
  window.Handle(player::events::Window(SDL_WINDOWEVENT_FOCUS_LOST));
  Step();
  EXPECT_FALSE(engine::Application::isFocused());
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_FALSE(Input::GetMouseButton(0));
  window.Handle(player::events::Window(SDL_WINDOWEVENT_FOCUS_GAINED));
  EXPECT_TRUE(engine::Application::isFocused());

  EXPECT_FALSE(engine::Application::quitRequested());
  window.Handle(player::events::Window(SDL_WINDOWEVENT_CLOSE));
  EXPECT_TRUE(engine::Application::quitRequested());
}

TEST_F(Window, ItShowsTheDrawnFrameAndTheOverlayOnlyWhenOn) {
  REQUIRE_XVFB();
  OpenWindow(320, 200);
  auto* cam = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
  cam->backgroundColor = engine::Color(0, 0.5f, 1, 1);
  Step();
  window.Present(*engine::SceneRenderer::screen());
  auto shot = window.ReadBack();
  ASSERT_NE(shot, nullptr);
  auto frame = engine::SceneRenderer::screen();
  int differ = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      auto a = shot->row(y)[x];
      auto b = frame->row(y)[x];
      differ += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_EQ(differ, 0);

  window.overlay().set_enabled(true);
  window.overlay().AddFrame(0.004, 0.002);
  window.Present(*engine::SceneRenderer::screen());
  shot = window.ReadBack();
  // The band sits at the top-left; the rest of the frame is untouched.
  EXPECT_NE(shot->row(2)[2].b, 255);
  EXPECT_EQ(shot->row(190)[300].b, 255);
  // The first frame's figures show at once, before any half second is over.
  EXPECT_NE(window.overlay().Text().find(" fps  frame 4.0 ms  draw 2.0 ms"), std::string::npos)
      << window.overlay().Text();
  window.overlay().set_enabled(false);
  window.Present(*engine::SceneRenderer::screen());
  EXPECT_EQ(window.ReadBack()->row(2)[2].b, 255);
}

}  // namespace app_test
