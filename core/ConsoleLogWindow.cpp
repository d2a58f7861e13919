/*
 * Shows log messages in an in-game panel and measures the frame rate. OnLog, hooked to the log
 * from Start on, puts each message and its type into two static lists; while the window is
 * visible, ShowThenFeed empties them into text blocks, at most one batch per frame. SetVisible
 * starts and stops that feed, so messages arriving while the window is hidden wait in the lists.
 * FPSCounter is independent: it counts its Update calls and writes the average once per period.
 */
#include "core/ConsoleLogWindow.h"

#include <fmt/format.h>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

using engine::LogType;

std::vector<std::string> ConsoleLogWindow::m_logEntries;
std::vector<LogType> ConsoleLogWindow::m_logTypeEntries;

namespace {
constexpr const char* kLogTextTemplate = "ConsoleLogWindow/LogText";
}  // namespace

ConsoleLogWindow::~ConsoleLogWindow() {
  if (logId_) engine::Log::MessageReceived().Remove(logId_);
}

std::string ConsoleLogWindow::FormatEntry(const std::string& message, const std::string& stack) {
  return fmt::format("<b>{0}</b>\n<size=20>{1}</size>", message, stack);
}

std::string ConsoleLogWindow::Colored(LogType type, const std::string& entry) {
  switch (type) {
    case LogType::Error:
    case LogType::Exception:
      return fmt::format("<color=red>{0}</color>", entry);
    case LogType::Warning:
      return fmt::format("<color=yellow>{0}</color>", entry);
    case LogType::Assert:
    case LogType::Log:
      break;
  }
  return fmt::format("<color=white>{0}</color>", entry);
}

void ConsoleLogWindow::Awake() {
  engine::Ref<ConsoleLogWindow> self(this);
  if (clearBtn) clearBtn->onClick.Add([self] {
      if (self) self->DestroyBlocks();
    });
  if (closeBtn) closeBtn->onClick.Add([self] {
      if (!self) return;
      self->DestroyBlocks();
      self->SetVisible(false);
    });
  if (panelGo) panelGo->SetActive(false);
  m_IsVisible = false;
  engine::DontDestroyOnLoad(gameObject());
}

void ConsoleLogWindow::Start() {
  engine::Ref<ConsoleLogWindow> self(this);
  logId_ = engine::Log::MessageReceived().Add(
      [self](const std::string& message, const std::string& stack, LogType type) {
        if (self) self->OnLog(message, stack, type);
      });
}

void ConsoleLogWindow::OnLog(const std::string& message, const std::string& stack, LogType type) {
  // Nothing here may log: this runs inside the log's own hook.
  if (m_logEntries.size() >= kMaxPendingEntries) {
    m_logEntries.erase(m_logEntries.begin());
    m_logTypeEntries.erase(m_logTypeEntries.begin());
  }
  m_logTypeEntries.push_back(type);
  m_logEntries.push_back(FormatEntry(message, stack));
  if (!engine::Application::isEditor() && (type == LogType::Error || type == LogType::Exception)) SetVisible(true);
}

void ConsoleLogWindow::SetVisible(bool isVisible) {
  // Repeated calls stop here, so a burst of errors starts one feed, not one per error.
  if (isVisible == m_IsVisible) return;
  m_IsVisible = isVisible;
  if (isVisible) {
    if (isActiveAndEnabled()) feed_ = StartRoutine(ShowThenFeed());
  } else {
    StopRoutine(feed_);
    feed_ = {};
    if (panelGo) panelGo->SetActive(false);
  }
}

engine::Routine ConsoleLogWindow::ShowThenFeed() {
  // An error can open the window from inside the log hook; the panel is switched on a frame later,
  // outside that hook.
  co_await engine::NextFrame();
  if (panelGo) panelGo->SetActive(true);
  while (m_IsVisible) {
    co_await engine::WaitUntil([] { return !m_logEntries.empty(); });
    for (std::size_t i = 0; i < m_logEntries.size(); ++i) {
      engine::ui::Text* block = BlockWithRoom();
      if (!block) break;
      // New text goes in front, so the newest entry is on top: A then B gives B above A.
      block->set_text("\n" + Colored(m_logTypeEntries[i], m_logEntries[i]) + block->text());
    }
    m_logEntries.clear();
    m_logTypeEntries.clear();
    co_await engine::WaitForEndOfFrame();
  }
}

engine::ui::Text* ConsoleLogWindow::BlockWithRoom() {
  if (currentLogText && currentLogText->text().size() <= kBlockCapacity) return currentLogText.get();
  if (!contentGo) return nullptr;
  engine::Transform* content = contentGo->transform();
  engine::ui::Text* block = nullptr;
  // With up to two children a new block is made; from three on, the last one, which holds the
  // oldest text, moves to the top and is emptied for reuse.
  if (content->childCount() > 2) {
    engine::Transform* last = content->GetChild(content->childCount() - 1);
    block = last->gameObject()->GetComponent<engine::ui::Text>();
    last->SetAsFirstSibling();
  } else {
    auto prefab = engine::Resources::Load<engine::ObjectTemplate>(kLogTextTemplate);
    engine::GameObject* go = prefab ? engine::Instantiate(*prefab, content) : nullptr;
    if (!go) return nullptr;
    go->transform()->SetAsFirstSibling();
    block = go->GetComponent<engine::ui::Text>();
    if (!block) block = go->GetComponentInChildren<engine::ui::Text>();
  }
  if (!block) return nullptr;
  block->set_text("");
  currentLogText = block;
  return block;
}

void ConsoleLogWindow::DestroyBlocks() {
  // Forgotten first, so that the next entry asks for a new block instead of writing to one being
  // destroyed.
  currentLogText = nullptr;
  if (!contentGo) return;
  engine::Transform* content = contentGo->transform();
  for (int i = content->childCount() - 1; i >= 0; --i) engine::Destroy(content->GetChild(i)->gameObject());
}

#ifdef NDEBUG
bool FPSCounter::s_debugBuild = false;
#else
bool FPSCounter::s_debugBuild = true;
#endif

void FPSCounter::Start() {
  m_FpsNextPeriod = static_cast<float>(engine::Time::realtimeSinceStartup()) + fpsMeasurePeriod;
  m_Text = GetComponent<engine::ui::Text>();
  engine::Transform* parent = transform()->parent();
  // The parent, when there is one, stands for the whole display: it is kept across scene loads,
  // and it is what gets destroyed when s_debugBuild is false.
  engine::GameObject* holder = parent ? parent->gameObject() : gameObject();
  engine::DontDestroyOnLoad(holder);
  if (!s_debugBuild) engine::Destroy(holder);
}

void FPSCounter::Update() {
  ++m_FpsAccumulator;
  float now = static_cast<float>(engine::Time::realtimeSinceStartup());
  if (now <= m_FpsNextPeriod) return;
  // The period began at m_FpsNextPeriod - fpsMeasurePeriod, so this is the real time since then.
  // With a period of 0.5, a next time of 10.5 and now at 10.6, elapsed is 0.6, and 31 frames give
  // 51.67, shown as 51.
  float elapsed = now - m_FpsNextPeriod + fpsMeasurePeriod;
  m_CurrentFps = static_cast<int>(static_cast<float>(m_FpsAccumulator) / elapsed);
  m_FpsAccumulator = 0;
  m_FpsNextPeriod = now + fpsMeasurePeriod;
  if (m_Text) m_Text->set_text(fmt::format("{0} FPS", m_CurrentFps));
}
