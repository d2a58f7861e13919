#pragma once
// Developer views of the running app: the on-screen log window (a UI panel
// that lists every log message, newest first, in text blocks made from the
// built-in template "ConsoleLogWindow/LogText") and the frame-rate label.
//
// Every log message lands in the window's static lists, whether the window
// shows or not; an error or an exception shows it. While it shows, a feed
// moves the entries into the blocks once per frame.
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

class ConsoleLogWindow : public engine::Component {
 public:
  // A block takes no more text once it holds more than this many characters.
  static constexpr std::size_t kBlockCapacity = 10000;
  // Entries not yet shown are kept up to this many; older ones go first.
  static constexpr std::size_t kMaxPendingEntries = 5000;

  static std::vector<std::string> m_logEntries;
  static std::vector<engine::LogType> m_logTypeEntries;

  bool m_IsVisible = false;
  engine::Ref<engine::GameObject> contentGo;
  engine::Ref<engine::GameObject> panelGo;
  engine::Ref<engine::ui::Button> clearBtn;
  engine::Ref<engine::ui::Button> closeBtn;
  engine::Ref<engine::ui::Text> currentLogText;

  ~ConsoleLogWindow() override;

  // Shows (the panel a frame later, then the feed) or hides the window; no effect when already so.
  void SetVisible(bool isVisible);
  // The entry text of one message, and an entry's colour by log kind.
  static std::string FormatEntry(const std::string& message, const std::string& stack);
  static std::string Colored(engine::LogType type, const std::string& entry);

  void Awake() override;
  void Start() override;

  static void Describe(engine::Fields<ConsoleLogWindow>& f) {
    f.Field("contentGo", &ConsoleLogWindow::contentGo)
        .Field("panelGo", &ConsoleLogWindow::panelGo)
        .Field("clearBtn", &ConsoleLogWindow::clearBtn)
        .Field("closeBtn", &ConsoleLogWindow::closeBtn)
        .Field("currentLogText", &ConsoleLogWindow::currentLogText);
  }

 private:
  void OnLog(const std::string& message, const std::string& stack, engine::LogType type);
  engine::Routine ShowThenFeed();
  // The block to write to: the current one while it has room, else a new
  // block at the top (the oldest one reused once there are three).
  engine::ui::Text* BlockWithRoom();
  void DestroyBlocks();

  engine::HandlerId logId_ = 0;
  engine::RoutineHandle feed_;
};

// "{0} FPS" on its label, measured over half-second periods of real time.
// Outside debug builds its parent object removes itself at once.
class FPSCounter : public engine::Component {
 public:
  static constexpr float fpsMeasurePeriod = 0.5f;
  static constexpr const char* display = "{0} FPS";
  // Debug builds keep the counter; the player sets this from its build.
  static bool s_debugBuild;

  int m_FpsAccumulator = 0;
  float m_FpsNextPeriod = 0.f;
  int m_CurrentFps = 0;
  engine::Ref<engine::ui::Text> m_Text;

  void Start() override;
  void Update() override;
};
