#pragma once
// Test videos: the smallest MP4 file the video player's stand-in reads, a
// file type box and a movie header of the given length (no tracks).
#include <cstdint>
#include <string>

namespace engine::testing {

inline std::string MinimalMp4(double seconds) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // Version 0: flags, creation and modification times, time scale (ms), duration.
  const std::string mvhd = std::string(4, '\0') + be32(0) + be32(0) + be32(1000) +
                           be32(static_cast<std::uint32_t>(seconds * 1000)) + std::string(80, '\0');
  const std::string mvhdBox = be32(static_cast<std::uint32_t>(8 + mvhd.size())) + "mvhd" + mvhd;
  const std::string moov = be32(static_cast<std::uint32_t>(8 + mvhdBox.size())) + "moov" + mvhdBox;
  return be32(16) + "ftypisom" + be32(512) + moov;
}

}  // namespace engine::testing
