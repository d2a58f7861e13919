// The on-screen log window built from its templates: what the blocks show,
// newest first, across showing and hiding; errors (one from another thread)
// showing it; the hidden tap switch toggling it; and the frame-rate label.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/ConsoleLogWindow.h"
#include "core/CoreTypes.h"
#include "core/RuntimeDebug.h"
#include "core/lua/ConsoleBindings.h"
#include "core/lua/CoreBindings.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTypes.h"

namespace {

// The "$ref" paths are spelled from the root's name, so renaming or moving a child here means
// changing them too. A suffix such as ":Button" picks a component on that object instead of the
// object itself. "Content" starts without children; blocks appear under it as entries are written.
const char* kWindow = R"({"objects": [{"name": "ConsoleLogWindow",
  "components": [{"type": "ConsoleLogWindow", "contentGo": {"$ref": "ConsoleLogWindow/Panel/Content"},
                  "panelGo": {"$ref": "ConsoleLogWindow/Panel"},
                  "clearBtn": {"$ref": "ConsoleLogWindow/Panel/Clear:Button"},
                  "closeBtn": {"$ref": "ConsoleLogWindow/Panel/Close:Button"}}],
  "children": [{"name": "Panel", "children": [
    {"name": "Content"},
    {"name": "Clear", "components": [{"type": "Button"}]},
    {"name": "Close", "components": [{"type": "Button"}]}]}]}]})";

class ConsoleLogWindowTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterCoreTypes();
    engine::ui::RegisterUiTypes();
    // Both lists are static and outlive any one window, so entries left by an earlier test would
    // otherwise turn up in this test's blocks and counts.
    ConsoleLogWindow::m_logEntries.clear();
    ConsoleLogWindow::m_logTypeEntries.clear();
    WriteResource("ConsoleLogWindow/LogText.prefab",
                  R"({"objects": [{"name": "LogText", "components": [{"type": "Text"}]}]})");
    WriteResource("ConsoleLogWindow.prefab", kWindow);
    auto prefab = engine::Resources::Load<engine::ObjectTemplate>("ConsoleLogWindow");
    ASSERT_TRUE(prefab);
    window = engine::Instantiate(*prefab)->GetComponent<ConsoleLogWindow>();
    ASSERT_NE(window, nullptr);
    Step();  // started: it hears the log from now on
  }
  // The texts of the blocks, top (newest) first.
  std::vector<std::string> Blocks() const {
    // Child order under the content object is the display order, so index 0 is the newest block.
    // Every child must carry a Text, because the lookup result is used without a check.
    std::vector<std::string> out;
    engine::Transform* content = window->contentGo->transform();
    for (int i = 0; i < content->childCount(); ++i)
      out.push_back(content->GetChild(i)->gameObject()->GetComponent<engine::ui::Text>()->text());
    return out;
  }
  // The expected markup of a single entry. The leading newline belongs to the entry, which is why
  // tests join entries by plain concatenation, with no separator between them.
  static std::string Info(const std::string& m) { return "\n<color=white><b>" + m + "</b>\n<size=20></size></color>"; }
  static std::string Red(const std::string& m) { return "\n<color=red><b>" + m + "</b>\n<size=20></size></color>"; }
  bool PanelShown() const { return window->panelGo->activeSelf(); }
  ConsoleLogWindow* window = nullptr;
};

TEST_F(ConsoleLogWindowTest, AnErrorShowsTheWindowAndEntriesArriveNewestFirst) {
  EXPECT_FALSE(window->m_IsVisible);
  EXPECT_FALSE(PanelShown());
  engine::Log::Info("first");
  engine::Log::Warning("careful");
  // Several frames pass to show that time alone does not bring up the panel for info and warning
  // entries.
  Step(3);
  EXPECT_FALSE(PanelShown());  // kept, not shown
  EXPECT_EQ(ConsoleLogWindow::m_logEntries.size(), 2u);

  // Logged on the main thread, the error sets the flag inside the call itself, before any frame
  // runs.
  engine::Log::Error("broken");
  EXPECT_TRUE(window->m_IsVisible);
  EXPECT_FALSE(PanelShown());  // the panel follows a frame later
  Step();
  EXPECT_TRUE(PanelShown());
  // The panel became active in the previous frame; one more is allowed for the waiting entries to
  // be written into a block.
  Step();
  std::string warn = "\n<color=yellow><b>careful</b>\n<size=20></size></color>";
  // A single expected string: three short entries share one block, each new one placed ahead of
  // the older text.
  EXPECT_EQ(Blocks(), std::vector<std::string>{Red("broken") + warn + Info("first")});
  // Writing an entry into a block removes it from the waiting list, so it cannot be written twice.
  EXPECT_TRUE(ConsoleLogWindow::m_logEntries.empty());

  // Hidden, the feed stops; what is logged meanwhile comes, newest first, once it shows again.
  window->SetVisible(false);
  // Hiding takes effect at once, with no frame in between, unlike showing, where the panel follows
  // a frame later.
  EXPECT_FALSE(PanelShown());
  engine::Log::Info("while hidden 1");
  engine::Log::Info("while hidden 2");
  Step(2);
  EXPECT_EQ(ConsoleLogWindow::m_logEntries.size(), 2u);
  window->SetVisible(true);
  window->SetVisible(true);  // already so: nothing more
  Step(2);
  // Hiding did not clear the block: the two new entries are put ahead of the text it already held.
  EXPECT_EQ(Blocks(), std::vector<std::string>{Info("while hidden 2") + Info("while hidden 1") + Red("broken") +
                                               warn + Info("first")});
}

TEST_F(ConsoleLogWindowTest, FullBlocksAreNotWrittenAgainAndTheOldestIsReusedOnceThereAreThree) {
  window->SetVisible(true);
  Step(2);
  // The filler alone reaches the capacity, so with its tag and markup each entry is over the limit
  // and the next one needs another block.
  const std::string big(ConsoleLogWindow::kBlockCapacity, 'x');
  for (const char* tag : {"A", "B", "C", "D"}) {
    engine::Log::Info(std::string(tag) + big);  // each entry fills a block on its own
    // A frame per entry makes each one reach its block before the next is logged.
    Step();
  }
  std::vector<std::string> blocks = Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  // D went to the oldest block (A's), cleared and moved to the top.
  EXPECT_EQ(blocks[0], Info("D" + big));
  EXPECT_EQ(blocks[1], Info("C" + big));
  EXPECT_EQ(blocks[2], Info("B" + big));
  // A block with room takes more entries on top of what it holds.
  window->currentLogText->set_text("short");
  engine::Log::Info("E");
  Step();
  EXPECT_EQ(Blocks()[0], Info("E") + "short");
}

TEST_F(ConsoleLogWindowTest, AnErrorRaisedOnAnotherThreadShowsInTheWindow) {
  // The join guarantees that the error has already been logged when the flag is checked, so the
  // false below comes from deferred delivery and not from a race.
  std::thread([] { engine::Log::Error("worker failed"); }).join();
  EXPECT_FALSE(window->m_IsVisible);  // delivered by the main thread's frame
  Step(3);
  EXPECT_TRUE(window->m_IsVisible);
  EXPECT_TRUE(PanelShown());
  // An assert, not an expect, because the next line indexes the first block.
  ASSERT_EQ(Blocks().size(), 1u);
  EXPECT_EQ(Blocks()[0], Red("worker failed"));
}

TEST_F(ConsoleLogWindowTest, ClearEmptiesTheBlocksAndCloseAlsoHides) {
  window->SetVisible(true);
  engine::Log::Info("one");
  Step(3);
  ASSERT_EQ(Blocks().size(), 1u);
  window->clearBtn->onClick.Raise();
  Step();
  EXPECT_TRUE(Blocks().empty());
  EXPECT_TRUE(window->m_IsVisible);
  // The window makes a new block after a clear, and the removed text "one" must not come back with
  // it.
  engine::Log::Info("two");
  Step();
  EXPECT_EQ(Blocks(), std::vector<std::string>{Info("two")});
  window->closeBtn->onClick.Raise();
  Step();
  EXPECT_TRUE(Blocks().empty());
  EXPECT_FALSE(window->m_IsVisible);
  EXPECT_FALSE(PanelShown());
}

TEST_F(ConsoleLogWindowTest, TheHiddenTapSwitchTogglesTheWindow) {
  // A fixed size gives the corners known positions. The y axis points up, so LeftTop is (0, 500)
  // and RightBottom is (1000, 0).
  engine::Screen::SetResolution(1000, 500);
  using Pos = RuntimeDebug::CommandPosEnum;
  // The command keeps this callback, so it holds a Ref, which turns false once the window is
  // destroyed, and tests it before the call.
  engine::Ref<ConsoleLogWindow> w(window);
  RuntimeDebug::CreateRuntimeCommand("LogSwitch", {Pos::LeftTop, Pos::RightBottom},
                                     [w](bool on) { if (w) w->SetVisible(on); });
  Step();
  // Press and release go into separate frames, so one tap costs two frames.
  auto tap = [&](engine::Vector2 at) {
    engine::Input::QueueTouch(0, engine::TouchPhase::Began, at);
    Step();
    engine::Input::QueueTouch(0, engine::TouchPhase::Ended, at);
    Step();
  };
  tap({0, 500});
  tap({1000, 0});
  Step();
  EXPECT_TRUE(window->m_IsVisible);
  EXPECT_TRUE(PanelShown());
  tap({0, 500});
  tap({500, 250});  // wrong: starts over
  // This corner is only the second of the pair. After the wrong tap it completes nothing, so the
  // window stays visible.
  tap({1000, 0});
  Step();
  EXPECT_TRUE(window->m_IsVisible);
  // The second completed sequence passes false to the callback, which hides the window.
  tap({0, 500});
  tap({1000, 0});
  Step();
  EXPECT_FALSE(window->m_IsVisible);
  EXPECT_FALSE(PanelShown());
}

TEST_F(ConsoleLogWindowTest, ScriptsShowTheWindowAndReadItsFields) {
  RegisterCoreBindings();
  RegisterConsoleBindings();
  engine::lua::State lua;
  lua.SetGlobal("window", window);
  // The script assigns without "local", so visible and panel become globals that Get can read
  // afterwards. The flag is already true inside the script, while the panel needs the frame
  // stepped below.
  auto r = lua.DoString(R"(
    window:SetVisible(true)
    visible = window.m_IsVisible
    panel = window.panelGo.name
  )", "console");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(lua.Get<bool>("visible").value());
  EXPECT_EQ(lua.Get<std::string>("panel").value(), "Panel");
  Step();
  EXPECT_TRUE(PanelShown());
}

class FPSCounterTest : public engine::testing::WorldTest {
 protected:
  void TearDown() override {
    FPSCounter::s_debugBuild = saved;
    WorldTest::TearDown();
  }
  // The test framework builds a new fixture for each test, so this initializer stores the static
  // flag before the body changes it, and TearDown puts it back.
  bool saved = FPSCounter::s_debugBuild;
};

TEST_F(FPSCounterTest, CountsFramesPerHalfSecondOfRealTimeAndLeavesOutsideDebugBuilds) {
  FPSCounter::s_debugBuild = true;
  auto* holder = engine::GameObject::Create("FPS");
  auto* label = engine::GameObject::Create("Label", holder);
  auto* text = label->AddComponent<engine::ui::Text>();
  auto* fps = label->AddComponent<FPSCounter>();
  // Steps of 0.125 s are exact in binary floating point, so the comparison with the period's end
  // at 0.625 s does not depend on rounding.
  Step(1, 0.125f);  // started at 0.125 s: the period ends at 0.625 s
  Step(4, 0.125f);
  EXPECT_EQ(text->text(), "");  // 0.625 s is not past the end
  // 6 / 0.625 = 9.6, shown as 9: the fraction is dropped, not rounded.
  Step(1, 0.125f);   // 0.75 s: 6 frames in 0.625 s
  EXPECT_EQ(text->text(), "9 FPS");
  EXPECT_EQ(fps->m_CurrentFps, 9);
  // The count starts again after each update: 5 / 0.625 = 8.
  Step(5, 0.125f);  // 1.375 s: 5 frames since, in 0.625 s
  EXPECT_EQ(text->text(), "8 FPS");

  FPSCounter::s_debugBuild = false;
  auto* other = engine::GameObject::Create("Other");
  // The Ref watches the parent, not the label: outside debug builds the counter removes the object
  // above its own, and the label goes with it.
  engine::Ref<engine::GameObject> gone(other);
  engine::GameObject::Create("Label", other)->AddComponent<FPSCounter>();
  Step();
  EXPECT_FALSE(gone);
}

}  // namespace
