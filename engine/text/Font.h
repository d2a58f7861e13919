#pragma once
// Fonts: a TrueType/OpenType file (or one face of a collection) rasterised
// with FreeType and shaped with HarfBuzz. Glyph bitmaps are cached per pixel
// size and weight and packed into an atlas texture that text meshes sample.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

class Texture2D;

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

class Font : public Asset {
 public:
  // Vertical metrics at a pixel size, in pixels (descent is negative).
  struct Metrics {
    float ascent = 0;
    float descent = 0;
    float lineHeight = 0;
  };
  // One rasterised glyph: its bitmap's place in the atlas and its offsets
  // from the pen position (bearingY upwards from the baseline).
  struct Glyph {
    int width = 0;
    int height = 0;
    int bearingX = 0;
    int bearingY = 0;
    int atlasX = 0;  // top-left texel in the atlas (rows top-down)
    int atlasY = 0;
  };
  // A shaped glyph: advance and offsets in pixels; `cluster` indexes the
  // code point it came from.
  struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0;
    float advance = 0;
    float offsetX = 0;
    float offsetY = 0;
  };

  ~Font() override;

  // Reads a font file's bytes. In a collection the face whose family names
  // Simplified Chinese is taken (the texts are English and Chinese), else the
  // first. Null, with `*error` set, for bytes FreeType cannot open.
  static std::shared_ptr<Font> FromBytes(std::string bytes, const std::string& source, std::string* error = nullptr);
  static std::shared_ptr<Font> FromFile(const std::string& path, std::string* error = nullptr);
  // The font the host falls back to when content names none (Noto Sans CJK
  // from the system font folder); null when it is not installed.
  static std::shared_ptr<Font> Default();

  const std::string& familyName() const { return family_; }
  const std::string& styleName() const { return style_; }
  bool isBold() const { return bold_; }
  bool HasCharacter(char32_t c) const;

  Metrics GetMetrics(int pixelSize) const;
  // Shapes a run of code points at a pixel size (left to right).
  std::vector<ShapedGlyph> Shape(std::u32string_view run, int pixelSize) const;
  // The glyph rasterised and placed in the atlas (synthetic bold when the
  // face is not bold itself). Null when FreeType cannot render it.
  const Glyph* GetGlyph(std::uint32_t glyph, int pixelSize, bool bold);

  // White texels with the glyph coverage in alpha. It may be rebuilt larger
  // when full; `atlasVersion()` then changes and every cached glyph moves.
  Texture2D* atlas() const { return atlas_.get(); }
  std::uint64_t atlasVersion() const { return atlasVersion_; }

  // Rasterised glyphs held (for tests and the memory view).
  std::size_t cachedGlyphCount() const { return glyphs_.size(); }

 private:
  struct Impl;
  struct Entry {
    Glyph glyph;
    std::vector<std::uint8_t> coverage;  // width x height, rows top-down
  };
  Font();
  bool Place(Entry& e);
  void Rebuild(int size);

  std::string bytes_;
  std::string family_, style_;
  bool bold_ = false;
  std::unique_ptr<Impl> impl_;
  struct GlyphKey {
    std::uint32_t glyph;
    int size;
    bool bold;
    auto operator<=>(const GlyphKey&) const = default;
  };
  std::map<GlyphKey, Entry> glyphs_;
  std::shared_ptr<Texture2D> atlas_;
  std::uint64_t atlasVersion_ = 0;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
};

}  // namespace engine
