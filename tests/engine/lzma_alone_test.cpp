// The ".7z" single-stream LZMA layout: encoding, decoding in memory and into
// files, and every way a stream can be damaged.
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/assets/LzmaAlone.h"
#include "engine/core/Files.h"
#include "engine/testing/WorldTest.h"

namespace fs = std::filesystem;
using engine::LzmaAlone;

namespace {

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Text-like content: compresses well but is not one repeated byte.
std::string Texty(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the page\n";
  s.resize(n);
  return s;
}

std::string Encode(std::string_view data) {
  std::string out, error;
  EXPECT_TRUE(LzmaAlone::Encode(data, out, &error)) << error;
  return out;
}

std::int64_t StatedLength(const std::string& encoded) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(encoded[5 + i]);
  return static_cast<std::int64_t>(v);
}

void SetStatedLength(std::string& encoded, std::int64_t length) {
  auto v = static_cast<std::uint64_t>(length);
  for (int i = 0; i < 8; ++i) encoded[5 + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

class LzmaAloneTest : public engine::testing::WorldTest {
 protected:
  std::string Read(const fs::path& p) { return engine::ReadFileText(p).value_or("<missing>"); }
  void Write(const fs::path& p, std::string_view bytes) { ASSERT_TRUE(engine::WriteFileAtomic(p, bytes)); }
  // Every file name in the folder, so a left-over temporary shows.
  std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(LzmaAloneTest, RoundTripsInMemoryAndThroughFiles) {
  struct Case {
    const char* what;
    std::string data;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"text", Texty(200 * 1024)},
      {"random (does not compress)", RandomBytes(300 * 1024, 7)},
      {"one byte repeated", std::string(3 << 20, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string encoded = Encode(c.data);
    ASSERT_GE(encoded.size(), LzmaAlone::kHeaderSize);
    // Properties of preset 6: lc=3 lp=0 pb=2, 8 MiB dictionary; then the length.
    EXPECT_EQ(static_cast<std::uint8_t>(encoded[0]), 0x5D);
    EXPECT_EQ(encoded.substr(1, 4), std::string("\x00\x00\x80\x00", 4));
    EXPECT_EQ(StatedLength(encoded), static_cast<std::int64_t>(c.data.size()));
    EXPECT_EQ(Encode(c.data), encoded) << "the same input gives the same bytes";

    std::string decoded, error;
    ASSERT_TRUE(LzmaAlone::Decode(encoded, decoded, &error)) << error;
    EXPECT_TRUE(decoded == c.data);

    fs::path plain = temp / "plain.bin", packed = temp / "out/plain.bin.7z", back = temp / "back/plain.bin";
    Write(plain, c.data);
    ASSERT_TRUE(LzmaAlone::EncodeFile(plain, packed, &error)) << error;
    EXPECT_TRUE(Read(packed) == encoded);
    ASSERT_TRUE(LzmaAlone::DecodeFile(packed, back, &error)) << error;
    EXPECT_TRUE(Read(back) == c.data);
    EXPECT_EQ(Names(temp / "back"), std::vector<std::string>{"plain.bin"});
  }
  // Text shrinks; the stream itself is a raw LZMA stream without an end marker,
  // so a stream from another encoder that adds one (below) must also decode.
  EXPECT_LT(Encode(Texty(200 * 1024)).size(), 20u * 1024);
}

TEST_F(LzmaAloneTest, AcceptsAStreamWithAnEndMarker) {
  // liblzma's ".lzma" writer puts "unknown length" in the header and ends the
  // stream with a marker; with the real length written in, it is this layout.
  std::string data = Texty(50 * 1024);
  lzma_options_lzma options{};
  ASSERT_FALSE(lzma_lzma_preset(&options, 6));
  lzma_stream strm = LZMA_STREAM_INIT;
  ASSERT_EQ(lzma_alone_encoder(&strm, &options), LZMA_OK);
  std::string encoded(data.size() + 1024, '\0');
  strm.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  strm.avail_in = data.size();
  strm.next_out = reinterpret_cast<std::uint8_t*>(encoded.data());
  strm.avail_out = encoded.size();
  ASSERT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
  encoded.resize(strm.total_out);
  lzma_end(&strm);
  EXPECT_EQ(StatedLength(encoded), -1);
  SetStatedLength(encoded, static_cast<std::int64_t>(data.size()));

  std::string decoded, error;
  ASSERT_TRUE(LzmaAlone::Decode(encoded, decoded, &error)) << error;
  EXPECT_TRUE(decoded == data);
  // With the marker, a stated length short of the real one is still refused.
  SetStatedLength(encoded, static_cast<std::int64_t>(data.size()) - 1);
  EXPECT_FALSE(LzmaAlone::Decode(encoded, decoded, &error));
}

TEST_F(LzmaAloneTest, DamagedStreamsFailCleanlyAndLeaveTheTargetAlone) {
  const std::string data = Texty(100 * 1024) + RandomBytes(20 * 1024, 3);
  const std::string good = Encode(data);
  const auto n = static_cast<std::int64_t>(data.size());
  auto truncated = [&](std::size_t size) { return good.substr(0, size); };
  auto withLength = [&](std::int64_t length) {
    std::string s = good;
    SetStatedLength(s, length);
    return s;
  };
  auto withByte = [&](std::size_t at, char value) {
    std::string s = good;
    s[at] = value;
    return s;
  };
  struct Case {
    const char* what;
    std::string encoded;
    std::string error;  // part of the message
  };
  std::vector<Case> cases = {
      {"empty file", "", "truncated header: 0 of 13 bytes"},
      {"properties only", truncated(5), "truncated header: 5 of 13 bytes"},
      {"header less a byte", truncated(12), "truncated header: 12 of 13 bytes"},
      {"header only", truncated(13), "unexpected end of input"},
      {"a byte of stream", truncated(14), "unexpected end of input"},
      {"half the stream", truncated(good.size() / 2), "unexpected end of input"},
      {"last byte missing", truncated(good.size() - 1), ""},
      {"bad properties byte", withByte(0, static_cast<char>(0xE1)), "bad LZMA properties"},
      {"length one short", withLength(n - 1), ""},
      {"length one long", withLength(n + 1), ""},
      {"length doubled", withLength(2 * n), ""},
      {"length zero", withLength(0), ""},
      {"negative length", withLength(-5), "stated length -5 is not a length"},
      {"unknown length marker", withLength(-1), "stated length -1 is not a length"},
      {"length above the limit", withLength(LzmaAlone::kDefaultMaxLength + 1),
       "stated length 1073741825 is above the limit of 1073741824"},
      {"trailing bytes", good + "junk", "unexpected data after the end of the LZMA stream"},
      {"first stream byte not zero", withByte(13, 1), "compressed data is corrupt"},
  };
  fs::path target = temp / "dst/bundle";
  const std::string old = "the old bundle, which must survive";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string decoded = "untouched", error;
    EXPECT_FALSE(LzmaAlone::Decode(c.encoded, decoded, &error));
    EXPECT_EQ(decoded, "untouched");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(error.empty());

    Write(temp / "src.7z", c.encoded);
    Write(target, old);
    error.clear();
    EXPECT_FALSE(LzmaAlone::DecodeFile(temp / "src.7z", target, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find("cannot decode '" + (temp / "src.7z").string() + "': "), std::string::npos) << error;
    EXPECT_EQ(Read(target), old);
    EXPECT_EQ(Names(temp / "dst"), std::vector<std::string>{"bundle"}) << "no temporary is left";
  }

  // A lower limit applies to what the caller expects.
  std::string decoded, error;
  EXPECT_FALSE(LzmaAlone::Decode(good, decoded, &error, n - 1));
  EXPECT_NE(error.find("above the limit"), std::string::npos);
  EXPECT_TRUE(LzmaAlone::Decode(good, decoded, &error, n));

  // A missing source.
  EXPECT_FALSE(LzmaAlone::DecodeFile(temp / "none.7z", target, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_EQ(Read(target), old);
}

TEST_F(LzmaAloneTest, FlippedStreamBytesNeverGiveAWrongLength) {
  // LZMA carries no checksum: a flipped byte either breaks the stream or
  // changes the content. Either way the result is all or nothing and never of
  // another length; the callers check content with the manifest's CRC.
  const std::string data = Texty(64 * 1024) + RandomBytes(16 * 1024, 11);
  const std::string good = Encode(data);
  fs::path target = temp / "dst/bundle";
  int refused = 0, positions = 0;
  for (std::size_t at = LzmaAlone::kHeaderSize + 1; at < good.size(); at += good.size() / 19 + 1) {
    for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " mask " + std::to_string(mask));
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ mask);
      Write(temp / "src.7z", bad);
      Write(target, "old");
      std::string error;
      ++positions;
      if (LzmaAlone::DecodeFile(temp / "src.7z", target, &error)) {
        EXPECT_EQ(Read(target).size(), data.size());
      } else {
        ++refused;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Read(target), "old");
      }
      EXPECT_EQ(Names(temp / "dst"), std::vector<std::string>{"bundle"});
    }
  }
  // Most damage is noticed (the end of a stream without a marker is checked).
  EXPECT_GT(refused, positions / 2) << refused << " of " << positions;
}

TEST_F(LzmaAloneTest, ALongerExistingTargetIsReplacedWhole) {
  fs::path target = temp / "bundle";
  Write(target, std::string(1 << 20, 'x'));
  Write(temp / "small.7z", Encode("ten bytes!"));
  std::string error;
  ASSERT_TRUE(LzmaAlone::DecodeFile(temp / "small.7z", target, &error)) << error;
  EXPECT_EQ(Read(target), "ten bytes!");
  // Decoding into the source's own name works too (read first, renamed last).
  ASSERT_TRUE(LzmaAlone::DecodeFile(temp / "small.7z", temp / "small.7z", &error)) << error;
  EXPECT_EQ(Read(temp / "small.7z"), "ten bytes!");
  // A folder in the target's place is not replaced.
  fs::create_directories(temp / "folder/inside");
  Write(temp / "small.7z", Encode("ten bytes!"));
  EXPECT_FALSE(LzmaAlone::DecodeFile(temp / "small.7z", temp / "folder", &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(temp / "folder/inside"));
}

}  // namespace
