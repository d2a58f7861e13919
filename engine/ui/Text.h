#pragma once
// A text graphic: lays its text out in its rectangle with the text engine
// and draws the glyphs from the font's atlas. A missing font falls back to
// the default font (logged once per text object).
#include <memory>
#include <string>

#include "engine/text/Font.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

class Text : public Graphic {
 public:
  const std::string& text() const { return text_; }
  void set_text(const std::string& t);
  std::shared_ptr<Font> font() const { return font_; }
  void set_font(std::shared_ptr<Font> f);
  int fontSize() const { return fontSize_; }
  void set_fontSize(int size);
  FontStyle fontStyle() const { return fontStyle_; }
  void set_fontStyle(FontStyle style);
  float lineSpacing() const { return lineSpacing_; }
  void set_lineSpacing(float spacing);
  bool supportRichText() const { return richText_; }
  void set_supportRichText(bool on);
  TextAnchor alignment() const { return alignment_; }
  void set_alignment(TextAnchor a);
  HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
  void set_horizontalOverflow(HorizontalWrapMode m);
  VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
  void set_verticalOverflow(VerticalWrapMode m);
  bool resizeTextForBestFit() const { return bestFit_; }
  void set_resizeTextForBestFit(bool on);
  int resizeTextMinSize() const { return minSize_; }
  void set_resizeTextMinSize(int size);
  int resizeTextMaxSize() const { return maxSize_; }
  void set_resizeTextMaxSize(int size);

  // The size the text wants (unwrapped width; height wrapped at the current width).
  float preferredWidth();
  float preferredHeight();
  // The layout of the last mesh build (lines shown, the font size best fit chose).
  const TextLayout& cachedLayout() const { return layout_; }

  const Texture* mainTexture() const override;
  void OnPopulateMesh(VertexHelper& vh) override;
  void Update() override;

  static void Describe(Fields<Text>& f) {
    DescribeGraphic(f);
    f.Field("text", &Text::text_)
        .Field("font", &Text::font_)
        .Field("fontSize", &Text::fontSize_)
        .Field("fontStyle", &Text::fontStyle_)
        .Field("lineSpacing", &Text::lineSpacing_)
        .Field("richText", &Text::richText_)
        .Field("alignment", &Text::alignment_)
        .Field("horizontalOverflow", &Text::horizontalOverflow_)
        .Field("verticalOverflow", &Text::verticalOverflow_)
        .Field("resizeTextForBestFit", &Text::bestFit_)
        .Field("resizeTextMinSize", &Text::minSize_)
        .Field("resizeTextMaxSize", &Text::maxSize_);
  }

 private:
  Font* UsedFont();
  TextSettings Settings(Font* font, Vector2 extents) const;
  void Changed();

  std::string text_;
  std::shared_ptr<Font> font_;
  int fontSize_ = 14;
  FontStyle fontStyle_ = FontStyle::Normal;
  float lineSpacing_ = 1.f;
  bool richText_ = true;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
  bool bestFit_ = false;
  int minSize_ = 10;
  int maxSize_ = 40;

  TextLayout layout_;
  std::uint64_t atlasVersion_ = 0;
  Font* meshFont_ = nullptr;
  std::shared_ptr<Font> fallbackFont_;
  bool warnedNoFont_ = false;
};

}  // namespace engine::ui
