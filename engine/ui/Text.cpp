/*
 * Turns a string and its style settings into glyph quads. Setters store a value and mark the mesh
 * dirty, and OnPopulateMesh later picks a font, lays the text out in the pixel-adjusted rectangle
 * and emits the quads. Each build records the font and atlas version it used, which Update
 * compares with the font's current version to ask for a rebuild. The preferred sizes pass the same
 * settings to a measuring call and leave the mesh alone.
 */
#include "engine/ui/Text.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

void Text::Changed() {
  SetVerticesDirty();
  SetLayoutDirty();
}

void Text::set_text(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  Changed();
}
void Text::set_font(std::shared_ptr<Font> f) {
  if (f == font_) return;
  font_ = std::move(f);
  // The texture is the font's atlas, so a new font needs the material refreshed as well as the
  // mesh.
  SetMaterialDirty();
  Changed();
}
void Text::set_fontSize(int size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  Changed();
}
void Text::set_fontStyle(FontStyle style) {
  fontStyle_ = style;
  Changed();
}
void Text::set_lineSpacing(float spacing) {
  lineSpacing_ = spacing;
  Changed();
}
void Text::set_supportRichText(bool on) {
  richText_ = on;
  Changed();
}
void Text::set_alignment(TextAnchor a) {
  alignment_ = a;
  // Alignment is treated as moving glyphs without changing the preferred size, so layout is not
  // marked dirty.
  SetVerticesDirty();
}
void Text::set_horizontalOverflow(HorizontalWrapMode m) {
  horizontalOverflow_ = m;
  Changed();
}
void Text::set_verticalOverflow(VerticalWrapMode m) {
  verticalOverflow_ = m;
  Changed();
}
void Text::set_resizeTextForBestFit(bool on) {
  bestFit_ = on;
  Changed();
}
void Text::set_resizeTextMinSize(int size) {
  minSize_ = size;
  Changed();
}
void Text::set_resizeTextMaxSize(int size) {
  maxSize_ = size;
  Changed();
}

// A set font wins even after a fallback was fetched. The result is null when there is neither, so
// callers must check it.
Font* Text::UsedFont() {
  if (font_) return font_.get();
  // Held by this text, so the mesh's font lives as long as the mesh.
  if (!fallbackFont_) fallbackFont_ = Font::Default();
  if (!warnedNoFont_) {
    warnedNoFont_ = true;
    Log::Warning("Text " + (gameObject() ? gameObject()->name() : std::string("?")) +
                 (fallbackFont_ ? ": no font set; the default font is used" : ": no font set and no default font"));
  }
  return fallbackFont_.get();
}

TextSettings Text::Settings(Font* font, Vector2 extents) const {
  TextSettings s;
  s.font = font;
  s.fontSize = fontSize_;
  s.fontStyle = fontStyle_;
  s.lineSpacing = lineSpacing_;
  s.alignment = alignment_;
  s.richText = richText_;
  s.horizontalOverflow = horizontalOverflow_;
  s.verticalOverflow = verticalOverflow_;
  s.resizeTextForBestFit = bestFit_;
  s.resizeTextMinSize = minSize_;
  s.resizeTextMaxSize = maxSize_;
  s.extents = extents;
  s.color = color_;
  // Glyphs are rasterised at the canvas's scale so they stay sharp on screen.
  const Canvas* c = canvas();
  const float k = c && c->renderMode != RenderMode::WorldSpace ? c->scaleFactor() : 1.f;
  // A zero, negative, infinite or NaN canvas scale becomes 1, so the layout gets a usable number.
  s.scaleFactor = std::isfinite(k) && k > 0 ? k : 1.f;
  return s;
}

const Texture* Text::mainTexture() const {
  Font* f = font_ ? font_.get() : meshFont_;
  return f ? f->atlas() : nullptr;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Font* font = UsedFont();
  meshFont_ = font;
  // Reset before the early returns, so cachedLayout() does not show an earlier build's lines when
  // there is no font or no area.
  layout_ = TextLayout();
  if (!font) return;
  const Rect r = GetPixelAdjustedRect();
  // Written as negated comparisons so that a NaN size is rejected along with zero and negative
  // ones.
  if (!(r.width > 0) || !(r.height > 0)) return;
  layout_ = LayoutText(text_, Settings(font, Vector2(r.width, r.height)));
  atlasVersion_ = layout_.atlasVersion;
  for (const TextQuad& q : layout_.quads) {
    const Color32 c = ToColor32(q.color);
    // Quad corners are offsets from the rectangle's minimum corner: with xMin -50 and q.min.x 10,
    // x0 is -40.
    const float x0 = r.xMin() + q.min.x, x1 = r.xMin() + q.max.x;
    const float y0 = r.yMin() + q.min.y, y1 = r.yMin() + q.max.y;
    UIVertex quad[4] = {{{x0, y0, 0}, c, {q.uvMin.x, q.uvMin.y}},
                        {{x0, y1, 0}, c, {q.uvMin.x, q.uvMax.y}},
                        {{x1, y1, 0}, c, {q.uvMax.x, q.uvMax.y}},
                        {{x1, y0, 0}, c, {q.uvMax.x, q.uvMin.y}}};
    vh.AddUIVertexQuad(quad);
  }
}

void Text::Update() {
  Graphic::Update();
  // Another text may have grown or restarted the shared atlas: the glyphs moved.
  if (meshFont_ && meshFont_->atlasVersion() != atlasVersion_) SetVerticesDirty();
}

float Text::preferredWidth() {
  Font* font = UsedFont();
  if (!font) return 0;
  return PreferredTextSize(text_, Settings(font, Vector2(0, 0))).x;
}

float Text::preferredHeight() {
  Font* font = UsedFont();
  if (!font) return 0;
  const RectTransform* rt = rectTransform();
  const float width = rt ? rt->rect().width : 0.f;
  // The current width limits the lines; a missing or non-finite width becomes 0, the same extent
  // preferredWidth passes.
  return PreferredTextSize(text_, Settings(font, Vector2(std::isfinite(width) ? width : 0.f, 0))).y;
}

}  // namespace engine::ui
