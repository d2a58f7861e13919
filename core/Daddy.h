#pragma once
// The developer console: an immediate-mode overlay with a grid of command
// buttons and a log viewer (errors, warnings, infos or all of them). It
// opens on an error, on eight fingers at once, or when told to. Commands are
// static functions without parameters declared with DeclareCommand (the
// engine has no reflection to find marked methods); DaddyCommands holds the
// built-in ones and the text commands scripts run.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/gui/GUI.h"
#include "engine/math/Math.h"

// One registered console command: its button label and what runs it.
struct DaddyCommandAttribute {
  std::string msg;
  std::string typeName;
  std::string methodName;
  std::function<void()> CommandInvoker;
};

class Daddy : public engine::GUIBehaviour {
 public:
  enum class PrintType { Error = 0, Warning = 1, Normal = 2, All = 3 };

  static constexpr const char* ERROR_FORMAT = "{0}:\n<color=red>{1}</color>";
  static constexpr const char* WARNING_FORMAT = "{0}:\n<color=yellow>{1}</color>";
  static constexpr const char* NORMAL_FORMAT = "{0}:\n<color=white>{1}</color>";
  static constexpr const char* DONE = ">>> DONE <<<\n";
  static constexpr const char* MSG = ">> {0}";
  static constexpr const char* MSG_1 = "    {0}";
  // The buffers keep at most this many characters each; the oldest text goes first.
  static constexpr std::size_t kMaxBufferChars = 200000;

  float BackgroundOpacity = 0.5f;
  engine::Color BackgroundColor = engine::Color(0.f, 0.f, 0.f, 0.5f);
  int padding = 5;
  int mSelect = -1;
  int mLastSelect = -1;
  PrintType mPrintType = PrintType::All;
  float heightValue = 0.f;
  engine::Vector2 scrollPos = engine::Vector2(1.f, 1.f);
  std::vector<std::string> inputStrs;
  std::string errorLog, warningLog, normalLog, allLog;
  bool isOpen = false;
  bool isLogWindowOpen = false;

  static engine::Ref<Daddy> instance;
  static bool instantiated;
  static std::vector<DaddyCommandAttribute> attributes;

  ~Daddy() override;

  // The console, made on first use from the built-in template "DaddyPrefab",
  // else as a new object "ScreenLogger".
  static Daddy* Instance();
  // An object "Daddy" with the console, unless a console exists.
  static void Create();
  // Declares a command for the consoles made from now on. argumentCount
  // other than 0 is refused with a log line, as a command takes no arguments.
  static void DeclareCommand(const std::string& typeName, const std::string& methodName, const std::string& msg,
                             std::function<void()> invoker, int argumentCount = 0);

  void OpenOrCloseWindow(bool open);
  // The text shown in the log view for the chosen kind.
  const std::string& ShownLog() const;

  void Awake() override;
  void Update() override;
  void OnGUI() override;

 private:
  void OnLog(const std::string& message, const std::string& stack, engine::LogType type);
  void RegisterCommands();
  void DrawMain();
  void DrawLog();
  engine::HandlerId logId_ = 0;
  bool duplicate_ = false;
  engine::Vector2 lastDrag_;
  bool dragging_ = false;
};

// The console's commands. The marked ones appear as buttons; the others take
// a text and answer one.
class DaddyCommands {
 public:
  static void ShowLogWindow();   // "Show log window"
  static void HideMainWindow();  // "Hide This"
  static std::string LoadScene(const std::string& sceneName);
  static std::string ShowPlayingSound();
  // "key,value": stores the preference and answers ">> key : old --> new".
  static std::string WriteKeyStringValue(const std::string& keyAndValue);
  static std::string WriteKeyIntValue(const std::string& keyAndValue);
  static std::string WriteKeyFloatValue(const std::string& keyAndValue);
  static std::string CheckGameObjectExist(const std::string& name);
  // Declares the marked commands (once).
  static void Declare();
};
