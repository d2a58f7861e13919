/*
 * Loads scalable fonts, shapes text runs with HarfBuzz, and rasterises glyphs with FreeType into
 * one alpha texture. FromBytes opens the same face in both libraries, so the glyph numbers Shape
 * returns can be passed to GetGlyph. GetGlyph caches each result with its coverage bytes, Place
 * packs it into the atlas, and Rebuild uses the kept coverage to refill a new atlas without
 * rasterising again. Positions and glyph pointers can therefore change as more glyphs are
 * requested.
 */
#include "engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

constexpr int kFirstAtlasSize = 512;
constexpr int kLargestAtlasSize = 4096;
constexpr int kPadding = 1;  // keeps bilinear samples of neighbours apart

FT_Library Library() {
  // Initialised once for the process; a failure is logged once and every later call gets null.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) Log::Error("Font: FreeType could not start");
    return l;
  }();
  return lib;
}

}  // namespace

// The face and the blob both read the font's bytes_ in place without copying, so those bytes must
// stay unchanged while these handles live.
struct Font::Impl {
  FT_Face face = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;
  int currentSize = 0;

  ~Impl() {
    if (hbFont) hb_font_destroy(hbFont);
    if (hbFace) hb_face_destroy(hbFace);
    if (blob) hb_blob_destroy(blob);
    if (face) FT_Done_Face(face);
  }
  bool SetSize(int pixelSize) {
    // The face holds one size at a time, so the last one set is remembered to skip repeated calls.
    // The initial 0 matches no size that GetGlyph lets through.
    if (pixelSize == currentSize) return true;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    currentSize = pixelSize;
    return true;
  }
};

Font::Font() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying impl_ needs the complete Impl.
Font::~Font() = default;

std::shared_ptr<Font> Font::FromBytes(std::string bytes, const std::string& source, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::shared_ptr<Font>();
  };
  FT_Library lib = Library();
  if (!lib) return fail("FreeType is not available");
  if (bytes.empty()) return fail("the file is empty");
  std::shared_ptr<Font> font(new Font());
  // Moved before data is taken, because moving a short string can change its address.
  font->bytes_ = std::move(bytes);
  const auto* data = reinterpret_cast<const FT_Byte*>(font->bytes_.data());
  const auto size = static_cast<FT_Long>(font->bytes_.size());

  FT_Face probe = nullptr;
  // Index -1 opens no particular face; it only reports how many the file holds.
  if (FT_New_Memory_Face(lib, data, size, -1, &probe) != 0 || !probe) return fail("not a font FreeType can read");
  const FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  FT_Long chosen = 0;
  // In a collection, the first face whose family name ends in " SC" wins, such as "Noto Sans CJK
  // SC". Otherwise face 0 is used, and a single-face file skips the search.
  for (FT_Long i = 0; i < faces && faces > 1; ++i) {
    FT_Face f = nullptr;
    if (FT_New_Memory_Face(lib, data, size, i, &f) != 0) continue;
    std::string family = f->family_name ? f->family_name : "";
    FT_Done_Face(f);
    if (family.size() >= 3 && family.compare(family.size() - 3, 3, " SC") == 0) {
      chosen = i;
      break;
    }
  }
  Impl& impl = *font->impl_;
  if (FT_New_Memory_Face(lib, data, size, chosen, &impl.face) != 0 || !impl.face)
    return fail("not a font FreeType can read");
  if (!FT_IS_SCALABLE(impl.face)) return fail("only scalable fonts are supported");
  // HasCharacter looks up Unicode code points, which needs this character map.
  FT_Select_Charmap(impl.face, FT_ENCODING_UNICODE);
  font->family_ = impl.face->family_name ? impl.face->family_name : "";
  font->style_ = impl.face->style_name ? impl.face->style_name : "";
  font->bold_ = (impl.face->style_flags & FT_STYLE_FLAG_BOLD) != 0;

  impl.blob = hb_blob_create(font->bytes_.data(), static_cast<unsigned>(font->bytes_.size()),
                             HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  // The index must match the FreeType face above, or shaped glyph numbers would draw other glyphs.
  impl.hbFace = hb_face_create(impl.blob, static_cast<unsigned>(chosen));
  impl.hbFont = hb_font_create(impl.hbFace);
  hb_ot_font_set_funcs(impl.hbFont);
  font->set_sourcePath(source);
  font->set_name(std::filesystem::path(source).stem().string());
  // Comes after set_name because the atlas takes its name from the font's.
  font->Rebuild(kFirstAtlasSize);
  return font;
}

std::shared_ptr<Font> Font::FromFile(const std::string& path, std::string* error) {
  auto bytes = ReadFileText(path);
  if (!bytes) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  return FromBytes(std::move(*bytes), path, error);
}

std::shared_ptr<Font> Font::Default() {
  // A weak pointer shares the font while someone holds it and lets it be freed afterwards; the
  // next call then loads it again.
  static std::weak_ptr<Font> cached;
  if (auto f = cached.lock()) return f;
  static const char* const kPlaces[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  for (const char* p : kPlaces) {
    if (!std::filesystem::exists(p)) continue;
    if (auto f = FromFile(p)) {
      cached = f;
      return f;
    }
  }
  return nullptr;
}

bool Font::HasCharacter(char32_t c) const { return FT_Get_Char_Index(impl_->face, c) != 0; }

Font::Metrics Font::GetMetrics(int pixelSize) const {
  const FT_Face f = impl_->face;
  // Font units to pixels: with 1000 units per em and size 20 the scale is 0.02, so an ascender of
  // 880 becomes 17.6.
  const float scale = static_cast<float>(pixelSize) / static_cast<float>(f->units_per_EM);
  Metrics m;
  m.ascent = f->ascender * scale;
  m.descent = f->descender * scale;
  m.lineHeight = f->height * scale;
  if (m.lineHeight <= 0) m.lineHeight = m.ascent - m.descent;
  return m;
}

std::vector<Font::ShapedGlyph> Font::Shape(std::u32string_view run, int pixelSize) const {
  std::vector<ShapedGlyph> out;
  if (run.empty() || pixelSize <= 0) return out;
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(run.data()), static_cast<int>(run.size()), 0,
                      static_cast<int>(run.size()));
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  // Fills in script and language from the text. The direction is fixed to left to right on both
  // sides of this call.
  hb_buffer_guess_segment_properties(buf);
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  // HarfBuzz works here in 64ths of a pixel: size 20 gives a scale of 1280, and an advance of 704
  // comes back as 11 pixels.
  hb_font_set_scale(impl_->hbFont, pixelSize * 64, pixelSize * 64);
  hb_shape(impl_->hbFont, buf, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  // The glyph count can differ from the character count, as with ligatures; cluster holds the
  // index in run that a glyph came from.
  out.resize(count);
  for (unsigned i = 0; i < count; ++i) {
    out[i].glyph = info[i].codepoint;
    out[i].cluster = info[i].cluster;
    out[i].advance = pos[i].x_advance / 64.0f;
    out[i].offsetX = pos[i].x_offset / 64.0f;
    out[i].offsetY = pos[i].y_offset / 64.0f;
  }
  hb_buffer_destroy(buf);
  return out;
}

// The returned pointer leads into glyphs_, so it is lost when a full atlas makes a later call
// clear the cache. Null means a size outside 1 to 1024, a FreeType failure or a glyph that does
// not fit.
const Font::Glyph* Font::GetGlyph(std::uint32_t glyph, int pixelSize, bool bold) {
  if (pixelSize <= 0 || pixelSize > 1024) return nullptr;
  // A face that is already bold is not thickened, so its bold and plain requests share one cache
  // entry.
  const bool synthetic = bold && !bold_;
  GlyphKey key{glyph, pixelSize, synthetic};
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return &it->second.glyph;

  Impl& impl = *impl_;
  if (!impl.SetSize(pixelSize)) return nullptr;
  // Skipping embedded bitmaps keeps an outline for the emboldening below.
  if (FT_Load_Glyph(impl.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
  FT_GlyphSlot slot = impl.face->glyph;
  if (synthetic && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // About a sixteenth of an em, as engines embolden a regular face.
    const FT_Pos strength = std::max<FT_Pos>(64, pixelSize * 64 / 16);
    // Strength is in 64ths of a pixel: size 32 gives 128, two pixels, and sizes below 16 stay at
    // the floor of one pixel. The 0 leaves the height alone.
    FT_Outline_EmboldenXY(&slot->outline, strength, 0);
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
  const FT_Bitmap& bm = slot->bitmap;
  Entry e;
  e.glyph.width = static_cast<int>(bm.width);
  e.glyph.height = static_cast<int>(bm.rows);
  e.glyph.bearingX = slot->bitmap_left;
  e.glyph.bearingY = slot->bitmap_top;
  e.coverage.resize(static_cast<std::size_t>(e.glyph.width) * static_cast<std::size_t>(e.glyph.height));
  // Copied row by row because FreeType's pitch can differ from the width.
  for (int y = 0; y < e.glyph.height; ++y)
    if (e.glyph.width > 0)
      std::memcpy(e.coverage.data() + static_cast<std::size_t>(y) * e.glyph.width,
                  bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, static_cast<std::size_t>(e.glyph.width));
  // Placed before it enters glyphs_; otherwise a Rebuild inside Place would place this glyph as
  // well.
  if (!Place(e)) {
    // Full at its largest: start the atlas again, keeping only this glyph.
    glyphs_.clear();
    Rebuild(atlas_->width());
    if (!Place(e)) return nullptr;
  }
  auto [pos, inserted] = glyphs_.emplace(key, std::move(e));
  return &pos->second.glyph;
}

// Packs glyphs left to right on shelves, each as tall as its tallest glyph. When no room is left
// the atlas doubles, and false is returned once it is already at the largest size.
bool Font::Place(Entry& e) {
  Glyph& g = e.glyph;
  // Glyphs without pixels, such as a space, succeed without taking atlas room.
  if (g.width == 0 || g.height == 0) {
    g.atlasX = g.atlasY = 0;
    return true;
  }
  const int w = g.width + kPadding, h = g.height + kPadding;
  for (;;) {
    const int size = atlas_->width();
    if (w > size || h > size) {
      if (size >= kLargestAtlasSize) return false;
      Rebuild(size * 2);
      continue;
    }
    // At size 512 with shelfX_ 500, a padded width of 21 would reach 521, so a new shelf starts
    // below the current one.
    if (shelfX_ + w > size) {
      shelfY_ += shelfHeight_;
      shelfX_ = kPadding;
      shelfHeight_ = 0;
    }
    if (shelfY_ + h > size) {
      if (size >= kLargestAtlasSize) return false;
      // Rebuild swaps the atlas and resets the shelves, so the loop reads the size again and
      // retries.
      Rebuild(size * 2);
      continue;
    }
    g.atlasX = shelfX_;
    g.atlasY = shelfY_;
    shelfX_ += w;
    shelfHeight_ = std::max(shelfHeight_, h);
    auto pixels = atlas_->pixelData();
    for (int y = 0; y < g.height; ++y) {
      Color32* row = pixels.data() + static_cast<std::size_t>(g.atlasY + y) * size + g.atlasX;
      const std::uint8_t* src = e.coverage.data() + static_cast<std::size_t>(y) * g.width;
      for (int x = 0; x < g.width; ++x) row[x].a = src[x];
    }
    return true;
  }
}

void Font::Rebuild(int size) {
  atlas_ = std::make_shared<Texture2D>(size, size, TextureFormat::Alpha8, false);
  atlas_->set_name(name() + " atlas");
  atlas_->set_filterMode(FilterMode::Bilinear);
  atlas_->set_wrapMode(TextureWrapMode::Clamp);
  // Tells users of the atlas that the texture and the glyph positions they hold are out of date.
  ++atlasVersion_;
  shelfX_ = kPadding;
  shelfY_ = kPadding;
  shelfHeight_ = 0;
  // Every glyph kept so far goes into the new atlas.
  for (auto& [key, e] : glyphs_) Place(e);
}

}  // namespace engine
