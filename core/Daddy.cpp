/*
 * Collects the engine's log messages into bounded text buffers and draws them, or a grid of
 * command buttons, over the screen. Commands gather in a list private to this code; a console
 * copies them when it awakes and becomes the single shared instance, while a second one destroys
 * itself. From then on the log hook fills the buffers, and the GUI pass shows the view that the
 * two open flags select. The text commands do not need a console: they act on the engine and
 * return an answer string.
 */
#include "core/Daddy.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Prefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Screen.h"

using engine::LogType;

engine::Ref<Daddy> Daddy::instance;
bool Daddy::instantiated = false;
std::vector<DaddyCommandAttribute> Daddy::attributes;

namespace {

// A function-local static is built on first use, so commands can be declared during static
// initialisation in other source files too.
std::vector<DaddyCommandAttribute>& Declared() {
  static std::vector<DaddyCommandAttribute> declared;
  return declared;
}

std::string Now() {
  // Local wall-clock time. "HH:MM:SS" takes 9 bytes with its terminator, well within the buffer.
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Keeps a buffer within its bound, dropping the oldest text.
void Append(std::string& buffer, const std::string& entry) {
  // Trimming after appending also bounds a single oversized entry, of which the tail survives.
  // With 199,990 characters held and 30 added, the first 20 are erased.
  buffer += entry;
  if (buffer.size() > Daddy::kMaxBufferChars) buffer.erase(0, buffer.size() - Daddy::kMaxBufferChars);
}

std::string Failed(const std::string& what) { return fmt::format(Daddy::ERROR_FORMAT, Now(), what); }

}  // namespace

Daddy::~Daddy() {
  // A zero id means Awake never subscribed, so there is nothing to remove.
  if (logId_) engine::Log::MessageReceived().Remove(logId_);
  // The comparison keeps a duplicate's destruction from clearing the flag of the console that
  // stays.
  if (instance.get() == this) instantiated = false;
}

// Tries the live console, then the prefab, then a bare object. The result can be null, so callers
// must test it.
Daddy* Daddy::Instance() {
  if (Daddy* live = instance.get()) return live;
  if (auto prefab = engine::Resources::Load<engine::ObjectTemplate>("DaddyPrefab")) {
    if (engine::GameObject* go = engine::Instantiate(*prefab)) {
      if (auto* d = go->GetComponent<Daddy>()) return d;
      // A prefab without the component is of no use here; its object is removed before the
      // fallback builds another.
      engine::Destroy(go);
    }
  }
  engine::Log::Warning("Failed to load default Daddy prefab...");
  auto* go = engine::GameObject::Create("ScreenLogger");
  // The new component counts only once its Awake has made it the shared instance; otherwise this
  // ends in the error and null.
  if (auto* d = go->AddComponent<Daddy>(); d && instance.get() == d) return d;
  engine::Log::Error("Problem during the creation of Daddy");
  return nullptr;
}

void Daddy::Create() {
  if (instance) return;
  engine::GameObject::Create("Daddy")->AddComponent<Daddy>();
}

void Daddy::DeclareCommand(const std::string& typeName, const std::string& methodName, const std::string& msg,
                           std::function<void()> invoker, int argumentCount) {
  // An empty invoker is refused as well, so the list holds only callable entries.
  if (argumentCount != 0 || !invoker) {
    engine::Log::Warningf("Method {0}.{1} takes the wrong arguments for a rule checker.", typeName, methodName);
    return;
  }
  // Type and method name together are the key. Repeated declarations are ignored and the first
  // label stays, which lets each console call Declare again without doubling its buttons.
  for (const auto& a : Declared())
    if (a.typeName == typeName && a.methodName == methodName) return;
  Declared().push_back({msg, typeName, methodName, std::move(invoker)});
}

void Daddy::Awake() {
  // The handler holds a Ref rather than a bare pointer, so it can test that the console still
  // exists before calling it.
  engine::Ref<Daddy> self(this);
  // Subscribing comes first so that this console also receives what is logged during the rest of
  // Awake, such as the lines from RegisterCommands.
  logId_ = engine::Log::MessageReceived().Add([self](const std::string& m, const std::string& s, LogType t) {
    if (self) self->OnLog(m, s, t);
  });
  if (instance && instance.get() != this) {
    // Must be set before the warning below: this object is already subscribed, and the flag makes
    // its own OnLog ignore the message.
    duplicate_ = true;
    engine::Log::Warning("Destroying Daddy Script, already exists...");
    engine::Destroy(gameObject());
    return;
  }
  instance = this;
  instantiated = true;
  engine::DontDestroyOnLoad(gameObject());
  RegisterCommands();
}

void Daddy::RegisterCommands() {
  DaddyCommands::Declare();
  // attributes and inputStrs are refilled together and must stay parallel, because DrawMain uses
  // the grid's button index to pick the command.
  attributes.clear();
  inputStrs.clear();
  for (const auto& a : Declared()) {
    engine::Log::Info("add :" + a.msg);
    attributes.push_back(a);
    inputStrs.push_back(a.msg);
  }
}

void Daddy::OnLog(const std::string& message, const std::string& stack, LogType type) {
  // Runs inside the log's hook: nothing here may log.
  if (duplicate_) return;
  scrollPos.y -= 200.f;
  const std::string body = fmt::format("<b>{0}</b>\n<size=14>{1}</size>\n\n", message, stack);
  std::string entry;
  switch (type) {
    case LogType::Error:
    case LogType::Exception:
      // Errors and exceptions bring the console up. A failed assertion joins the same red log
      // without opening it.
      isOpen = true;
      [[fallthrough]];
    case LogType::Assert:
      entry = fmt::format(ERROR_FORMAT, Now(), body);
      Append(errorLog, entry);
      break;
    case LogType::Warning:
      entry = fmt::format(WARNING_FORMAT, Now(), body);
      Append(warningLog, entry);
      break;
    case LogType::Log:
      entry = fmt::format(NORMAL_FORMAT, Now(), body);
      Append(normalLog, entry);
      break;
  }
  // The entry is stored twice, in its kind's buffer and here. Each buffer is trimmed on its own,
  // so an old error can remain in errorLog after it has left allLog.
  Append(allLog, entry);
}

// Both flags move together: true opens the console on the log view, false closes it entirely.
void Daddy::OpenOrCloseWindow(bool open) {
  isOpen = true;
  isLogWindowOpen = open;
  if (!open) isOpen = false;
}

const std::string& Daddy::ShownLog() const {
  switch (mPrintType) {
    case PrintType::Error: return errorLog;
    case PrintType::Warning: return warningLog;
    case PrintType::Normal: return normalLog;
    case PrintType::All: break;
  }
  return allLog;
}

void Daddy::Update() {
  // Only isOpen changes, so the console comes back in whichever view was chosen last.
  if (engine::Input::touchCount() > 7) isOpen = true;
}

void Daddy::OnGUI() {
  if (!isOpen) return;
  // The background colour is global GUI state; without restoring it, GUI code that runs later
  // would inherit the console's colour.
  const engine::Color saved = engine::GUI::backgroundColor;
  engine::GUI::backgroundColor = BackgroundColor;
  if (isLogWindowOpen) DrawLog();
  else DrawMain();
  engine::GUI::backgroundColor = saved;
}

void Daddy::DrawMain() {
  const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
  engine::GUILayout::BeginArea(engine::Rect(0, 0, w, h));
  engine::GUILayout::Box("", {engine::GUILayout::Height(static_cast<float>(padding))});
  mSelect = engine::GUILayout::SelectionGrid(mSelect, inputStrs, 4, {engine::GUILayout::MinHeight(150.f)});
  engine::GUILayout::EndArea();
  // Pressing the second button makes the grid return 1 while mLastSelect is -1, so command 1 runs
  // and both end at -1. The upper bound protects the index into attributes.
  if (mSelect >= 0 && mSelect != mLastSelect && mSelect < static_cast<int>(attributes.size())) {
    // A button runs its command once; the choice is cleared for the next press.
    auto run = attributes[static_cast<std::size_t>(mSelect)].CommandInvoker;
    mSelect = -1;
    if (run) run();
  }
  mLastSelect = mSelect;
}

void Daddy::DrawLog() {
  using engine::GUILayout;
  const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
  const engine::GUILayoutOptions bar = {GUILayout::Width(100.f), GUILayout::Height(60.f)};
  GUILayout::BeginArea(engine::Rect(0, 0, w, h));
  GUILayout::BeginHorizontal();
  // An immediate-mode button is drawn and tested in the same call, so the body runs in the pass
  // that reports the press. Clearing empties all four buffers, whichever kind is shown.
  if (GUILayout::Button("Clear", bar)) errorLog.clear(), warningLog.clear(), normalLog.clear(), allLog.clear();
  // isOpen stays set, so the next GUI pass shows the command grid instead of closing the console.
  if (GUILayout::Button("Hide", bar)) isLogWindowOpen = false;
  if (GUILayout::Button("Top", bar)) scrollPos.y = 0.f;
  if (GUILayout::Button("Bottom:" + std::to_string(static_cast<int>(heightValue)), bar)) scrollPos.y = heightValue;
  if (GUILayout::Button("Up", bar)) scrollPos.y -= 50.f;
  if (GUILayout::Button("Down", bar)) scrollPos.y += 50.f;
  if (GUILayout::Button("Error", bar)) mPrintType = PrintType::Error;
  if (GUILayout::Button("Warning", bar)) mPrintType = PrintType::Warning;
  if (GUILayout::Button("Info", bar)) mPrintType = PrintType::Normal;
  if (GUILayout::Button("All", bar)) mPrintType = PrintType::All;
  GUILayout::EndHorizontal();
  scrollPos = GUILayout::BeginScrollView(scrollPos);
  GUILayout::Label(ShownLog());
  GUILayout::EndScrollView();
  GUILayout::EndArea();
  // Dragging inside the view scrolls by the pointer's movement.
  const bool down = engine::Input::GetMouseButton(0) || engine::Input::touchCount() > 0;
  // The first touch takes precedence over the mouse position.
  const engine::Vector3 m3 = engine::Input::touchCount() > 0
                                 ? engine::Vector3(engine::Input::GetTouch(0).position.x,
                                                   engine::Input::GetTouch(0).position.y, 0.f)
                                 : engine::Input::mousePosition();
  const engine::Vector2 at(m3.x, m3.y);
  // Movement counts only when the pointer was already down in the previous pass; otherwise a new
  // press would jump by the distance from the last position. Going from y 300 to 320 adds 20.
  if (down && dragging_) scrollPos.y += at.y - lastDrag_.y;
  dragging_ = down;
  lastDrag_ = at;
  heightValue = std::max(heightValue, -scrollPos.y);
}

// ---- commands -----------------------------------------------------------------

void DaddyCommands::Declare() {
  // The class and method names are plain strings used as the duplicate key, so they must be kept
  // in step by hand when a method is renamed.
  Daddy::DeclareCommand("DaddyCommands", "ShowLogWindow", "Show log window", &DaddyCommands::ShowLogWindow);
  Daddy::DeclareCommand("DaddyCommands", "HideMainWindow", "Hide This", &DaddyCommands::HideMainWindow);
}

void DaddyCommands::ShowLogWindow() {
  // Reads the instance directly instead of calling Instance(), so the command never creates a
  // console.
  if (Daddy* d = Daddy::instance.get()) d->OpenOrCloseWindow(true);
}

void DaddyCommands::HideMainWindow() {
  // isLogWindowOpen is left alone; only the drawing stops, while log messages are still collected.
  if (Daddy* d = Daddy::instance.get()) d->isOpen = false;
}

std::string DaddyCommands::LoadScene(const std::string& sceneName) {
  if (!engine::SceneManager::CanLoad(sceneName)) return Failed("no scene named " + sceneName);
  // The load is asynchronous, so the DONE answer means it was requested, not that the scene is
  // ready.
  engine::SceneManager::LoadSceneAsync(sceneName);
  return Daddy::DONE;
}

std::string DaddyCommands::ShowPlayingSound() {
  std::string out = "Audios:\n";
  for (auto* source : engine::FindObjectsOfType<engine::AudioSource>()) {
    // Sources without a clip have no name to print and are left out.
    if (!source->clip()) continue;
    out += "    [ " + source->clip()->name() + " ] is " + (source->isPlaying() ? "" : " NOT ") + " playing\n";
  }
  return fmt::format(Daddy::MSG, out);
}

namespace {

// Splits "key,value" at the first comma; false when there is none.
bool KeyAndValue(const std::string& text, std::string& key, std::string& value) {
  // Only the first comma separates, so "title,a,b" gives the key "title" and the value "a,b". An
  // empty value is accepted, an empty key is not.
  auto comma = text.find(',');
  if (comma == std::string::npos) return false;
  key = text.substr(0, comma);
  value = text.substr(comma + 1);
  return !key.empty();
}

// Shared body of the three preference writers, which differ in how they parse, read and store.
// With 5 stored under "volume", the text "volume,12" answers ">> volume : 5 --> 12".
template <typename Parse, typename Get, typename Set>
std::string WriteKey(const std::string& text, Parse parse, Get get, Set set) {
  std::string key, value;
  if (!KeyAndValue(text, key, value)) return Failed("expected key,value but got \"" + text + "\"");
  try {
    // Parsing comes before the store is touched, so a value that cannot be read leaves the old
    // preference in place.
    auto parsed = parse(value);
    // The old value must be read before set replaces it, as the answer shows both.
    std::string old = fmt::format("{}", get(key));
    set(key, parsed);
    return ">> " + key + " : " + old + " --> " + fmt::format("{}", parsed);
  } catch (const std::exception& e) {
    return Failed(std::string("cannot read \"") + value + "\": " + e.what());
  }
}

}  // namespace

std::string DaddyCommands::WriteKeyStringValue(const std::string& keyAndValue) {
  return WriteKey(
      keyAndValue, [](const std::string& v) { return v; },
      [](const std::string& k) { return engine::Prefs::GetString(k); },
      [](const std::string& k, const std::string& v) { engine::Prefs::SetString(k, v); });
}

// std::stoi throws for text that does not start with a number and for values outside int, such as
// "level,99999999999"; WriteKey turns either into a failure answer.
std::string DaddyCommands::WriteKeyIntValue(const std::string& keyAndValue) {
  return WriteKey(
      keyAndValue, [](const std::string& v) { return std::stoi(v); },
      [](const std::string& k) { return engine::Prefs::GetInt(k); },
      [](const std::string& k, int v) { engine::Prefs::SetInt(k, v); });
}

std::string DaddyCommands::WriteKeyFloatValue(const std::string& keyAndValue) {
  return WriteKey(
      keyAndValue, [](const std::string& v) { return std::stof(v); },
      [](const std::string& k) { return engine::Prefs::GetFloat(k); },
      [](const std::string& k, float v) { engine::Prefs::SetFloat(k, v); });
}

// The finding goes to the log alone; the returned text is the same whether or not the object
// exists.
std::string DaddyCommands::CheckGameObjectExist(const std::string& name) {
  engine::Log::Info("CheckGameObjectExist " + name + ": " + (engine::GameObject::Find(name) ? "found" : "not found"));
  return Daddy::DONE;
}
