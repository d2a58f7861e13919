// The sample's "words" table drawn through Text graphics with the fonts the
// build takes from fonts-noto-cjk, in English and in Chinese.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/CoreTypes.h"
#include "core/I18N.h"
#include "core/NativeFacts.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderTexture.h"
#include "engine/testing/Golden.h"
#include "engine/testing/WorldTest.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTypes.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using namespace engine::ui;

// Renders a small panel of table texts into a texture and compares it with a stored image, once
// for each language. SetUp provides the sample word table and the fonts as resources and lets the
// language hook return "lang". Draw then builds the canvas, asks I18N for fonts and texts, and
// renders. The texts are fetched while the labels are built, so "lang" has to be set before Draw
// is called.
class WordsGoldenTest : public engine::testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    RegisterCoreTypes();
    RegisterUiTypes();
    const fs::path noto = "/usr/share/fonts/opentype/noto";
    if (!fs::exists(noto / "NotoSansCJK-Bold.ttc")) GTEST_SKIP() << "fonts-noto-cjk is not installed";
    // The environment must name the source tree; without it the assertion ends SetUp and the test
    // body does not run.
    const char* src = std::getenv("TAMSEL_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    // The sample's own table is used, so a change to one of the three texts drawn below also
    // changes the expected images.
    fs::copy_file(fs::path(src) / "samples/resources/words.txt", resources / "words.txt");
    fs::create_directories(resources / "Font");
    fs::create_symlink(noto / "NotoSansCJK-Regular.ttc", resources / "Font/simhei.ttc");
    fs::create_symlink(noto / "NotoSansCJK-Bold.ttc", resources / "Font/SourceHanSansSC-Bold.ttc");
    saved = NativeFacts::channelLanguage;
    NativeFacts::channelLanguage = [this] { return lang; };
  }
  void TearDown() override {
    NativeFacts::channelLanguage = saved;
    WorldTest::TearDown();
  }

  // A panel: a bold title, a wrapped body and a button label, from the table.
  void Draw(const char* name) {
    Screen::SetResolution(220, 110);
    auto* canvasGo = GameObject::Create("Canvas");
    auto* canvas = canvasGo->AddComponent<Canvas>();
    auto* back = GameObject::Create("Back", canvasGo)->AddComponent<Graphic>();
    // Anchors at opposite corners with a zero sizeDelta stretch the background over the whole
    // canvas.
    RectOf(back)->set_anchorMin({0, 0});
    RectOf(back)->set_anchorMax({1, 1});
    RectOf(back)->set_sizeDelta({0, 0});
    back->set_color(Color(1, 0.96f, 0.86f));
    // Places one text. The key serves both as the object's name and as the key for the word table.
    auto label = [&](const char* key, Rect r, bool bold, int size, TextAnchor anchor) {
      auto* go = GameObject::Create(key, canvasGo);
      auto* t = go->AddComponent<Text>();
      // With anchors and pivot at the lower left, r counts from that corner: the title's {8, 80,
      // 204, 26} spans x 8 to 212 and y 80 to 106.
      RectOf(go)->set_anchorMin({0, 0});
      RectOf(go)->set_anchorMax({0, 0});
      RectOf(go)->set_pivot({0, 0});
      RectOf(go)->set_sizeDelta(r.size());
      RectOf(go)->set_anchoredPosition(r.position());
      t->set_font(I18N::Font(bold));
      t->set_fontSize(size);
      t->set_alignment(anchor);
      t->set_color(Color(0.25f, 0.15f, 0.1f));
      t->set_text(I18N::Get(key));
      return t;
    };
    label("rate_title", {8, 80, 204, 26}, true, 17, TextAnchor::MiddleCenter);
    // The body ends at y 78, two below the title, and fills its box from the top, so a shorter
    // text leaves room at the bottom.
    label("rate_body", {8, 32, 204, 46}, false, 12, TextAnchor::UpperLeft);
    label("ok", {8, 4, 204, 24}, true, 15, TextAnchor::MiddleCenter);
    // Has the same size as the screen set above, so the layout is drawn without scaling.
    RenderTexture target(220, 110, 0);
    DrawCanvas(*canvas, target, nullptr);
    engine::testing::ExpectGolden("tests/core/golden", name, target);
  }

  SystemLanguage lang = SystemLanguage::English;
  std::function<SystemLanguage()> saved;
};

TEST_F(WordsGoldenTest, EnglishPanel) { Draw("words_en"); }

// Uses an image of its own, because the glyphs and line breaks differ from the English panel.
TEST_F(WordsGoldenTest, ChinesePanel) {
  lang = SystemLanguage::Chinese;
  Draw("words_zh");
}

}  // namespace
