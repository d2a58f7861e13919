/*
 * Checks the MD5, CRC-32 and text-encoding helpers of CryptUtils against known digests and a slow
 * bitwise CRC kept here. The same content is hashed by several routes, as text, as text with an
 * encoding, as bytes and from a file, and the routes must agree. The file tests write into a
 * temporary folder of their own and compare the digest of the file with that of the same bytes in
 * memory.
 */
#include "core/CryptUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/Files.h"

namespace fs = std::filesystem;
using TAMSEL::CryptUtils;
using TAMSEL::Encoding;

namespace {

// The folder name joins the running test's name and the process id, so tests run in parallel
// processes do not share files. It must be made inside a running test, because GoogleTest has no
// current test info outside one.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("crypt-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps remove_all from throwing, since an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Lower-case hex digits fail too, so this pins the form of a digest and not just its length.
bool IsUpperHex32(const std::string& digest) {
  if (digest.size() != 32) return false;
  for (char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The bit-at-a-time CRC-32 the tables are derived from.
std::uint32_t ReferenceCrc32(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    // The low bit leaves first, so the polynomial appears in its bit-reversed form. Empty input
    // skips the loops and gives ~0xFFFFFFFF = 0, the value expected for "" below.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

std::vector<std::uint8_t> Pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  std::uint32_t state = 12345;
  for (auto& b : bytes) {
    // Unsigned arithmetic wraps by definition, so the same length gives the same bytes on every
    // run and platform.
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of a generator of this kind repeat after very
    // few steps.
    b = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

struct Md5Case {
  const char* text;
  const char* digest;
};

// RFC 1321's test suite plus the common pangram.
constexpr Md5Case kMd5Cases[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
    {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
};

TEST(CryptUtilsMd5, PublishedVectorsInEveryForm) {
  for (const auto& c : kMd5Cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CryptUtils::Md5(c.text), c.digest);
    EXPECT_EQ(CryptUtils::Md5(c.text, Encoding::UTF8), c.digest);
    EXPECT_EQ(CryptUtils::Md5(Bytes(c.text)), c.digest);
    EXPECT_TRUE(IsUpperHex32(CryptUtils::Md5(c.text)));
  }
}

TEST(CryptUtilsMd5, TextAndUtf8AgreeOnNonAsciiText) {
  // The last text is not valid UTF-8, and it must still be hashed, with the same digest from both
  // forms.
  for (std::string_view text : {"h\xC3\xA9llo", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80", "\xFF broken"}) {
    EXPECT_EQ(CryptUtils::Md5(text), CryptUtils::Md5(text, Encoding::UTF8));
    EXPECT_TRUE(IsUpperHex32(CryptUtils::Md5(text)));
  }
}

TEST(CryptUtilsMd5, EncodingsChangeTheBytesHashed) {
  struct Case {
    const char* name;
    std::string_view text;
    Encoding encoding;
    std::vector<std::uint8_t> bytes;
  };
  // U+20AC is stored low byte first as AC 20. U+1F600 lies above 0xFFFF: less 0x10000 it is
  // 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00, stored as 3D
  // D8 00 DE. A lone C3 becomes the replacement character U+FFFD.
  const Case cases[] = {
      {"ascii keeps ascii", "abc", Encoding::ASCII, Bytes("abc")},
      {"one ? per character", "h\xC3\xA9llo \xF0\x9F\x98\x80", Encoding::ASCII, Bytes("h?llo ?")},
      {"a stray byte is one ?", "a\xFF" "b", Encoding::ASCII, Bytes("a?b")},
      {"utf16 ascii", "ab", Encoding::UTF16LE, {'a', 0, 'b', 0}},
      {"utf16 euro", "\xE2\x82\xAC", Encoding::UTF16LE, {0xAC, 0x20}},
      {"utf16 surrogate pair", "\xF0\x9F\x98\x80", Encoding::UTF16LE, {0x3D, 0xD8, 0x00, 0xDE}},
      {"utf16 replaces bad bytes", "\xC3", Encoding::UTF16LE, {0xFD, 0xFF}},
      {"utf16 of nothing", "", Encoding::UTF16LE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The encoded bytes are compared before the digests, so a failure tells a wrong encoding from
    // a wrong hash.
    EXPECT_EQ(CryptUtils::Encode(c.text, c.encoding), c.bytes);
    EXPECT_EQ(CryptUtils::Md5(c.text, c.encoding), CryptUtils::Md5(c.bytes));
  }
}

TEST(CryptUtilsCrc32, CheckValues) {
  struct Case {
    const char* text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CryptUtils::CRC32(Bytes(c.text)), c.crc);
    EXPECT_EQ(ReferenceCrc32(Bytes(c.text)), c.crc);  // the reference itself is right
  }
}

TEST(CryptUtilsFile, LargeFileMatchesInMemoryDigests) {
  TempFolder folder;
  const auto bytes = Pattern(5 * 1024 * 1024 + 123);  // not a multiple of any read size
  const fs::path file = folder.path() / "big.bin";
  ASSERT_TRUE(engine::WriteFileAtomic(file, std::span<const std::uint8_t>(bytes)));

  const std::string digest = CryptUtils::Md5FromFile(file);
  EXPECT_TRUE(IsUpperHex32(digest));
  EXPECT_EQ(digest, CryptUtils::Md5(bytes));
  EXPECT_EQ(CryptUtils::CRC32(bytes), ReferenceCrc32(bytes));
}

TEST(CryptUtilsFile, EmptyFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "empty.bin";
  ASSERT_TRUE(engine::WriteFileAtomic(file, std::string_view()));
  EXPECT_EQ(CryptUtils::Md5FromFile(file), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(CryptUtilsFile, UnreadablePathsThrowTheSystemError) {
  TempFolder folder;
  try {
    CryptUtils::Md5FromFile(folder.path() / "missing.bin");
    // Reached only when the call returns normally. An exception of another type passes the catch
    // below and fails the test as well.
    FAIL() << "a missing file must throw";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(e.path1(), folder.path() / "missing.bin");
  }
  // On Linux a folder can be opened for reading and only the read fails, so checking the open
  // alone does not cover this case.
  EXPECT_THROW(CryptUtils::Md5FromFile(folder.path()), fs::filesystem_error);  // a folder
}

}  // namespace
