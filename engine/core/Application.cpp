/*
 * Keeps the application's facts and its pause, focus and quit state in one process-wide struct,
 * with three events beside it. The setters for facts only store a value, while SetPaused,
 * SetFocused and RunQuit also tell the world's components first and the event's handlers second.
 * Quit merely raises a flag; the quit sequence itself happens when RunQuit is called.
 */
#include "engine/core/Application.h"

#include "engine/core/Prefs.h"
#include "engine/core/World.h"

namespace engine {
namespace {
struct State {
  std::string version = "1.0.0";
  std::string identifier = "com.tamsel.player";
  std::string productName = "tamsel";
  RuntimePlatform platform = RuntimePlatform::Android;
  SystemLanguage language = SystemLanguage::English;
  NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  int targetFrameRate = -1;
  bool focused = true;
  bool paused = false;
  bool quitRequested = false;
  bool quitting = false;
  bool runInBackground = false;
  bool editor = false;
  bool batchMode = false;
};
State g;
Event<> g_quitting;
Event<bool> g_pause;
Event<bool> g_focus;
}  // namespace

std::string Application::version() { return g.version; }
std::string Application::identifier() { return g.identifier; }
std::string Application::productName() { return g.productName; }
RuntimePlatform Application::platform() { return g.platform; }
SystemLanguage Application::systemLanguage() { return g.language; }
NetworkReachability Application::internetReachability() { return g.reachability; }
int Application::targetFrameRate() { return g.targetFrameRate; }
bool Application::isFocused() { return g.focused; }
bool Application::isPaused() { return g.paused; }
bool Application::isQuitting() { return g.quitting; }
bool Application::runInBackground() { return g.runInBackground; }
bool Application::isEditor() { return g.editor; }
bool Application::isBatchMode() { return g.batchMode; }
void Application::set_version(std::string v) { g.version = std::move(v); }
void Application::set_identifier(std::string id) { g.identifier = std::move(id); }
void Application::set_productName(std::string n) { g.productName = std::move(n); }
void Application::set_platform(RuntimePlatform p) { g.platform = p; }
void Application::set_systemLanguage(SystemLanguage l) { g.language = l; }
void Application::set_internetReachability(NetworkReachability r) { g.reachability = r; }
void Application::set_targetFrameRate(int fps) { g.targetFrameRate = fps; }
void Application::set_runInBackground(bool v) { g.runInBackground = v; }
void Application::set_isEditor(bool v) { g.editor = v; }
void Application::set_isBatchMode(bool v) { g.batchMode = v; }

// Nothing is torn down here, so the caller's code goes on running; the flag stays set until Reset.
void Application::Quit() { g.quitRequested = true; }
bool Application::quitRequested() { return g.quitRequested; }

void Application::SetPaused(bool paused) {
  // Repeating the current value does nothing, so components and handlers hear changes only, and no
  // extra save is made.
  if (g.paused == paused) return;
  // Stored before anyone is told, so isPaused() already gives the new value inside the callbacks.
  g.paused = paused;
  World::ApplicationPause(paused);
  g_pause.Raise(paused);
  // Saving comes last so that preferences changed by the callbacks above are included. Resuming
  // does not save.
  if (paused) Prefs::Save();
}

void Application::SetFocused(bool focused) {
  if (g.focused == focused) return;
  g.focused = focused;
  World::ApplicationFocus(focused);
  g_focus.Raise(focused);
}

void Application::RunQuit() {
  if (g.quitting) return;
  // Set first, so a callback that calls RunQuit again returns at once and isQuitting() is true
  // throughout the sequence. Only Reset clears it.
  g.quitting = true;
  World::ApplicationQuit();
  g_quitting.Raise();
  Prefs::Save();
}

Event<>& Application::quitting() { return g_quitting; }
Event<bool>& Application::pauseChanged() { return g_pause; }
Event<bool>& Application::focusChanged() { return g_focus; }

void Application::Reset() {
  // Puts every fact back to its default without raising pause or focus events, even if the app was
  // paused. Clearing an event keeps its id counter, so an id handed out before Reset cannot remove
  // a handler added later.
  g = State{};
  g_quitting.Clear();
  g_pause.Clear();
  g_focus.Clear();
}

const char* ToString(SystemLanguage language) {
  switch (language) {
    case SystemLanguage::Chinese: return "Chinese";
    case SystemLanguage::English: return "English";
    case SystemLanguage::ChineseSimplified: return "ChineseSimplified";
    case SystemLanguage::ChineseTraditional: return "ChineseTraditional";
    // Shares the return below with values outside the enumeration. Leaving out a default case lets
    // compilers warn when a new language has no name here.
    case SystemLanguage::Unknown: break;
  }
  return "Unknown";
}

const char* ToString(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::LinuxPlayer: break;
  }
  return "LinuxPlayer";
}

}  // namespace engine
