#pragma once
// Text layout: UTF-8 in, positioned glyph quads out. Rich-text tags, line
// breaking (at spaces, between CJK characters, never before closing or after
// opening punctuation), alignment, overflow and best fit, as engine texts do.
//
// Coordinates are in layout units with the origin at the lower-left corner of
// the text's rectangle and y upwards; glyphs are rasterised at fontSize x
// scaleFactor pixels (a canvas's scale), so text stays sharp when scaled.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"
#include "engine/text/Font.h"

namespace engine {

class Texture;

enum class TextAnchor {
  UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
  MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
  LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextSettings {
  Font* font = nullptr;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
  Vector2 extents;           // the rectangle's size in layout units
  float scaleFactor = 1.0f;  // pixels per layout unit
  Color color = Color(1, 1, 1, 1);
};

struct TextQuad {
  Vector2 min, max;      // layout units, rectangle lower-left origin, y up
  Vector2 uvMin, uvMax;  // in the font's atlas, v upwards (engine convention)
  Color color;
  char32_t character = 0;
  int line = 0;
};

struct TextLayout {
  std::vector<TextQuad> quads;
  int lineCount = 0;          // lines shown
  int fontSizeUsed = 0;       // after best fit
  bool truncated = false;     // lines were dropped by VerticalWrapMode::Truncate
  Vector2 size;               // width of the widest line, height of the lines shown
  std::uint64_t atlasVersion = 0;  // the font atlas the uvs refer to
};

// Lays out `utf8` (invalid sequences show U+FFFD). No font or a size <= 0 gives
// an empty layout.
TextLayout LayoutText(std::string_view utf8, const TextSettings& settings);

// The size the text wants: the widest paragraph unwrapped, and the height of
// its lines when wrapped at `settings.extents.x` (or unwrapped when that is 0).
Vector2 PreferredTextSize(std::string_view utf8, const TextSettings& settings);

// Draws a layout's quads into `target` (straight-alpha over), with the
// rectangle's lower-left corner at `origin` in target pixels (bottom-left
// origin). For tests, the debug overlays and anything drawing text outside a
// canvas.
void DrawTextLayout(Texture& target, const TextLayout& layout, Font& font, Vector2 origin, float scaleFactor = 1.0f);

}  // namespace engine
