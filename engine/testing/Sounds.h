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

namespace engine::testing {

// A 16-bit WAVE file whose every sample holds value (in [-1, 1]): a level a
// mixed output can be checked against, frame by frame.
inline std::string LevelWav(float value, int frames, int rate = 44100, int channels = 1) {
  auto le = [](std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767.f));
  std::string data;
  for (int i = 0; i < frames * channels; ++i) data += le(sample, 2);
  auto block = static_cast<std::uint32_t>(2 * channels);
  std::string fmt = le(1, 2) + le(static_cast<std::uint32_t>(channels), 2) + le(static_cast<std::uint32_t>(rate), 4) +
                    le(static_cast<std::uint32_t>(rate) * block, 4) + le(block, 2) + le(16, 2);
  std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

}  // namespace engine::testing
