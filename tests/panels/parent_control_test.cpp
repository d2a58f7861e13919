// The parental gate through the event system on the manual clock: the words
// of the question, the slots as digits are typed, the award and the result
// only after the close, the shake and clearing of a wrong answer, and the
// close button that reports nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NativeFacts.h"
#include "engine/ui/Text.h"
#include "panel_support.h"
#include "panels/ParentControl.h"

namespace {

using TAMSEL::MODULE::ParentControlManager;
using TAMSEL::MODULE::ParentControlScript;
using engine::testing::LogCapture;

// A full-screen body: three slots and the question above a row of digit
// buttons (digit d centred at screen pixel (20 + 40 d, 50)), the close button
// at (350, 250).
std::string Layout(const std::string& name, const std::string& badButton = "") {
  // The objects and the references to them are built side by side, so that numBtns lists the
  // buttons in digit order. Positions count from the centre of the 400 x 300 body: digit 3 has x =
  // -180 + 120 = -60, which is screen x 140, and y = -100 is screen y 50. At 30 wide on a pitch of
  // 40 the buttons never overlap, so a tap can hit only one.
  std::string buttons, refs;
  for (int d = 0; d < 10; ++d) {
    // Only the last button can get another name. The same string goes into its reference below, so
    // a misnamed button is still wired to the gate and its click still arrives; just the name is
    // wrong.
    std::string digit = (d == 9 && !badButton.empty()) ? badButton : std::to_string(d);
    // The comma operator puts both appends under the one if. The separator goes before an entry,
    // not after it, because JSON allows no trailing comma.
    if (d) buttons += ",", refs += ",";
    buttons += R"({"name": ")" + digit + R"(", "components": [{"type": "RectTransform", "anchoredPosition": [)" +
               std::to_string(-180 + 40 * d) + R"(, -100], "sizeDelta": [30, 30]}, {"type": "Image"}]})";
    refs += R"({"$ref": ")" + name + "/Body/" + digit + R"(:Image"})";
  }
  std::string slots, slotRefs;
  for (int i = 0; i < 3; ++i) {
    if (i) slots += ",", slotRefs += ",";
    slots += R"({"name": "Slot)" + std::to_string(i) + R"(", "components": [{"type": "RectTransform"}, {"type": "Text"}]})";
    slotRefs += R"({"$ref": ")" + name + "/Body/Slot" + std::to_string(i) + R"(:Text"})";
  }
  // References are full paths from the root, so the root's name has to be spliced into them as
  // well as into the object itself. The close button's offset (150, 100) from the centre gives the
  // screen point (350, 250) that the tests tap.
  return R"({"objects": [{"name": ")" + name + R"(",
    "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}, {"type": "AudioSource"},
      {"type": "ParentControlScript", "container": {"$ref": ")" + name + R"(/Body:RectTransform"},
       "maskLayer": {"$ref": ")" + name + R"(/Mask:RectTransform"},
       "closeBtn": {"$ref": ")" + name + R"(/Body/Close:Image"},
       "title1": {"$ref": ")" + name + R"(/Body/Title1:Text"}, "title2": {"$ref": ")" + name + R"(/Body/Title2:Text"},
       "targetTexts": {"$ref": ")" + name + R"(/Body/Question:Text"},
       "displayText": [)" + slotRefs + R"(], "numBtns": [)" + refs + R"(]}],
    "children": [
      {"name": "Mask", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}]},
      {"name": "Body", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]}], "children": [
        {"name": "Title1", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Title2", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Question", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Close", "components": [{"type": "RectTransform", "anchoredPosition": [150, 100], "sizeDelta": [40, 40]},
                                         {"type": "Image"}]},)" +
         slots + "," + buttons + R"(]}]}]})";
}

// Keeps what outlives a gate: the answers its callback gave and the language it reads. A test may
// therefore go on checking results after the gate is destroyed.
class ParentControlTest : public panel_support::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    savedLanguage = NativeFacts::channelLanguage;
    // The hook is global and this lambda holds the fixture's pointer, so TearDown must put the old
    // one back before the fixture goes away. It reads the member at call time, which lets a test
    // switch language by assigning it before Open.
    NativeFacts::channelLanguage = [this] { return language; };
    std::string words = "PARENT_VERIFY=Ask a grown-up|||请家长验证\nNUM_CONTINUE=Tap the numbers|||输入数字继续\n";
    const char* en[] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    const char* zh[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    // A line reads key=English|||Chinese, for instance NUM_3=Three|||三.
    for (int d = 0; d < 10; ++d) words += "NUM_" + std::to_string(d) + "=" + en[d] + "|||" + zh[d] + "\n";
    WriteResource("words.txt", words);
    WriteResource("ParentControlL.prefab", Layout("ParentControlL"));
    WriteResource("ParentControlP.prefab", Layout("ParentControlP"));
  }
  void TearDown() override {
    NativeFacts::channelLanguage = savedLanguage;
    PanelTest::TearDown();
  }
  ParentControlScript* Open(bool landscape = true) {
    // The manager picks the L or P prefab from the flag. The callback captures the fixture, not
    // locals of Open, because it runs long after Open has returned.
    auto* gate = ParentControlManager::Show(landscape, [this](bool ok) {
      results.push_back(ok);
      // Samples the number of award sounds at the moment of the callback. A check made later could
      // not tell whether the sound came before the result or after it.
      awardOnResult = Played("award");
    }, nullptr, nullptr);
    Seconds(0.6f);  // open, started, buttons live
    return gate;
  }
  // A digit button tapped; its click comes after the press-scale release (0.2 s).
  void TapDigit(int d) {
    // Turns the digit into the button's centre, so digit 0 is tapped at x = 20 and digit 9 at x =
    // 380. The tap goes by position and not by name, which is why it also reaches a misnamed
    // button.
    Tap(20.f + 40.f * static_cast<float>(d), 50.f);
    Seconds(0.25f);
  }
  static std::vector<std::string> Slots(ParentControlScript* gate) {
    std::vector<std::string> out;
    for (auto& t : gate->displayText) out.push_back(t->text());
    return out;
  }
  engine::SystemLanguage language = engine::SystemLanguage::English;
  std::function<engine::SystemLanguage()> savedLanguage;
  std::vector<bool> results;
  // -1 means that no result has come yet, as opposed to 0, a result that came without the award
  // sound.
  int awardOnResult = -1;
};

TEST_F(ParentControlTest, ThreeRightDigitsCloseTheGateAndOnlyThenReportSuccess) {
  ParentControlScript* gate = Open();
  engine::Ref<ParentControlScript> gateAlive = gate;  // outlives the object, unlike the pointer
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // anything the instance's name has after the prefix is ignored.
  EXPECT_EQ(gate->gameObject()->name().rfind("ParentControlL", 0), 0u) << "the landscape layout";
  EXPECT_EQ(gate->title1->text(), "Ask a grown-up");
  EXPECT_EQ(gate->title2->text(), "Tap the numbers");
  // The question differs from run to run, so the test reads the wanted digits from the gate and
  // types those. The size is asserted before they are used as indexes.
  const std::vector<int> target = gate->targetNums;
  ASSERT_EQ(target.size(), 3u);
  const char* en[] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
  // English words are joined by five spaces; the Chinese test below expects nine.
  EXPECT_EQ(gate->targetTexts->text(),
            std::string(en[target[0]]) + "     " + en[target[1]] + "     " + en[target[2]]);
  EXPECT_EQ(Slots(gate), (std::vector<std::string>{"", "", ""}));
  bool closedAfter = false;
  // Records whether the result was already in when the close handler ran, which pins the order of
  // the two callbacks and not just that both happened.
  gate->OnClosed = [&] { closedAfter = !results.empty(); };

  TapDigit(target[0]);
  TapDigit(target[1]);
  // Once typing has begun an unfilled slot shows a single space, whereas an untouched or cleared
  // gate shows empty strings. The two must not be mixed up in expectations.
  EXPECT_EQ(Slots(gate), (std::vector<std::string>{std::to_string(target[0]), std::to_string(target[1]), " "}));
  EXPECT_EQ(gate->clickCount, 2);
  EXPECT_GE(Played("button"), 2);
  TapDigit(target[2]);
  EXPECT_TRUE(results.empty()) << "reported only once the gate has closed";
  EXPECT_TRUE(gateAlive) << "still shrinking";
  Seconds(0.5f);
  // The object is gone from here on, so gate dangles and only the Ref and the fixture's members
  // may be read.
  EXPECT_FALSE(gateAlive);
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(awardOnResult, 1) << "the award sound comes with the result";
  EXPECT_TRUE(closedAfter) << "the caller's own close handler still runs, after the result";
}

TEST_F(ParentControlTest, AWrongAnswerShakesThenClearsAndKeepsTheQuestion) {
  ParentControlScript* gate = Open(false);
  EXPECT_EQ(gate->gameObject()->name().rfind("ParentControlP", 0), 0u) << "the portrait layout";
  const std::vector<int> target = gate->targetNums;
  const std::string question = gate->targetTexts->text();
  // Adding one modulo ten gives a digit that surely differs from the right one and still has a
  // button: 4 becomes 5 and 9 wraps to 0.
  const int wrong = (target[2] + 1) % 10;
  const engine::Vector3 bodyAt = gate->container->localPosition();
  TapDigit(target[0]);
  TapDigit(target[1]);
  // Tapped without TapDigit to use a shorter wait: the click comes at 0.2 s, so the checks that
  // follow fall at the very start of the shake.
  Tap(20.f + 40.f * static_cast<float>(wrong), 50.f);
  Seconds(0.2f);  // the click has come; the shake runs 0.2 s
  EXPECT_EQ(Slots(gate)[2], std::to_string(wrong)) << "the slots clear only when the shake ends";
  EXPECT_EQ(Played("wrong"), 0);
  Seconds(0.3f);
  // By now 0.5 s have passed since the tap, beyond the 0.2 s of the click and the 0.2 s of the
  // shake. The sound belongs to the end of the shake, together with the clearing.
  EXPECT_EQ(Played("wrong"), 1);
  EXPECT_EQ(Slots(gate), (std::vector<std::string>{"", "", ""}));
  // An empty slot is held as -1 because 0 is a digit that can be typed.
  EXPECT_EQ(gate->displayNums, (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(gate->targetTexts->text(), question);
  EXPECT_EQ(gate->targetNums, target);
  EXPECT_EQ(gate->container->localPosition(), bodyAt) << "the shake ends where it began";
  EXPECT_TRUE(results.empty());

  // The single true expected afterwards also shows that the wrong attempt reported nothing, not
  // even false.
  for (int d : target) TapDigit(d);  // tried again at once
  Seconds(0.5f);
  EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(ParentControlTest, TheCloseButtonEndsTheGateWithoutAResult) {
  ParentControlScript* gate = Open();
  engine::Ref<ParentControlScript> gateAlive = gate;  // outlives the object, unlike the pointer
  // One digit is typed first, so that the gate is closed with an answer half entered.
  TapDigit(gate->targetNums[0]);
  Tap(350, 250);
  // Checked straight after the tap, with no further time given: the mask is up as soon as closing
  // starts, while the object itself lives on until the shrink is over.
  EXPECT_TRUE(gate->maskLayer->gameObject()->activeSelf()) << "closing";
  EXPECT_EQ(Played("close"), 0) << "silent: the digit's sound is still playing";
  Seconds(0.5f);
  EXPECT_FALSE(gateAlive);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(Played("award"), 0);
}

TEST_F(ParentControlTest, ChineseWordsAreFurtherApartAndABadButtonNameIsReported) {
  // Set before Open, since the gate looks up its titles and number words while it opens. The
  // prefab from SetUp is overwritten here for the same reason.
  language = engine::SystemLanguage::Chinese;
  WriteResource("ParentControlL.prefab", Layout("ParentControlL", "nine"));
  LogCapture log;
  ParentControlScript* gate = Open();
  const char* zh[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  const auto& t = gate->targetNums;
  EXPECT_EQ(gate->targetTexts->text(), std::string(zh[t[0]]) + "         " + zh[t[1]] + "         " + zh[t[2]]);
  EXPECT_EQ(gate->title1->text(), "请家长验证");
  TapDigit(9);  // the button named "nine"
  EXPECT_TRUE(log.Contains("ParentControl: a digit button must be named by its digit, not \"nine\""));
  // The bad name is rejected before anything is counted or drawn: the slots are still empty
  // strings and not the spaces that a first accepted digit would leave.
  EXPECT_EQ(gate->clickCount, 0);
  EXPECT_EQ(Slots(gate), (std::vector<std::string>{"", "", ""}));
}

}  // namespace
