#pragma once
// UTF-8 to code points. Text reaches the host from content and servers, so a
// damaged sequence never stops decoding: each bad byte becomes U+FFFD.
#include <string>
#include <string_view>

namespace engine::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes `bytes`; `*valid` (when given) is false when any sequence was
// damaged (overlong, surrogate, beyond U+10FFFF, truncated or a stray byte).
std::u32string DecodeUtf8(std::string_view bytes, bool* valid = nullptr);
std::string EncodeUtf8(std::u32string_view codepoints);
void AppendUtf8(std::string& out, char32_t codepoint);

}  // namespace engine::text
