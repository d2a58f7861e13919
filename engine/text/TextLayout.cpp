/*
 * Turns UTF-8 text into glyph quads that sample the font's atlas. Text is decoded, stripped of
 * tags into styled characters, shaped paragraph by paragraph, broken into lines and finally placed
 * against the rectangle. Everything up to placement is measured in raster pixels, that is layout
 * units times scaleFactor; the quads and sizes handed back are divided by it again. Placing glyphs
 * changes the shared Font, because rasterising one may rebuild the atlas, so a layout's uvs belong
 * to the atlas version stored with it. Drawing reads coverage from that same atlas.
 */
#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "engine/core/Log.h"
#include "engine/render/Blend.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Utf8.h"

namespace engine {
namespace {

using text::DecodeUtf8;
using text::EncodeUtf8;

// A character that survives tag parsing, with the style in force at its position. Glyphs refer
// back to these by index, so entries must not be added or removed after shaping.
struct StyledChar {
  char32_t c;
  bool bold;
  int size;  // raster pixels
  Color color;
};

// Reports a damaged text once (texts are laid out again on every change).
void ReportInvalidUtf8(std::string_view utf8) {
  static std::set<std::size_t> seen;
  const std::size_t h = std::hash<std::string_view>()(utf8);
  // Past 4096 remembered hashes nothing more is reported, which bounds both the set and the log.
  if (seen.size() > 4096 || !seen.insert(h).second) return;
  std::string shown(utf8.substr(0, 40));
  // The 40-byte cut can split a sequence, so the excerpt is decoded and encoded again to keep the
  // log line valid UTF-8.
  Log::Warning("Text: invalid UTF-8 shown as U+FFFD in \"" + EncodeUtf8(DecodeUtf8(shown)) + "\"");
}

int HexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Takes #RRGGBB, #RRGGBBAA or a lower-case name from the table. `out` is written only on success,
// so the caller can treat a failure as plain text.
bool ParseColor(std::u32string_view v, Color& out) {
  static const std::pair<const char*, Color> kNames[] = {
      {"red", {1, 0, 0, 1}},      {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}},
      {"white", {1, 1, 1, 1}},    {"black", {0, 0, 0, 1}},    {"yellow", {1, 0.92f, 0.016f, 1}},
      {"cyan", {0, 1, 1, 1}},     {"magenta", {1, 0, 1, 1}},  {"grey", {0.5f, 0.5f, 0.5f, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}}};
  if (!v.empty() && v[0] == '#') {
    v.remove_prefix(1);
    if (v.size() != 6 && v.size() != 8) return false;
    // Alpha starts at 1 and stays there when only six digits are given: #FF8000 gives 1, 128/255 =
    // 0.502, 0 and alpha 1.
    float ch[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < v.size(); i += 2) {
      int hi = HexDigit(v[i]), lo = HexDigit(v[i + 1]);
      if (hi < 0 || lo < 0) return false;
      ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = Color(ch[0], ch[1], ch[2], ch[3]);
    return true;
  }
  for (auto& [name, c] : kNames) {
    std::string_view n(name);
    if (n.size() == v.size() && std::equal(n.begin(), n.end(), v.begin())) {
      out = c;
      return true;
    }
  }
  return false;
}

// Splits rich text into styled characters. A tag that does not parse is text.
std::vector<StyledChar> Style(const std::u32string& text, const TextSettings& s, int pixelSize) {
  const bool baseBold = s.fontStyle == FontStyle::Bold || s.fontStyle == FontStyle::BoldAndItalic;
  std::vector<StyledChar> out;
  out.reserve(text.size());
  // One stack per attribute, each seeded with the base style. A closing tag pops only above that
  // seed, so back() always has a value and an unmatched closing tag is shown as text. As the
  // stacks are independent, tags may overlap without being nested properly.
  std::vector<bool> bold{baseBold};
  std::vector<Color> colors{s.color};
  std::vector<int> sizes{pixelSize};
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == '\r') {
      // In a CR LF pair the CR is dropped and the LF ends the line; a lone CR becomes a line feed
      // itself. Build therefore only has to look for '\n'.
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      c = '\n';
    }
    if (s.richText && c == '<') {
      std::size_t close = text.find(U'>', i);
      // The tag body may hold at most 31 characters, so a '<' in ordinary prose does not swallow
      // text up to some distant '>'.
      if (close != std::u32string::npos && close - i <= 32) {
        std::u32string_view tag(text.data() + i + 1, close - i - 1);
        bool taken = true;
        if (tag == U"b") bold.push_back(true);
        else if (tag == U"/b" && bold.size() > 1) bold.pop_back();
        else if (tag == U"i" || tag == U"/i") {}  // no italic faces: shown upright
        else if (tag.starts_with(U"color=")) {
          Color col;
          if (ParseColor(tag.substr(6), col)) colors.push_back(col); else taken = false;
        } else if (tag == U"/color" && colors.size() > 1) colors.pop_back();
        else if (tag.starts_with(U"size=")) {
          int v = 0;
          bool ok = tag.size() > 5 && tag.size() < 10;
          for (char32_t d : tag.substr(5)) {
            if (d < '0' || d > '9') { ok = false; break; }
            v = v * 10 + static_cast<int>(d - '0');
          }
          // Tag sizes are in font units and get scaled like the base size: 20 at a scaleFactor of
          // 1.5 is rastered at 30 pixels. They do not depend on `pixelSize`, so best fit shrinks
          // only the untagged text. Size 0 is refused and leaves the tag visible.
          if (ok && v > 0) sizes.push_back(std::max(1, static_cast<int>(std::lround(v * s.scaleFactor)))); else taken = false;
        } else if (tag == U"/size" && sizes.size() > 1) sizes.pop_back();
        else taken = false;
        if (taken) {
          // The loop's ++i then steps over the '>'.
          i = close;
          continue;
        }
      }
    }
    out.push_back({c, bold.back(), sizes.back(), colors.back()});
  }
  return out;
}

bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}
// Never at the start of a line.
bool IsClosing(char32_t c) {
  static const std::u32string_view k = U"，。、；：！？）》」』】〕〉”’.,;:!?)]}%・ー～…";
  return k.find(c) != std::u32string_view::npos;
}
// Never at the end of a line.
bool IsOpening(char32_t c) {
  static const std::u32string_view k = U"（《「『【〔〈“‘([{";
  return k.find(c) != std::u32string_view::npos;
}
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// May a line break before character i?
bool BreakBefore(const std::vector<StyledChar>& t, std::size_t i) {
  // The punctuation rules come before the others, so they also forbid a break between two CJK
  // characters. In "ab cd" the only break is before 'c': the space stays with the line it ends.
  if (i == 0) return false;
  char32_t prev = t[i - 1].c, cur = t[i].c;
  if (IsClosing(cur) || IsOpening(prev)) return false;
  if (IsSpace(prev) && !IsSpace(cur)) return true;
  return IsCjk(cur) || IsCjk(prev);
}

// While Build shapes a paragraph, x counts from the paragraph's start; its emit step subtracts the
// x of the line's first glyph.
struct PlacedGlyph {
  std::uint32_t glyph;
  std::size_t ch;  // index into the styled text
  float x;         // pen position in raster pixels from the line start
  float advance;
  float offsetX, offsetY;
};

// The vertical metrics come from the largest character size on the line.
struct Line {
  std::vector<PlacedGlyph> glyphs;
  float width = 0;  // without trailing spaces
  float ascent = 0, descent = 0, height = 0;
};

// The lines' glyphs index into `text`, so the two have to be kept and moved together.
struct Built {
  std::vector<Line> lines;
  std::vector<StyledChar> text;
};

// Shapes each paragraph by runs of one size and weight, then breaks it into lines.
Built Build(const std::u32string& decoded, const TextSettings& s, int pixelSize, bool wrap) {
  Built b;
  b.text = Style(decoded, s, pixelSize);
  const auto& text = b.text;
  // Empty text, or text made of tags alone, has no lines at all, whereas a lone line feed gives
  // two empty ones.
  if (text.empty()) return b;
  const float maxWidth = s.extents.x * s.scaleFactor;
  std::size_t start = 0;
  // The test is <= so that a trailing line feed still opens a last, empty paragraph: "a\n" gives
  // two lines.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end].c != '\n') ++end;
    // Shape the paragraph [start, end).
    std::vector<PlacedGlyph> glyphs;
    float pen = 0;
    // Runs split on size and weight but not on colour, so a colour change does not interrupt
    // shaping. Weight does not reach Shape; it matters when the glyph is rasterised.
    for (std::size_t run = start; run < end;) {
      std::size_t runEnd = run + 1;
      while (runEnd < end && text[runEnd].size == text[run].size && text[runEnd].bold == text[run].bold) ++runEnd;
      std::u32string chars;
      chars.reserve(runEnd - run);
      // A tab is shaped as one space. Exactly one code point is pushed per character, which keeps
      // the clusters usable as offsets from `run`.
      for (std::size_t k = run; k < runEnd; ++k) chars.push_back(text[k].c == '\t' ? U' ' : text[k].c);
      for (const auto& g : s.font->Shape(chars, text[run].size)) {
        glyphs.push_back({g.glyph, run + g.cluster, pen, g.advance, g.offsetX, g.offsetY});
        pen += g.advance;
      }
      run = runEnd;
    }
    // Break into lines.
    std::size_t lineStart = 0;
    // Appends the glyphs [from, to) as a line. An empty range is valid and makes a blank line that
    // still has height.
    auto emit = [&](std::size_t from, std::size_t to) {
      Line line;
      const float x0 = from < glyphs.size() ? glyphs[from].x : 0;
      for (std::size_t k = from; k < to; ++k) {
        PlacedGlyph g = glyphs[k];
        g.x -= x0;
        line.glyphs.push_back(g);
      }
      std::size_t last = to;
      while (last > from && IsSpace(text[glyphs[last - 1].ch].c)) --last;
      // Trailing spaces stay in the glyph list but not in the width, so centred and right-aligned
      // lines are placed by their visible part.
      line.width = last > from ? glyphs[last - 1].x + glyphs[last - 1].advance - x0 : 0;
      // An empty line takes the size in force where its paragraph starts.
      int size = to > from ? 0 : (start < text.size() ? text[start].size : pixelSize);
      for (std::size_t k = from; k < to; ++k) size = std::max(size, text[glyphs[k].ch].size);
      const Font::Metrics m = s.font->GetMetrics(size);
      line.ascent = m.ascent;
      line.descent = m.descent;
      // lineSpacing stretches only the distance to the next line; ascent and descent stay as the
      // font gives them.
      line.height = m.lineHeight * s.lineSpacing;
      b.lines.push_back(std::move(line));
    };
    // Greedy breaking: glyphs are added until one crosses the edge, then the line ends at the
    // latest allowed break. A zero width leaves paragraphs unbroken.
    if (wrap && maxWidth > 0) {
      constexpr std::size_t kNone = static_cast<std::size_t>(-1);
      std::size_t lastBreak = kNone;
      std::size_t k = 0;
      while (k < glyphs.size()) {
        const auto& g = glyphs[k];
        // Glyphs of one cluster share a `ch` and are never offered as a break, since they render
        // the same character or ligature.
        if (k > lineStart && glyphs[k - 1].ch != g.ch && BreakBefore(text, g.ch)) lastBreak = k;
        const float right = g.x - glyphs[lineStart].x + g.advance;
        // Spaces may hang past the edge; anything else starts a new line.
        if (right > maxWidth + 0.01f && k > lineStart && !IsSpace(text[g.ch].c)) {
          // Without a usable break the line is cut in front of glyph k, so an overlong word is
          // split. Since k > lineStart, a line keeps at least one glyph and the loop advances.
          // With 10-pixel glyphs and a width of 35, "a bcd" overflows at 'c'; the cut goes back to
          // 'b', giving "a" and "bcd".
          const std::size_t cut = lastBreak != kNone && lastBreak > lineStart ? lastBreak : k;
          emit(lineStart, cut);
          lineStart = cut;
          while (lineStart < glyphs.size() && IsSpace(text[glyphs[lineStart].ch].c)) ++lineStart;
          lastBreak = kNone;
          // Scanning resumes at the new line's first glyph, because the glyphs between the cut and
          // k must be measured again from there.
          k = lineStart;
          continue;
        }
        ++k;
      }
    }
    // Emits what is left after the last wrap, or the whole paragraph when it was not wrapped; for
    // an empty paragraph this is its blank line.
    emit(lineStart, glyphs.size());
    if (end >= text.size()) break;
    start = end + 1;
  }
  return b;
}

struct Measured {
  float width = 0, height = 0;
};
Measured Measure(const Built& b) {
  Measured m;
  for (auto& l : b.lines) {
    m.width = std::max(m.width, l.width);
    m.height += l.height;
  }
  return m;
}

// Rounds to whole pixels, never below 1: size 14 at scale 1.5 gives 21.
int RasterSize(int fontSize, float scale) { return std::max(1, static_cast<int>(std::lround(fontSize * scale))); }

}  // namespace

TextLayout LayoutText(std::string_view utf8, const TextSettings& s) {
  TextLayout out;
  // Writing the scale test as !(x > 0) rejects NaN along with zero and negative values.
  if (!s.font || s.fontSize <= 0 || !(s.scaleFactor > 0) || !std::isfinite(s.extents.x) ||
      !std::isfinite(s.extents.y))
    return out;
  bool valid = true;
  const std::u32string decoded = DecodeUtf8(utf8, &valid);
  if (!valid) ReportInvalidUtf8(utf8);
  const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
  const float boxW = s.extents.x * s.scaleFactor, boxH = s.extents.y * s.scaleFactor;

  int fontSize = s.fontSize;
  Built built;
  if (s.resizeTextForBestFit) {
    // The largest size in [min, max] whose lines fit the rectangle.
    int lo = std::max(1, s.resizeTextMinSize), hi = std::max(lo, s.resizeTextMaxSize);
    fontSize = lo;
    // The minimum size is built first and kept as the answer even if it does not fit, so there is
    // always a result.
    built = Build(decoded, s, RasterSize(lo, s.scaleFactor), wrap);
    while (lo < hi) {
      // Rounding up is what ends the search: with lo 10 and hi 11, rounding down would try 10
      // again forever. For a range of 10 to 40 the first trial is 25; if it fits, 33 comes next,
      // otherwise 17.
      int mid = (lo + hi + 1) / 2;
      Built trial = Build(decoded, s, RasterSize(mid, s.scaleFactor), wrap);
      Measured m = Measure(trial);
      // With wrapping only the height decides, as the lines were already broken to the box's
      // width. The 0.01 absorbs float rounding.
      if (m.height <= boxH + 0.01f && (wrap || m.width <= boxW + 0.01f)) {
        lo = mid;
        fontSize = mid;
        built = std::move(trial);
      } else {
        hi = mid - 1;
      }
    }
  } else {
    built = Build(decoded, s, RasterSize(fontSize, s.scaleFactor), wrap);
  }
  out.fontSizeUsed = fontSize;

  // Lines that fit (all of them when overflowing vertically).
  std::size_t shown = built.lines.size();
  if (s.verticalOverflow == VerticalWrapMode::Truncate) {
    float h = 0;
    shown = 0;
    for (auto& l : built.lines) {
      // Whole lines are dropped from the first that does not fit; if that is the very first line,
      // nothing is shown.
      if (h + l.height > boxH + 0.01f) break;
      h += l.height;
      ++shown;
    }
    out.truncated = shown < built.lines.size();
  }
  // Only the shown lines count, so a truncated block is aligned by what remains visible.
  float blockH = 0, widest = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    blockH += built.lines[i].height;
    widest = std::max(widest, built.lines[i].width);
  }
  // TextAnchor runs row by row in threes: MiddleRight is 5, so column 2 and row 1.
  const int col = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
  float top = boxH;  // raster pixels, y up from the rectangle's bottom
  // For a box 100 high and a block of 40, the top lies at 100 for upper, 70 for middle and 40 for
  // lower alignment.
  if (row == 1) top = (boxH + blockH) / 2;
  else if (row == 2) top = blockH;

  Font& font = *s.font;
  const float inv = 1.0f / s.scaleFactor;
  auto place = [&] {
    // place() may run several times, so it starts from an empty list.
    out.quads.clear();
    float y = top;
    for (std::size_t i = 0; i < shown; ++i) {
      const Line& l = built.lines[i];
      // Extra line spacing goes below the line, as engines place it.
      const float baseline = std::round(y - l.ascent);
      float x0 = 0;
      if (col == 1) x0 = (boxW - l.width) / 2;
      else if (col == 2) x0 = boxW - l.width;
      // Line starts, pen positions and baselines are rounded to whole pixels, so a glyph's texels
      // land exactly on target pixels instead of being blurred.
      x0 = std::round(x0);
      for (const auto& g : l.glyphs) {
        const StyledChar& sc = built.text[g.ch];
        // Spaces need no quad; their advance is already part of the following glyphs' x.
        if (IsSpace(sc.c)) continue;
        const Font::Glyph* gl = font.GetGlyph(g.glyph, sc.size, sc.bold);
        if (!gl || gl->width == 0 || gl->height == 0) continue;
        const float gx = x0 + std::round(g.x + g.offsetX) + gl->bearingX;
        const float gyTop = baseline + std::round(g.offsetY) + gl->bearingY;
        // Has to be read after GetGlyph, which may just have replaced the atlas with a larger one.
        // The width divides both axes, so the atlas must be square.
        const float a = static_cast<float>(font.atlas()->width());
        TextQuad q;
        q.min = Vector2(gx * inv, (gyTop - gl->height) * inv);
        q.max = Vector2((gx + gl->width) * inv, gyTop * inv);
        // Atlas rows run downwards while v runs upwards, hence the flip. In a 512 atlas, a glyph
        // 16 high at atlasY 64 gets v from 1 - 80/512 = 0.84375 to 1 - 64/512 = 0.875.
        q.uvMin = Vector2(gl->atlasX / a, 1.0f - (gl->atlasY + gl->height) / a);
        q.uvMax = Vector2((gl->atlasX + gl->width) / a, 1.0f - gl->atlasY / a);
        q.color = sc.color;
        q.character = sc.c;
        q.line = static_cast<int>(i);
        out.quads.push_back(q);
      }
      y -= l.height;
    }
  };
  // A glyph placed on the way may grow or restart the atlas, moving the glyphs
  // placed before it: place again until the atlas stays the same.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Taken before placing, so that a rebuild during the pass shows up as a difference afterwards.
    // The number of passes is limited so that a text cannot keep the loop going.
    const std::uint64_t version = font.atlasVersion();
    place();
    if (font.atlasVersion() == version) break;
  }
  // Other texts may rebuild the atlas later; a holder of this layout can compare versions to know
  // when its uvs are stale.
  out.atlasVersion = font.atlasVersion();
  out.lineCount = static_cast<int>(shown);
  out.size = Vector2(widest * inv, blockH * inv);
  return out;
}

// Works from shaping and font metrics alone, so it rasterises nothing and leaves the atlas
// untouched. It uses `fontSize` even when best fit is on.
Vector2 PreferredTextSize(std::string_view utf8, const TextSettings& s) {
  if (!s.font || s.fontSize <= 0 || !(s.scaleFactor > 0)) return {};
  const std::u32string decoded = DecodeUtf8(utf8);
  const int size = RasterSize(s.fontSize, s.scaleFactor);
  Measured unwrapped = Measure(Build(decoded, s, size, false));
  Measured wrapped = s.extents.x > 0 && s.horizontalOverflow == HorizontalWrapMode::Wrap
                         ? Measure(Build(decoded, s, size, true))
                         : unwrapped;
  return Vector2(unwrapped.width / s.scaleFactor, wrapped.height / s.scaleFactor);
}

// `font` must be the one the layout was made with, its atlas still at the layout's version, and
// `scaleFactor` the same as in the settings: the quads are turned back into whole pixels and read
// texel for texel.
void DrawTextLayout(Texture& target, const TextLayout& layout, Font& font, Vector2 origin, float scaleFactor) {
  const Texture* atlas = font.atlas();
  if (!atlas) return;
  const int aw = atlas->width(), ah = atlas->height();
  const int tw = target.width(), th = target.height();
  auto pixels = target.pixelData();
  auto apix = atlas->pixelData();
  std::vector<Color32> span;
  for (const auto& q : layout.quads) {
    // Quads sit on whole pixels at their raster size, so this is a plain copy of coverage.
    const int gx = static_cast<int>(std::lround(origin.x + q.min.x * scaleFactor));
    const int gyBottom = static_cast<int>(std::lround(origin.y + q.min.y * scaleFactor));
    const int w = static_cast<int>(std::lround((q.max.x - q.min.x) * scaleFactor));
    const int h = static_cast<int>(std::lround((q.max.y - q.min.y) * scaleFactor));
    const int ax = static_cast<int>(std::lround(q.uvMin.x * aw));
    // Undoes the v flip made in LayoutText: 0.875 in a 512 atlas is row 64 again.
    const int ayTop = static_cast<int>(std::lround((1.0f - q.uvMax.y) * ah));
    const Color32 c(q.color);
    for (int row = 0; row < h; ++row) {
      // Row 0 of the glyph is its top; target rows are top-down too.
      const int ty = th - 1 - (gyBottom + h - 1 - row);
      // Rows outside the target are skipped. In a target 100 high, a glyph 16 high with its bottom
      // at 10 covers rows 74 to 89.
      if (ty < 0 || ty >= th || ayTop + row >= ah) continue;
      const int x0 = std::max(0, gx), x1 = std::min(tw, gx + w);
      if (x1 <= x0) continue;
      span.resize(static_cast<std::size_t>(x1 - x0));
      // When the left edge is clipped, the same number of texels is skipped: with gx at -3,
      // reading starts at the glyph's fourth column.
      const Color32* cov = apix.data() + static_cast<std::size_t>(ayTop + row) * aw + ax + (x0 - gx);
      for (int x = 0; x < x1 - x0; ++x)
        span[x] = Color32(c.r, c.g, c.b, static_cast<std::uint8_t>((cov[x].a * c.a + 127) / 255));
      blend::FastSpan(BlendState{}, span.data(), pixels.data() + static_cast<std::size_t>(ty) * tw + x0, x1 - x0);
    }
  }
}

}  // namespace engine
