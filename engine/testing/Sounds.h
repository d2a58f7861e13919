#pragma once
// Test sounds: silent WAVE files of a given length.
#include <cstdint>
#include <string>

namespace engine::testing {

// A silent 8-bit mono WAVE file at 1 kHz.
inline std::string SilentWav(float seconds) {
  auto le = [](std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  std::string data(static_cast<std::size_t>(seconds * 1000.f + 0.5f), '\x80');
  std::string fmt = le(1, 2) + le(1, 2) + le(1000, 4) + le(1000, 4) + le(1, 2) + le(8, 2);
  std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
  if (data.size() % 2) chunks.push_back('\0');
  return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

}  // namespace engine::testing
