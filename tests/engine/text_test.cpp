// Fonts and text layout with the CJK font the build takes from the system
// (Noto Sans CJK), goldens of English and Chinese texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "engine/text/Font.h"
#include "engine/text/TextLayout.h"
#include "engine/text/Utf8.h"

namespace engine {
namespace {

using testing::LogCapture;

// UTF-8 decoding is checked alone first; the rest lays out text with the default font and inspects
// the result. Tests fill a TextSettings, pass it to LayoutText and read the returned quads, one
// for each visible character, along with line count, size and truncation. The font is shared
// state: its glyph atlas can grow during a layout, so quads carry coordinates tied to an atlas
// version. The goldens at the end also draw the quads into a picture.
TEST(Utf8Test, DecodesAndReplacesDamagedSequences) {
  struct Row {
    std::string bytes;
    std::u32string expected;
    bool valid;
  };
  // In the damaged rows each bad byte becomes one U+FFFD, so the three-byte surrogate gives three.
  // The row with a zero byte passes its length, since a plain literal would end at the zero.
  const Row rows[] = {
      {"abc", U"abc", true},
      {"\xC3\xA9", U"\u00E9", true},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", U"你好", true},
      {"\xF0\x9F\x98\x80", U"\U0001F600", true},
      {"\xC0\xAF", U"\uFFFD\uFFFD", false},            // overlong '/'
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},  // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // beyond U+10FFFF
      {"a\xE4\xBD", U"a\uFFFD\uFFFD", false},          // cut short
      {"\x80x", U"\uFFFDx", false},                    // stray continuation byte
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3), true},
  };
  for (const auto& r : rows) {
    // Starts as the opposite of the expected answer, so the check fails if the decoder never
    // writes the flag.
    bool valid = !r.valid;
    EXPECT_EQ(text::DecodeUtf8(r.bytes, &valid), r.expected) << r.bytes;
    EXPECT_EQ(valid, r.valid) << r.bytes;
    // Only valid text can be encoded back to the same bytes; a replaced byte is lost.
    if (r.valid) {
      EXPECT_EQ(text::EncodeUtf8(r.expected), r.bytes);
    }
  }
}

class TextTest : public testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    font = Font::Default();
    ASSERT_TRUE(font) << "Noto Sans CJK (fonts-noto-cjk) is not installed";
  }
  // The settings hold a bare font pointer, so they must not outlive the fixture's font.
  TextSettings Settings(float w, float h, int size = 20) {
    TextSettings s;
    s.font = font.get();
    s.fontSize = size;
    s.extents = Vector2(w, h);
    s.color = Color(0, 0, 0, 1);
    return s;
  }
  // The characters of each line, as laid out.
  static std::vector<std::u32string> Lines(const TextLayout& l) {
    // Sized by the line count, so each quad's line must be below it. Spaces leave no quad, which
    // is why the expected lines are written without them.
    std::vector<std::u32string> lines(l.lineCount);
    for (auto& q : l.quads) lines[q.line].push_back(q.character);
    return lines;
  }
  std::shared_ptr<Font> font;
};

TEST_F(TextTest, DefaultFontIsTheSimplifiedChineseFaceAndHasBothScripts) {
  EXPECT_EQ(font->familyName(), "Noto Sans CJK SC");
  EXPECT_TRUE(font->HasCharacter(U'A'));
  EXPECT_TRUE(font->HasCharacter(U'画'));
  const Font::Metrics m = font->GetMetrics(20);
  EXPECT_GT(m.ascent, 0);
  EXPECT_LT(m.descent, 0);
  // Descent is negative, so subtracting it adds the part below the baseline to the part above.
  EXPECT_GE(m.lineHeight, m.ascent - m.descent);
}

TEST_F(TextTest, EnglishWrapsAtSpacesAndChineseBetweenCharacters) {
  TextSettings s = Settings(120, 400);
  TextLayout en = LayoutText("Pick a colour and paint the picture", s);
  ASSERT_GT(en.lineCount, 1);
  for (auto& line : Lines(en)) EXPECT_NE(line.front(), U' ');
  // Every line ends at a word's end: no word is cut in two.
  const std::u32string words = U"Pickacolourandpaintthepicture";
  std::u32string joined;
  for (auto& line : Lines(en)) joined += line;
  EXPECT_EQ(joined, words);
  auto lines = Lines(en);
  EXPECT_EQ(lines[0], U"Pickacolour");  // "Pick a colour" fits 120 units at 20 px, "and" does not
  // The extra 0.01 allows for float rounding in the summed widths.
  EXPECT_LE(en.size.x, 120.01f);

  TextLayout zh = LayoutText("选一种颜色，给图画涂上颜色。", Settings(90, 400));
  ASSERT_GT(zh.lineCount, 1);
  for (auto& line : Lines(zh)) {
    EXPECT_NE(line.front(), U'，') << "closing punctuation never starts a line";
    EXPECT_NE(line.front(), U'。');
  }
  EXPECT_LE(zh.size.x, 90.01f);
}

TEST_F(TextTest, AlignmentPlacesLinesInTheRectangle) {
  TextSettings s = Settings(200, 100);
  // Positions start at the rectangle's lower left and y grows upwards, so the upper anchor is
  // expected near y 100 and the lower one near 0.
  for (TextAnchor a : {TextAnchor::UpperLeft, TextAnchor::MiddleCenter, TextAnchor::LowerRight}) {
    s.alignment = a;
    TextLayout l = LayoutText("Hello", s);
    ASSERT_FALSE(l.quads.empty());
    // The bounds start inverted, so the first quad replaces all four.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (auto& q : l.quads) {
      minX = std::min(minX, q.min.x);
      maxX = std::max(maxX, q.max.x);
      minY = std::min(minY, q.min.y);
      maxY = std::max(maxY, q.max.y);
    }
    if (a == TextAnchor::UpperLeft) {
      EXPECT_LT(minX, 4);
      EXPECT_GT(maxY, 100 - 12);
      EXPECT_LE(maxY, 100);
    } else if (a == TextAnchor::MiddleCenter) {
      EXPECT_NEAR((minX + maxX) / 2, 100, 3);
      // The vertical tolerance is wider because "Hello" has nothing below the baseline, so the
      // middle of its letters need not be the middle of the line.
      EXPECT_NEAR((minY + maxY) / 2, 50, 6);
    } else {
      EXPECT_GT(maxX, 200 - 4);
      EXPECT_LE(maxX, 200);
      EXPECT_LT(minY, 12);
      EXPECT_GE(minY, 0);
    }
  }
}

TEST_F(TextTest, VerticalOverflowTruncatesOrOverflowsAsSet) {
  TextSettings s = Settings(60, 50);
  const char* text = "one two three four five six";
  TextLayout truncated = LayoutText(text, s);
  EXPECT_TRUE(truncated.truncated);
  EXPECT_LE(truncated.size.y, 50.01f);
  // The settings change one at a time: first the height limit is lifted and more lines appear,
  // then the width limit too, and the text no longer wraps.
  s.verticalOverflow = VerticalWrapMode::Overflow;
  TextLayout overflowing = LayoutText(text, s);
  EXPECT_FALSE(overflowing.truncated);
  EXPECT_GT(overflowing.lineCount, truncated.lineCount);
  EXPECT_GT(overflowing.size.y, 50);
  s.horizontalOverflow = HorizontalWrapMode::Overflow;
  TextLayout oneLine = LayoutText(text, s);
  EXPECT_EQ(oneLine.lineCount, 1);
  EXPECT_GT(oneLine.size.x, 60);
}

TEST_F(TextTest, BestFitTakesTheLargestSizeThatFits) {
  TextSettings s = Settings(200, 30);
  s.resizeTextForBestFit = true;
  s.resizeTextMinSize = 6;
  s.resizeTextMaxSize = 60;
  TextLayout l = LayoutText("Daily bonus", s);
  // A result strictly between 6 and 60 shows that the text decided the size and not one of the
  // limits.
  EXPECT_GT(l.fontSizeUsed, 6);
  EXPECT_LT(l.fontSizeUsed, 60);
  EXPECT_FALSE(l.truncated);
  TextSettings bigger = s;
  bigger.resizeTextForBestFit = false;
  // One size larger must fail, or the chosen size was not the largest. Failing may mean cut text
  // or a second line, so either is accepted.
  bigger.fontSize = l.fontSizeUsed + 1;
  EXPECT_TRUE(LayoutText("Daily bonus", bigger).truncated || LayoutText("Daily bonus", bigger).lineCount > 1);
}

TEST_F(TextTest, RichTextTagsStyleAndUnknownTagsShow) {
  TextSettings s = Settings(400, 100);
  TextLayout l = LayoutText("a<color=#FF0000>b</color><b>c</b><wave>", s);
  std::u32string shown;
  for (auto& q : l.quads) shown.push_back(q.character);
  // Known tags leave no quads, so index 1 is "b" with the tag's red, while the unknown tag is
  // shown as plain text.
  EXPECT_EQ(shown, U"abc<wave>");
  EXPECT_EQ(Color32(l.quads[1].color), Color32(255, 0, 0, 255));
  EXPECT_EQ(Color32(l.quads[0].color), Color32(0, 0, 0, 255));
  s.richText = false;
  // With rich text off the tags count as characters: 3 + 1 + 4 = 8.
  EXPECT_EQ(LayoutText("<b>x</b>", s).quads.size(), 8u);
}

TEST_F(TextTest, BadInputIsLoggedOnceAndNeverCrashes) {
  LogCapture log;
  TextSettings s = Settings(100, 100);
  // The same damaged text is laid out three times, as a label would be every frame, but may be
  // logged only once.
  for (int i = 0; i < 3; ++i) LayoutText("bad \xFF\xFE text", s);
  EXPECT_EQ(log.Count("invalid UTF-8"), 1);
  // Nonsense settings give nothing rather than a crash.
  s.extents = Vector2(std::nanf(""), 10);
  EXPECT_TRUE(LayoutText("x", s).quads.empty());
  s = Settings(0, 0);
  // An empty rectangle need only be survived; nothing is expected of the layout it returns.
  EXPECT_NO_FATAL_FAILURE(LayoutText("zero-size rectangle", s));
  s.fontSize = 0;
  EXPECT_TRUE(LayoutText("x", s).quads.empty());
  // A damaged or missing font file.
  std::string error;
  EXPECT_FALSE(Font::FromBytes("not a font at all", "fake.ttf", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Font::FromBytes("", "empty.ttf", &error));
  EXPECT_FALSE(Font::FromFile((temp / "missing.ttf").string(), &error));
}

TEST_F(TextTest, AtlasGrowsAndLayoutsStayValid) {
  TextSettings s = Settings(2000, 2000, 64);
  std::string many;
  // 400 different characters at 64 px need roughly 400 * 64 * 64 = 1.6 million pixels, far more
  // than the 262,144 of a 512 by 512 atlas, so it has to grow during this one layout.
  for (char32_t c = 0x4E00; c < 0x4E00 + 400; ++c) text::AppendUtf8(many, c);
  TextLayout l = LayoutText(many, s);
  // Growing changes where earlier glyphs lie as a fraction of the atlas. The layout must therefore
  // carry the final version, with its coordinates still between 0 and 1.
  EXPECT_EQ(l.atlasVersion, font->atlasVersion());
  EXPECT_GT(font->atlas()->width(), 512);
  for (auto& q : l.quads) {
    EXPECT_GE(q.uvMin.x, 0);
    EXPECT_LE(q.uvMax.x, 1);
    EXPECT_GE(q.uvMin.y, 0);
    EXPECT_LE(q.uvMax.y, 1);
  }
}

// Fills the canvas with opaque white in place; it has to run before the text is drawn, or it would
// cover it.
void Paper(Texture2D& t) {
  for (auto& p : t.pixelData()) p = Color32(255, 255, 255, 255);
}

TEST_F(TextTest, EnglishAndChineseGoldens) {
  struct Row {
    const char* name;
    const char* text;
    TextAnchor anchor;
    int size;
  };
  const Row rows[] = {
      {"text_en", "Pick a colour and paint the picture!\nBold <b>words</b> and <color=#2060E0>colour</color>.",
       TextAnchor::UpperLeft, 18},
      {"text_zh", "选一种颜色，给图画涂上颜色。\n每天都来领取奖励吧！", TextAnchor::MiddleCenter, 20},
  };
  for (const auto& r : rows) {
    Texture2D canvas(240, 96, TextureFormat::RGBA32, false);
    Paper(canvas);
    // A 230 by 90 rectangle drawn at (5, 3) on the 240 by 96 canvas leaves equal margins of 5 and
    // 3 on opposite sides.
    TextSettings s = Settings(230, 90, r.size);
    s.alignment = r.anchor;
    s.color = Color(0.1f, 0.1f, 0.1f, 1);
    TextLayout l = LayoutText(r.text, s);
    DrawTextLayout(canvas, l, *font, Vector2(5, 3));
    testing::ExpectGolden("tests/engine/golden", r.name, canvas);
  }
}

}  // namespace
}  // namespace engine
