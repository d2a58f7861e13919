/*
 * Converts between UTF-8 bytes and code points. Decoding is strict and puts U+FFFD in place of
 * damage, and encoding substitutes the same character for values UTF-8 cannot carry, so a round
 * trip through both gives well-formed text.
 */
#include "engine/text/Utf8.h"

namespace engine::text {

std::u32string DecodeUtf8(std::string_view bytes, bool* valid) {
  std::u32string out;
  out.reserve(bytes.size());
  bool ok = true;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int length = 0;
    // `least` is the smallest value that needs this length; anything below it is an overlong form.
    // C0 80 would decode to 0, which is under 0x80 and so refused.
    char32_t cp = 0, least = 0;
    if ((c & 0xE0) == 0xC0) { length = 2; cp = c & 0x1F; least = 0x80; }
    else if ((c & 0xF0) == 0xE0) { length = 3; cp = c & 0x0F; least = 0x800; }
    else if ((c & 0xF8) == 0xF0) { length = 4; cp = c & 0x07; least = 0x10000; }
    // A length of 0 means a stray continuation byte or an impossible lead byte. Testing the end
    // here keeps the loop below from reading past the buffer.
    bool good = length > 0 && i + length <= n;
    for (int k = 1; good && k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) good = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (good && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
    if (!good) {
      // One replacement per bad lead byte; the following bytes are looked at again.
      ok = false;
      out.push_back(kReplacementCharacter);
      // Moving on by one byte lets intact text after the damage survive: E2 82 41 gives two U+FFFD
      // and then 'A'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += length;
  }
  if (valid) *valid = ok;
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // The top bits go into the lead byte and six bits into each byte after it: U+20AC becomes E2
    // 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string EncodeUtf8(std::u32string_view codepoints) {
  std::string out;
  out.reserve(codepoints.size());
  for (char32_t c : codepoints) AppendUtf8(out, c);
  return out;
}

}  // namespace engine::text
