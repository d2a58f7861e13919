// The developer console: one console at a time, log entries by kind, errors
// and eight fingers opening it, the command buttons pressed through the
// immediate-mode GUI, and the text commands' answers.
#include <gtest/gtest.h>

#include <string>

#include "core/CoreTypes.h"
#include "core/Daddy.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Prefs.h"
#include "engine/core/Screen.h"
#include "engine/gui/GUI.h"
#include "engine/render/RenderTexture.h"
#include "engine/testing/WorldTest.h"

namespace {

class DaddyTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterCoreTypes();
    engine::Screen::SetResolution(800, 600);
  }
  void TearDown() override {
    Daddy::instance = nullptr;
    WorldTest::TearDown();
  }
  // One frame with the console drawn (the frame's GUI pass).
  void Frame() {
    Step();
    engine::RenderTexture target(800, 600, 0);
    engine::gui::RunFrame(target);
  }
};

TEST_F(DaddyTest, OneConsoleAtATimeMadeFromItsTemplateOrAPlainObject) {
  engine::testing::LogCapture log;
  Daddy* d = Daddy::Instance();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->gameObject()->name(), "ScreenLogger");
  EXPECT_TRUE(log.Contains("Failed to load default Daddy prefab..."));
  EXPECT_TRUE(log.Contains("add :Show log window"));
  EXPECT_TRUE(log.Contains("add :Hide This"));
  EXPECT_EQ(d->inputStrs, (std::vector<std::string>{"Show log window", "Hide This"}));
  EXPECT_EQ(Daddy::Instance(), d);

  engine::Ref<engine::GameObject> second(engine::GameObject::Create("Second"));
  second->AddComponent<Daddy>();
  EXPECT_TRUE(log.Contains("Destroying Daddy Script, already exists..."));
  Step();
  EXPECT_FALSE(second);
  Daddy::Create();  // one exists: nothing made
  EXPECT_EQ(engine::GameObject::Find("Daddy"), nullptr);

  // A marked function with arguments is refused.
  Daddy::DeclareCommand("Tools", "Reset", "Reset", nullptr, 1);
  EXPECT_TRUE(log.Contains("Method Tools.Reset takes the wrong arguments for a rule checker."));
}

TEST_F(DaddyTest, EntriesGoToTheirKindAndErrorsOrEightFingersOpenIt) {
  Daddy* d = Daddy::Instance();
  const float scrolled = d->scrollPos.y;
  engine::Log::Info("hello");
  engine::Log::Warning("careful");
  EXPECT_FALSE(d->isOpen);
  EXPECT_NE(d->normalLog.find("<color=white><b>hello</b>\n<size=14></size>\n\n</color>"), std::string::npos);
  EXPECT_NE(d->warningLog.find("<color=yellow><b>careful</b>"), std::string::npos);
  EXPECT_EQ(d->errorLog, "");
  engine::Log::Error("broken");
  EXPECT_TRUE(d->isOpen);
  EXPECT_NE(d->errorLog.find("<color=red><b>broken</b>"), std::string::npos);
  EXPECT_LT(d->allLog.find("hello"), d->allLog.find("broken"));
  EXPECT_FLOAT_EQ(d->scrollPos.y, scrolled - 3 * 200.f);  // down by 200 a message

  d->isOpen = false;
  for (int f = 0; f < 7; ++f) engine::Input::QueueTouch(f, engine::TouchPhase::Began, {10.f * f, 10});
  Step();
  EXPECT_FALSE(d->isOpen);  // seven are not enough
  engine::Input::QueueTouch(7, engine::TouchPhase::Began, {80, 10});
  Step();
  EXPECT_TRUE(d->isOpen);
}

TEST_F(DaddyTest, TheCommandButtonsRunTheirCommandOnce) {
  Daddy* d = Daddy::Instance();
  int runs = 0;
  Daddy::DeclareCommand("Tests", "Count", "Count", [&] { ++runs; });
  engine::GameObject::Create("Again")->AddComponent<Daddy>();  // refused, but the declaration stays
  engine::DestroyImmediate(d->gameObject());
  d = Daddy::Instance();
  ASSERT_EQ(d->inputStrs.size(), 3u);
  d->isOpen = true;
  Frame();
  // The grid has four columns across the screen; "Count" is the third button.
  const float column = 800.f / 4.f;
  engine::Vector2 at(2.5f * column, 600.f - 80.f);  // GUI rows count from the top
  engine::Input::QueueMouseButton(0, true, at);
  Frame();
  engine::Input::QueueMouseButton(0, false, at);
  Frame();
  Frame();
  EXPECT_EQ(runs, 1);

  // "Show log window" (the first) opens the log view.
  engine::Vector2 first(0.5f * column, 600.f - 80.f);
  engine::Input::QueueMouseButton(0, true, first);
  Frame();
  engine::Input::QueueMouseButton(0, false, first);
  Frame();
  EXPECT_TRUE(d->isLogWindowOpen);
  EXPECT_TRUE(d->isOpen);
}

TEST_F(DaddyTest, TextCommandsAnswerAndFailuresAnswerAsErrors) {
  engine::Prefs::SetInt("coins", 3);
  EXPECT_EQ(DaddyCommands::WriteKeyIntValue("coins,10"), ">> coins : 3 --> 10");
  EXPECT_EQ(engine::Prefs::GetInt("coins"), 10);
  EXPECT_EQ(DaddyCommands::WriteKeyStringValue("name,Ann,Lee"), ">> name :  --> Ann,Lee");
  EXPECT_EQ(engine::Prefs::GetString("name"), "Ann,Lee");
  EXPECT_EQ(DaddyCommands::WriteKeyFloatValue("speed,1.5"), ">> speed : 0 --> 1.5");
  struct Row {
    std::string answer;
    const char* what;
  } failures[] = {
      {DaddyCommands::WriteKeyIntValue("coins,lots"), "cannot read \"lots\""},
      {DaddyCommands::WriteKeyIntValue("no comma"), "expected key,value"},
      {DaddyCommands::LoadScene("Nowhere"), "no scene named Nowhere"},
  };
  for (const Row& row : failures) {
    EXPECT_NE(row.answer.find("<color=red>"), std::string::npos) << row.what;
    EXPECT_NE(row.answer.find(row.what), std::string::npos) << row.answer;
  }
  EXPECT_EQ(engine::Prefs::GetInt("coins"), 10);
  EXPECT_EQ(DaddyCommands::CheckGameObjectExist("Nothing"), ">>> DONE <<<\n");
  EXPECT_EQ(DaddyCommands::ShowPlayingSound(), ">> Audios:\n");
}

}  // namespace
