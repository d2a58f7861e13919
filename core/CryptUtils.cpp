/*
 * Turns text, byte spans and files into MD5 hex strings or CRC-32 values. Text hashing either
 * passes the given bytes straight to the digest or first goes through Encode, which decodes UTF-8
 * one code point at a time and writes the requested encoding. The one-shot and the streamed MD5
 * share one lazily fetched algorithm object and end in the same hex formatter. Library handles are
 * held by owning pointers, so they are released on the throwing paths too.
 */
#include "core/CryptUtils.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace TAMSEL {
namespace {

// It lies above 0x7F, so a malformed sequence comes out as '?' in ASCII and as the bytes FD FF in
// UTF-16LE.
constexpr char32_t kReplacement = 0xFFFD;

struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Fetched once: every fetch walks the provider tables.
const EVP_MD* Md5Algorithm() {
  // The static owns the fetched object and callers only borrow the pointer. A failed fetch is kept
  // as null as well, so later calls throw without trying again.
  static const std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, "MD5", nullptr));
  if (!md) throw std::runtime_error("MD5 is not available from the crypto provider");
  return md.get();
}

std::string Hex(const unsigned char* digest, unsigned int length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Two digits per byte, high half first: 0xAF becomes "AF", and a 16-byte MD5 gives 32
  // characters.
  std::string out(static_cast<std::size_t>(length) * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return out;
}

// Decodes one code point at text[i], advancing i. A malformed sequence yields
// U+FFFD and consumes its longest valid-looking prefix (at least one byte), the
// usual recovery so that one bad byte does not swallow the following text.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  // The caller must ensure i < text.size(), as this read is unchecked. For E2 82 AC the lead byte
  // gives 0x2, the next makes it 0x82 and the last 0x20AC.
  const auto b0 = static_cast<unsigned char>(text[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Reached by stray continuation bytes (80 to BF) and by C0, C1 and F5 to FF; just this one
    // byte is consumed.
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return kReplacement;
    const auto b = static_cast<unsigned char>(text[i]);
    // i stays on the offending byte, so the next call decodes it afresh: E2 41 gives U+FFFD and
    // then 'A'.
    if (b < lo || b > hi) return kReplacement;
    // The narrowed range holds for the second byte alone; later bytes take the full continuation
    // range.
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

}  // namespace

std::vector<std::uint8_t> CryptUtils::Encode(std::string_view text, Encoding encoding) {
  std::vector<std::uint8_t> out;
  switch (encoding) {
    case Encoding::UTF8:
      // Copied without decoding, so malformed sequences stay as they are.
      out.assign(text.begin(), text.end());
      break;
    case Encoding::ASCII:
      out.reserve(text.size());
      for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        out.push_back(cp < 0x80 ? static_cast<std::uint8_t>(cp) : std::uint8_t{'?'});
      }
      break;
    case Encoding::UTF16LE:
      // An upper bound: no input byte yields more than two output bytes. No byte order mark is
      // written.
      out.reserve(text.size() * 2);
      for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = NextCodePoint(text, i);
        auto unit = [&out](char32_t u) {
          out.push_back(static_cast<std::uint8_t>(u & 0xFF));
          out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
        };
        if (cp < 0x10000) {
          unit(cp);
        } else {
          // Surrogate pair: U+1F600 gives v = 0xF600, so the units are D83D and DE00, stored as 3D
          // D8 00 DE.
          const char32_t v = cp - 0x10000;
          unit(0xD800 + (v >> 10));
          unit(0xDC00 + (v & 0x3FF));
        }
      }
      break;
  }
  return out;
}

std::string CryptUtils::Md5(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The buffer has room for the largest digest; length receives the number of bytes really
  // written, and Hex reads no further.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, Md5Algorithm(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
  return Hex(digest, length);
}

std::string CryptUtils::Md5(std::string_view text) {
  return Md5(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string CryptUtils::Md5(std::string_view text, Encoding encoding) {
  if (encoding == Encoding::UTF8) return Md5(text);
  // The temporary vector lives until the outer call returns, so the span over it stays valid.
  return Md5(Encode(text, encoding));
}

std::string CryptUtils::Md5FromFile(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file)
    throw std::filesystem::filesystem_error("cannot open file for MD5", path,
                                            std::error_code(errno, std::generic_category()));
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex2(ctx.get(), Md5Algorithm(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");

  // Memory use stays at one 64 KiB chunk whatever the file size.
  std::array<unsigned char, 64 * 1024> chunk;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (got > 0 && EVP_DigestUpdate(ctx.get(), chunk.data(), got) != 1)
      throw std::runtime_error("MD5 digest failed");
    // A short read means end of file or an error, and ferror tells them apart. A file of exactly
    // 128 KiB needs a third read, which returns 0 and ends the loop.
    if (got < chunk.size()) {
      if (std::ferror(file.get()))
        throw std::filesystem::filesystem_error("cannot read file for MD5", path,
                                                std::error_code(errno ? errno : EIO, std::generic_category()));
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw std::runtime_error("MD5 digest failed");
  return Hex(digest, length);
}

// crc32_z takes a size_t length, so large spans need no splitting. The ASCII text "123456789"
// gives 0xCBF43926.
std::uint32_t CryptUtils::CRC32(std::span<const std::uint8_t> bytes) {
  // zlib's crc32 is the table algorithm with the 0xFFFFFFFF start and final inversion.
  return static_cast<std::uint32_t>(crc32_z(0L, bytes.data(), bytes.size()));
}

}  // namespace TAMSEL
