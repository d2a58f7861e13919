#pragma once
// Digests for file checks, request signatures and cache names: MD5 as 32
// upper-case hex digits and CRC-32 (reflected IEEE polynomial 0xEDB88320).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TAMSEL {

// How a text is turned into bytes before hashing. Texts arrive as UTF-8.
enum class Encoding {
  UTF8,     // the bytes as given
  ASCII,    // one byte per character; every non-ASCII character (or stray byte) becomes '?'
  UTF16LE,  // UTF-8 decoded and written as little-endian UTF-16; bad sequences become U+FFFD
};

class CryptUtils {
 public:
  CryptUtils() = delete;

  static std::string Md5(std::span<const std::uint8_t> bytes);
  static std::string Md5(const std::vector<std::uint8_t>& bytes) {
    return Md5(std::span<const std::uint8_t>(bytes));
  }
  // The text's UTF-8 bytes; the same as Md5(text, Encoding::UTF8).
  static std::string Md5(std::string_view text);
  static std::string Md5(std::string_view text, Encoding encoding);

  // Streams the file. A file that cannot be opened or read throws
  // std::filesystem::filesystem_error carrying the system's error code.
  static std::string Md5FromFile(const std::filesystem::path& path);

  // 0 for no bytes.
  static std::uint32_t CRC32(std::span<const std::uint8_t> bytes);
  static std::uint32_t CRC32(const std::vector<std::uint8_t>& bytes) {
    return CRC32(std::span<const std::uint8_t>(bytes));
  }

  // The bytes Md5(text, encoding) hashes.
  static std::vector<std::uint8_t> Encode(std::string_view text, Encoding encoding);
};

}  // namespace TAMSEL
