/*
 * Wraps each engine step in window work: scripted input and then the waiting SDL events go in
 * before it, the picture and its timing come after. HandleAll gives each polled event to sound and
 * window alike, then passes a change of the application's pause state on to the sound.
 */
#include "app/window/WindowRun.h"

#include <SDL.h>

#include <chrono>

#include "engine/core/Application.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/RenderTexture.h"

namespace player {

std::unique_ptr<WindowRun> WindowRun::Open(const Options& options, std::string* error) {
  std::unique_ptr<WindowRun> run(new WindowRun);
  run->script_ = options.script;
  if (!run->window_.Open(options.title, options.width, options.height, error)) return nullptr;
  run->window_.overlay().set_enabled(options.overlay);
  if (options.sound) run->sound_.Open();
  return run;
}

WindowRun::~WindowRun() {
  sound_.Close();
  window_.Close();
}

void WindowRun::HandleAll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    sound_.Handle(e);
    window_.Handle(e);
  }
  // The speaker follows the application: quiet while it is paused.
  bool paused = engine::Application::isPaused();
  if (paused != soundPaused_) {
    soundPaused_ = paused;
    sound_.SetPaused(paused);
  }
}

void WindowRun::BeforeFrame(long frame) {
  if (script_) script_->BeforeFrame(frame, window_);
  HandleAll();
}

void WindowRun::WaitForEvent(int milliseconds) {
  // With a null event SDL leaves the one that ended the wait in the queue, for HandleAll to take.
  SDL_WaitEventTimeout(nullptr, milliseconds);
  HandleAll();
}

bool WindowRun::AfterFrame(long frame, double workSeconds, std::string* error) {
  auto start = std::chrono::steady_clock::now();
  window_.Present(*engine::SceneRenderer::screen());
  double present = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Showing counts in both figures: 10 ms of work, 4 ms of rendering and 2 ms here give 12 and 6.
  window_.overlay().AddFrame(workSeconds + present, engine::SceneRenderer::lastRenderSeconds() + present);
  return !script_ || script_->AfterPresent(frame, window_, error);
}

}  // namespace player
