// The windowed player on the sample, on a private X server: the menu shows,
// a scripted tap on its icon downloads and starts the colour book, a
// scripted drag paints a stroke where the mouse went, and the window's
// pictures match the golden ones. Without a display it says so in one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "tests/app/player_support.h"
#include "tests/app/window/xvfb_display.h"

namespace app_test {

namespace fs = std::filesystem;
using player_test::Sample;

std::shared_ptr<engine::Texture2D> ReadPng(const fs::path& file) {
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  std::string bytes = player_test::ReadText(file);
  if (bytes.empty() || !texture->LoadImage(bytes)) return nullptr;
  return texture;
}

class WindowedPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sample.Ready()) GTEST_SKIP() << sample.missing;
    dir = fs::temp_directory_path() / ("tamsel-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
    unsetenv("SDL_AUDIODRIVER");
  }
  Sample sample;
  fs::path dir;
};

TEST_F(WindowedPlayer, ATapStartsTheColourBookAndADragPaintsWhereTheMouseWent) {
  REQUIRE_XVFB();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The icon sits 60 pixels below the middle of the 1334 x 750 window.
  std::ostringstream script;
  script << "40 shot " << (dir / "menu.png").string() << "\n"
         << "# shrunk to a pixel, minimised as zero-sized and back: the run goes on\n"
         << "41 resize 1 1\n42 minimise\n43 restore\n44 resize 1334 750\n"
         << "50 tap 667 435\n"
         << "# the page is open by frame 140 or so: a drag from (560, 330) to (760, 410)\n"
         << "220 down 560 330\n";
  for (int i = 1; i <= 20; ++i) script << 220 + i << " move " << 560 + 10 * i << " " << 330 + 4 * i << "\n";
  script << "241 up 760 410\n"
         << "245 shot " << (dir / "page.png").string() << "\n"
         << "250 key escape\n";
  std::ofstream(dir / "input.txt") << script.str();

  auto ran = sample.Run("--server " + sample.server.string() + " --data " + (dir / "data").string() +
                        " --frames 400 --window --script " + (dir / "input.txt").string());
  ASSERT_EQ(ran.code, 0) << ran.output;
  for (const char* line : {"Menu: colorbook tapped", "Menu: colorbook version 1 installed",
                           "Page: painted a stroke by hand (1 to undo)", "Page: saved the drawing to",
                           "Page: back, quitting"})
    EXPECT_NE(ran.output.find(line), std::string::npos) << line << "\n" << ran.output;
  // The back key ended the run, not the frame count.
  EXPECT_EQ(ran.output.find("frames run:      400"), std::string::npos) << ran.output;

  auto menu = ReadPng(dir / "menu.png");
  auto page = ReadPng(dir / "page.png");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(menu->width(), 1334);
  ASSERT_EQ(page->height(), 750);
  // Rows of the pictures count from the top, as the window's do.
  auto at = [](const engine::Texture2D& t, int x, int y) { return t.row(y)[x]; };
  // The menu: the orange icon where the tap went, the pale background around it.
  EXPECT_GT(at(*menu, 667, 470).r, 200);
  EXPECT_LT(at(*menu, 667, 470).b, 120);
  EXPECT_GT(at(*menu, 100, 700).b, 180);
  // The page: red along the drag, white canvas away from it.
  EXPECT_GT(at(*page, 660, 370).r, 180);
  EXPECT_LT(at(*page, 660, 370).g, 90);
  EXPECT_GT(at(*page, 600, 460).g, 240);
  engine::testing::ExpectGolden("tests/app/window/golden", "window_menu", *menu, 8, 400);
  engine::testing::ExpectGolden("tests/app/window/golden", "window_page", *page, 8, 400);
}

TEST_F(WindowedPlayer, WindowOptionsAreChecked) {
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  std::ofstream(dir / "bad.txt") << "10 tap 5\n";
  const std::vector<Case> cases = {
      {"--frames 1 --script " + (dir / "bad.txt").string(), 2, "--script, --overlay and --no-sound go with --window"},
      {"--frames 1 --overlay", 2, "--script, --overlay and --no-sound go with --window"},
      {"--frames 1 --window --script " + (dir / "bad.txt").string(), 2, "bad.txt:1: tap needs two numbers"},
      {"--frames 1 --window --script " + (dir / "none.txt").string(), 2, "cannot read the window script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto ran = sample.Run("--data " + (dir / "data").string() + " " + c.args);
    EXPECT_EQ(ran.code, c.code) << ran.output;
    EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
  }
}

TEST_F(WindowedPlayer, WithoutADisplayItSaysSoInOneLineAndTheHeadlessRunIsUnaffected) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  auto windowed = sample.Run("--data " + (dir / "data").string() + " --frames 5 --window");
  EXPECT_EQ(windowed.code, 7);
  EXPECT_EQ(windowed.output, "tamsel-player: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
  auto headless = sample.Run("--data " + (dir / "data").string() + " --frames 5");
  EXPECT_EQ(headless.code, 0) << headless.output;
  EXPECT_NE(headless.output.find("frames run:      5\n"), std::string::npos) << headless.output;
}

}  // namespace app_test
