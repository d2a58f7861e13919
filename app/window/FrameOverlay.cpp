/*
 * Averages per-frame timings and paints them as one line of text straight into an SDL surface.
 * AddFrame sums the measures and refreshes the shown averages, Text formats those, and Draw turns
 * each character into small filled squares through the glyph table. Drawing changes none of the
 * figures, so they move only when AddFrame is called.
 */
#include "app/window/FrameOverlay.h"

#include <SDL.h>

#include <cstdio>

namespace player {
namespace {

// A 5x7 bitmap font of the characters the overlay writes, a row per byte (bit 4 on the left).
struct Glyph {
  char c;
  unsigned char rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}}, {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}}, {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}}, {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}}, {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}},
};

const Glyph* Find(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;  // a space, or a character the font lacks
}

constexpr int kScale = 2;
// Five glyph columns and one blank one: 6 * 2 = 12 pixels per character.
constexpr int kAdvance = 6 * kScale;
constexpr int kPad = 4;

}  // namespace

void FrameOverlay::AddFrame(double workSeconds, double drawSeconds) {
  ++frames_;
  work_ += workSeconds;
  draw_ += drawSeconds;
  auto now = std::chrono::steady_clock::now();
  double span = std::chrono::duration<double>(now - windowStart_).count();
  // Until the first half second is over the frames so far are shown, then
  // each half second's averages.
  if (shown_ && span < kInterval) return;
  // Two clock readings can be equal, hence the zero check; frames_ is at least 1 here, having just
  // been incremented.
  fps_ = span > 0 ? frames_ / span : 0;
  workMs_ = work_ / frames_ * 1000.0;
  drawMs_ = draw_ / frames_ * 1000.0;
  shown_ = true;
  // A first reading taken early keeps the sums and the start time, so its frame still counts in
  // the first full average.
  if (span < kInterval) return;
  frames_ = 0;
  work_ = draw_ = 0;
  windowStart_ = now;
}

std::string FrameOverlay::Text() const {
  char line[96];
  std::snprintf(line, sizeof line, "%.1f fps  frame %.1f ms  draw %.1f ms", fps_, workMs_, drawMs_);
  return line;
}

void FrameOverlay::Draw(SDL_Surface* surface) const {
  if (!enabled_ || !surface) return;
  std::string text = Text();
  // For 35 characters the band is 35 * 12 + 8 = 428 pixels wide and 14 + 8 = 22 high.
  SDL_Rect band{0, 0, static_cast<int>(text.size()) * kAdvance + 2 * kPad, 7 * kScale + 2 * kPad};
  SDL_FillRect(surface, &band, SDL_MapRGB(surface->format, 24, 24, 32));
  Uint32 ink = SDL_MapRGB(surface->format, 120, 255, 140);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = Find(text[i]);
    // The position comes from i, so a skipped character still leaves its gap.
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        // Column 0 tests bit 4; the top row of '1', 0x04, lights column 2 alone.
        if (!(g->rows[row] & (0x10 >> col))) continue;
        // SDL clips fills to the surface, so a narrow window just cuts the text off.
        SDL_Rect dot{kPad + static_cast<int>(i) * kAdvance + col * kScale, kPad + row * kScale, kScale, kScale};
        SDL_FillRect(surface, &dot, ink);
      }
  }
}

}  // namespace player
