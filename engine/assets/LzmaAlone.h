#pragma once
// The single-stream LZMA layout the content server uses for compressed
// bundles (".7z" files; not a 7z archive):
//   0   5  LZMA coder properties (lc/lp/pb byte, dictionary size LE32)
//   5   8  uncompressed length, signed 64-bit little-endian
//   13  .. raw LZMA stream
// The encoder uses the LZMA encoder's default settings (preset 6) and writes no
// end marker, so the same input always gives the same bytes. The decoder takes
// streams with or without an end marker and produces exactly the stated length.
//
// LZMA has no checksum of its own: a flipped byte inside the stream is caught
// only when it makes the stream invalid. Callers that need integrity check the
// decoded bytes (the pack manifest carries each bundle's CRC-32).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class LzmaAlone {
 public:
  LzmaAlone() = delete;

  static constexpr std::size_t kHeaderSize = 13;
  static constexpr std::size_t kPropertiesSize = 5;
  // A stated length above this is refused before anything is decoded.
  static constexpr std::int64_t kDefaultMaxLength = std::int64_t{1} << 30;

  // Encodes bytes into the layout above. False (with the reason) only when
  // the encoder cannot run (memory).
  static bool Encode(std::string_view data, std::string& out, std::string* error = nullptr);

  // Decodes a whole ".7z" image. out is set only on success.
  static bool Decode(std::string_view encoded, std::string& out, std::string* error = nullptr,
                     std::int64_t maxLength = kDefaultMaxLength);

  // Reads src and writes its encoding to dst whole (temporary file, then rename).
  static bool EncodeFile(const std::filesystem::path& src, const std::filesystem::path& dst,
                         std::string* error = nullptr);

  // Streams src into a temporary file in dst's folder and renames it over dst
  // only when the stream decoded cleanly to exactly the stated length. On any
  // failure dst is left as it was (an existing file is never partly
  // overwritten), the temporary is removed and error holds the reason, with
  // the decoder's message where the decoder failed.
  static bool DecodeFile(const std::filesystem::path& src, const std::filesystem::path& dst,
                         std::string* error = nullptr, std::int64_t maxLength = kDefaultMaxLength);
};

}  // namespace engine
