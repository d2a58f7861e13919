// The Text graphic: its mesh follows the text engine's layout in the
// rectangle, overflow as set, the atlas it samples, a missing font.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "engine/text/Utf8.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTypes.h"

namespace ui_text_test {

using namespace engine;
using namespace engine::ui;

// Tests build labels on one canvas and call mesh(), which runs the layout; cachedLayout() then
// describes that last run. The screen has the size of the golden picture.
class UiTextTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterUiTypes();
    Screen::SetResolution(160, 60);
    font = Font::Default();
    // A fatal failure here leaves SetUp before the canvas exists, and gtest then skips the test
    // body, so no test sees the null canvas pointers.
    ASSERT_TRUE(font) << "fonts-noto-cjk is not installed";
    canvasGo = GameObject::Create("Canvas");
    canvas = canvasGo->AddComponent<Canvas>();
  }
  // The rectangle is given by its lower-left corner and size. The font is read from the member at
  // the time of the call, so a test that wants another font must replace the member before making
  // labels.
  Text* Label(const std::string& s, Rect r, int size = 16) {
    auto* go = GameObject::Create("Label", canvasGo);
    auto* t = go->AddComponent<Text>();
    auto* rt = RectOf(go);
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({0, 0});
    rt->set_pivot({0, 0});
    rt->set_sizeDelta(r.size());
    rt->set_anchoredPosition(r.position());
    t->set_font(font);
    t->set_fontSize(size);
    t->set_color(Color::black);
    t->set_text(s);
    return t;
  }
  std::shared_ptr<Font> font;
  GameObject* canvasGo = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiTextTest, MeshIsOneQuadPerVisibleGlyphInsideTheRectangle) {
  Text* t = Label("Hi 你好", {10, 5, 140, 40});
  const VertexHelper& m = t->mesh();
  // Four visible glyphs with four vertices each make 16.
  EXPECT_EQ(m.currentVertCount(), 4 * 4);  // the space draws nothing
  EXPECT_EQ(t->mainTexture(), static_cast<const Texture*>(font->atlas()));
  const Rect r = RectOf(t)->rect();
  for (const UIVertex& v : m.vertices()) {
    EXPECT_GE(v.position.x, r.xMin());
    EXPECT_LE(v.position.x, r.xMax());
    EXPECT_LE(v.position.y, r.yMax());
  }
}

TEST_F(UiTextTest, OverflowAndWrapAsSet) {
  Text* t = Label("one two three four", {0, 0, 60, 30});
  // Called for its effect on the cached layout. After each change of a setting it has to run again
  // before the layout is read.
  t->mesh();
  EXPECT_TRUE(t->cachedLayout().truncated);
  EXPECT_EQ(t->cachedLayout().lineCount, 1);
  // Lines may now run past the 30 units of height, but the text still wraps at a width of 60.
  t->set_verticalOverflow(VerticalWrapMode::Overflow);
  t->mesh();
  EXPECT_GT(t->cachedLayout().lineCount, 1);
  // Without wrapping the text goes back to one line, now wider than its rectangle.
  t->set_horizontalOverflow(HorizontalWrapMode::Overflow);
  t->mesh();
  EXPECT_EQ(t->cachedLayout().lineCount, 1);
  EXPECT_GT(t->cachedLayout().size.x, 60);
  EXPECT_GT(t->preferredWidth(), 60);
  // Best fit looks for a size from 4 to 40 that keeps the text inside the rectangle. The text was
  // cut off at 16, so the size found has to be smaller.
  t->set_resizeTextForBestFit(true);
  t->set_resizeTextMinSize(4);
  t->set_resizeTextMaxSize(40);
  t->set_horizontalOverflow(HorizontalWrapMode::Wrap);
  t->set_verticalOverflow(VerticalWrapMode::Truncate);
  t->mesh();
  EXPECT_FALSE(t->cachedLayout().truncated);
  EXPECT_LT(t->cachedLayout().fontSizeUsed, 16);
}

TEST_F(UiTextTest, AtlasRebuildMarksTheMeshDirty) {
  // A font of its own, so the atlas starts at its first size whatever ran before.
  font = Font::FromFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  ASSERT_TRUE(font);
  Text* t = Label("abc", {0, 0, 100, 30});
  t->mesh();
  EXPECT_FALSE(t->verticesDirty());
  // Another text fills the atlas past its first size: glyphs move.
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 600; ++c) text::AppendUtf8(many, c);
  Text* big = Label(many, {0, 0, 3000, 3000}, 48);
  big->mesh();
  // The first label was laid out against the older atlas, so its texture coordinates may point at
  // places where its glyphs no longer are. The stale version number is how this can be noticed.
  EXPECT_NE(t->cachedLayout().atlasVersion, font->atlasVersion());
  Step();
  EXPECT_TRUE(t->verticesDirty()) << "the next draw lays it out again";
  t->mesh();
  EXPECT_EQ(t->cachedLayout().atlasVersion, font->atlasVersion());
}

TEST_F(UiTextTest, NoFontFallsBackToTheDefaultOnceLogged) {
  engine::testing::LogCapture log;
  Text* t = Label("x", {0, 0, 50, 30});
  t->set_font(nullptr);
  for (int i = 0; i < 3; ++i) {
    // The text changes on each pass so that the mesh has to be built again. With a mesh that
    // stayed valid, a single message would not show that the warning is held back.
    t->set_text(i % 2 ? "y" : "z");
    t->mesh();
  }
  EXPECT_EQ(log.Count("no font set"), 1);
  EXPECT_EQ(t->mesh().currentVertCount(), 4);
}

TEST_F(UiTextTest, CanvasWithTextsMatchesGolden) {
  // Created before the labels, so it comes first among the canvas's children and lies behind them.
  // Full anchors with a zero sizeDelta make it cover the whole canvas.
  auto* back = GameObject::Create("Back", canvasGo);
  auto* g = back->AddComponent<Graphic>();
  RectOf(back)->set_anchorMin({0, 0});
  RectOf(back)->set_anchorMax({1, 1});
  RectOf(back)->set_sizeDelta({0, 0});
  g->set_color(Color(1, 0.97f, 0.88f));
  Text* en = Label("Colour the <b>cat</b>!", {6, 32, 148, 24}, 16);
  Text* zh = Label("给小猫涂上颜色", {6, 4, 148, 24}, 16);
  zh->set_alignment(TextAnchor::MiddleRight);
  zh->set_color(Color(0.2f, 0.3f, 0.8f));
  (void)en;
  // The same size as the screen set in SetUp, so the label rectangles can be read as pixels of the
  // picture.
  RenderTexture target(160, 60, 0);
  DrawCanvas(*canvas, target, nullptr);
  engine::testing::ExpectGolden("tests/engine/golden", "ui_text", target);
}

}  // namespace ui_text_test
