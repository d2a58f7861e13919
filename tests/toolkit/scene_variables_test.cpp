// Scene variables: values read by key, numbers parsed, a missing key gives
// "-1", and a scene document places the list.
#include "toolkit/SceneVariables.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/testing/WorldTest.h"
#include "toolkit/lua/ToolkitBindings.h"

namespace scene_variables_test {

using engine::testing::LogCapture;

// Looks up text values by key in an ordered list and converts them to numbers on request. The
// fixture fills the list directly, while the last test has a scene document fill it.
// GetValueStringByKey returns the stored text, or "-1" for an unknown key, and GetValueFloatByKey
// parses the text or throws when it is not a number.
class SceneVariablesTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    vars = engine::GameObject::Create("Vars")->AddComponent<SceneVariables>();
    // Each entry is remark, key, value. "speed" appears twice with different values to show which
    // one wins, and the other entries cover number formats and texts that do not parse.
    vars->SceneVariablesList = {
        {"speed of the boat", "speed", "2.5"}, {"", "name", "boat"},     {"", "speed", "9"},
        {"", "negative", "-0.75"},            {"", "padded", " 3 "},     {"", "plus", "+4"},
        {"", "exp", "1e2"},                   {"", "empty", ""},         {"", "half", "3x"},
    };
  }
  SceneVariables* vars = nullptr;
};

TEST_F(SceneVariablesTest, StringByKeyTakesTheFirstMatch) {
  EXPECT_EQ(vars->GetValueStringByKey("speed"), "2.5");
  EXPECT_EQ(vars->GetValueStringByKey("name"), "boat");
  // A key with an empty value counts as found, so the result differs from that of a missing key.
  EXPECT_EQ(vars->GetValueStringByKey("empty"), "");
  EXPECT_EQ(vars->GetValueStringByKey("missing"), "-1");
  EXPECT_EQ(vars->GetValueStringByKey("Speed"), "-1") << "keys are case-sensitive";
}

TEST_F(SceneVariablesTest, FloatByKey) {
  struct Case {
    const char* key;
    float value;
  };
  // Spaces around the number, a leading plus and an exponent are all accepted. A missing key gives
  // -1, which a caller cannot tell from a stored -1.
  for (const Case& c : {Case{"speed", 2.5f}, Case{"negative", -0.75f}, Case{"padded", 3.f}, Case{"plus", 4.f},
                        Case{"exp", 100.f}, Case{"missing", -1.f}}) {
    EXPECT_FLOAT_EQ(vars->GetValueFloatByKey(c.key), c.value) << c.key;
  }
}

TEST_F(SceneVariablesTest, FloatOfATextIsAnErrorToTheCaller) {
  // "3x" begins with a number, but the whole text has to be one. An empty text is no number either
  // and does not fall back to 0 or -1.
  for (const char* key : {"name", "empty", "half"}) {
    // A new capture for each key, so the count of one error applies to that key alone. The failure
    // is both logged and thrown.
    LogCapture log;
    EXPECT_THROW(vars->GetValueFloatByKey(key), std::invalid_argument) << key;
    EXPECT_EQ(log.Count(engine::LogType::Error), 1) << key;
    EXPECT_TRUE(log.Contains(std::string("SceneVariables: the value of \"") + key + "\" is not a number")) << key;
  }
}

TEST_F(SceneVariablesTest, SceneDocumentPlacesTheList) {
  RegisterToolkitTypes();
  WriteResource("Vars.scene", R"({"objects": [{"name": "Level", "components": [{"type": "SceneVariables",
      "SceneVariablesList": [{"Remark": "seconds per round", "Key": "round", "Value": "30"}, {"Key": "mode"}]}]}]})");
  ASSERT_NE(engine::SceneManager::LoadScene("Vars"), nullptr);
  engine::GameObject* level = engine::GameObject::Find("Level");
  ASSERT_NE(level, nullptr);
  auto* placed = level->GetComponent<SceneVariables>();
  ASSERT_NE(placed, nullptr);
  ASSERT_EQ(placed->SceneVariablesList.size(), 2u);
  EXPECT_EQ(placed->SceneVariablesList[0].Remark, "seconds per round");
  EXPECT_FLOAT_EQ(placed->GetValueFloatByKey("round"), 30.f);
  // The entry exists without a value, so the lookup finds it and does not return "-1".
  EXPECT_EQ(placed->GetValueStringByKey("mode"), "") << "unset texts are empty";
}

}  // namespace scene_variables_test
