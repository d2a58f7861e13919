// Window scripts: what a malformed one says (file and line), and the order of steps.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/window/WindowScript.h"
#include "engine/testing/WorldTest.h"

namespace app_test {

using player::WindowScript;

// Each script text goes into its own numbered file in the test's temp directory and comes back
// through WindowScript::Load, which yields a script or fills an error text. One test compares
// those errors, the other asks loaded scripts for their last frame.
class WindowScriptFile : public engine::testing::WorldTest {
 protected:
  std::string Write(const std::string& text) {
    std::string path = (temp / ("s" + std::to_string(n++) + ".txt")).string();
    std::ofstream(path) << text;
    return path;
  }
  int n = 0;
};

TEST_F(WindowScriptFile, MalformedLinesAreNamedByFileAndLine) {
  struct Case {
    const char* text;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"10 tap 5\n", ":1: tap needs two numbers"},
      {"# fine\n\n10 jump 1 2\n", ":3: unknown step \"jump\""},
      {"tap 1 2\n", ":1: a step starts with its frame number"},
      {"-3 close\n", ":1: a negative frame"},
      {"4 key hyper\n", ":1: key needs a known key name"},
      {"4 shot\n", ":1: shot needs a file name"},
      {"4 close now\n", ":1: more than the step takes: \"now\""},
      {"4 resize -1 5\n", ":1: a window size is not negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = Write(c.text);
    std::string error;
    EXPECT_FALSE(WindowScript::Load(path, &error));
    // The whole message is compared: the path as given, then the line counted from 1. Blank and
    // comment lines count too, so the jump step below "# fine" and an empty line is reported at 3.
    EXPECT_EQ(error, path + c.says);
  }
  std::string error;
  EXPECT_FALSE(WindowScript::Load((temp / "missing.txt").string(), &error));
  EXPECT_NE(error.find("cannot read the window script"), std::string::npos);
}

TEST_F(WindowScriptFile, StepsAreTakenInFrameOrder) {
  std::string error;
  auto script = WindowScript::Load(Write("90 close\n# a comment\n5 tap 1 2\n40 shot a.png\n"), &error);
  ASSERT_TRUE(script) << error;
  // The highest frame counts, not the last line's: close at 90 stands first, shot at 40 last.
  EXPECT_EQ(script->lastFrame(), 90);
  // An empty file is a valid script without steps.
  auto empty = WindowScript::Load(Write(""), &error);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->lastFrame(), 0);
}

}  // namespace app_test
