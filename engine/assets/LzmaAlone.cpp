/*
 * Converts between plain bytes and a 13-byte header followed by a raw LZMA stream, in memory or
 * from file to file. Encoding builds the whole result in a string. Both decoding paths drive one
 * StreamDecoder: Start must accept the header first, then Feed takes the input in order, with its
 * last flag set on the final piece, and pushes output to a sink. Results reach the caller's string
 * or the target path only after the whole stream has passed, and failures travel back as a text
 * reason.
 */
#include "engine/assets/LzmaAlone.h"

#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

#include "engine/core/Files.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr int kPreset = 6;  // the LZMA encoder's default
// Size of the output buffers and of each file read; DecodeFile takes a read shorter than this as
// the end of the file.
constexpr std::size_t kChunk = 64 * 1024;

void SetError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

std::string Reason(int err) { return std::error_code(err, std::generic_category()).message(); }

// liblzma's own wording for its results.
std::string LzmaMessage(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return "cannot allocate memory";
    case LZMA_MEMLIMIT_ERROR: return "memory usage limit reached";
    case LZMA_FORMAT_ERROR: return "file format not recognized";
    case LZMA_OPTIONS_ERROR: return "unsupported options";
    case LZMA_DATA_ERROR: return "compressed data is corrupt";
    // Each lzma_code call here gets an empty output buffer, so a lack of progress means that input
    // is missing.
    case LZMA_BUF_ERROR: return "unexpected end of input";
    case LZMA_PROG_ERROR: return "programming error";
    default: return "LZMA error " + std::to_string(static_cast<int>(ret));
  }
}

// Takes eight little-endian bytes, highest first: 2C 01 followed by six zeros gives 300. A set top
// bit comes out as a negative number, which Start refuses.
std::int64_t ReadLength(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<std::int64_t>(v);
}

// One stream: the header, then input in pieces, output through a sink.
class StreamDecoder {
 public:
  using Sink = std::function<bool(const std::uint8_t*, std::size_t, std::string&)>;

  // Also correct when Start failed early or never ran: lzma_end accepts a stream in its
  // LZMA_STREAM_INIT state, and free accepts null.
  ~StreamDecoder() {
    lzma_end(&strm_);
    std::free(options_);  // allocated by lzma_properties_decode
  }

  // Expects all 13 header bytes at header and must succeed before Feed is called. The length is
  // checked before liblzma allocates anything; a length equal to maxLength is still accepted. A
  // dictionary size above the stated length is lowered, but not below liblzma's minimum: a length
  // of 100 gives 4096 bytes.
  bool Start(const std::uint8_t* header, std::int64_t maxLength, std::string& why) {
    length_ = ReadLength(header + LzmaAlone::kPropertiesSize);
    if (length_ < 0) {
      why = "stated length " + std::to_string(length_) + " is not a length";
      return false;
    }
    if (length_ > maxLength) {
      why = "stated length " + std::to_string(length_) + " is above the limit of " + std::to_string(maxLength);
      return false;
    }
    lzma_filter filter{LZMA_FILTER_LZMA1, nullptr};
    lzma_ret ret = lzma_properties_decode(&filter, nullptr, header, LzmaAlone::kPropertiesSize);
    if (ret != LZMA_OK) {
      why = "bad LZMA properties: " + LzmaMessage(ret);
      return false;
    }
    // Kept in the member at once, so the destructor frees the options even if a later step fails.
    options_ = static_cast<lzma_options_lzma*>(filter.options);
    // No back-reference reaches further than the output so far, so a dictionary
    // larger than the stated length only costs memory a hostile header chose.
    if (static_cast<std::uint64_t>(options_->dict_size) > static_cast<std::uint64_t>(length_))
      options_->dict_size = std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, static_cast<std::uint32_t>(length_));
    // The length is known; an end marker right after it is accepted too.
    options_->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*options_, static_cast<std::uint64_t>(length_));
    // The LZMA1EXT variant is the one that reads ext_flags and the size set above; plain LZMA1
    // ignores both. The LZMA_VLI_UNKNOWN entry ends the filter list.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    ret = lzma_raw_decoder(&strm_, filters);
    if (ret != LZMA_OK) {
      why = "cannot start the LZMA decoder: " + LzmaMessage(ret);
      return false;
    }
    return true;
  }

  // last: no input follows. Fails on a damaged stream, on bytes after its end
  // and, once the input is over, on a stream that stopped short.
  bool Feed(const std::uint8_t* in, std::size_t size, bool last, const Sink& sink, std::string& why) {
    // An empty piece after the end is fine. It occurs when the stream fills the last 64 KiB read
    // exactly, so that the file's end shows only in a further read of 0 bytes.
    if (done_) {
      if (size > 0) {
        why = "unexpected data after the end of the LZMA stream";
        return false;
      }
      return true;
    }
    strm_.next_in = in;
    strm_.avail_in = size;
    std::uint8_t out[kChunk];
    for (;;) {
      strm_.next_out = out;
      strm_.avail_out = sizeof out;
      // LZMA_FINISH tells liblzma that nothing follows. On a cut-off stream it then reports
      // LZMA_BUF_ERROR once calls stop making progress, which ends this loop.
      lzma_ret ret = lzma_code(&strm_, last ? LZMA_FINISH : LZMA_RUN);
      std::size_t produced = sizeof out - strm_.avail_out;
      // Output is handed on before the result is examined, so a sink may already hold bytes of a
      // stream that fails later. Callers must treat them as provisional until the last Feed
      // succeeds.
      if (produced > 0 && !sink(out, produced, why)) return false;
      if (ret == LZMA_STREAM_END) {
        done_ = true;
        // total_out counts across all Feed calls, so this compares the whole stream with the
        // header.
        if (strm_.total_out != static_cast<std::uint64_t>(length_)) {
          why = "stream ended after " + std::to_string(strm_.total_out) + " of " + std::to_string(length_) + " bytes";
          return false;
        }
        if (strm_.avail_in > 0) {
          why = "unexpected data after the end of the LZMA stream";
          return false;
        }
        return true;
      }
      if (ret != LZMA_OK) {
        why = LzmaMessage(ret) + " after " + std::to_string(strm_.total_out) + " of " + std::to_string(length_) +
              " bytes";
        return false;
      }
      // A full output buffer may mean that more output is waiting, so only spare room shows this
      // piece is used up. With last set the loop goes on until the stream ends or fails.
      if (strm_.avail_in == 0 && strm_.avail_out > 0 && !last) return true;
    }
  }

  bool done() const { return done_; }

 private:
  lzma_stream strm_ = LZMA_STREAM_INIT;
  lzma_options_lzma* options_ = nullptr;
  std::int64_t length_ = 0;
  bool done_ = false;
};

// Reads up to size bytes; fewer only at the end of the file. -1 on error.
ssize_t ReadSome(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t got = 0;
  // A single read may return less than asked before the end of the file; looping makes a short
  // count a reliable end mark.
  while (got < size) {
    ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0) {
      // A signal interrupted the call before any data arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Owns a descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice; a negative value from a failed open is held but not closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// Works on a local result and moves it to out at the end, so a failure leaves out unchanged.
bool LzmaAlone::Encode(std::string_view data, std::string& out, std::string* error) {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, kPreset)) {
    SetError(error, "LZMA preset 6 is not available");
    return false;
  }
  std::string result(kHeaderSize, '\0');
  // Shares options with the encoder's filter below, so the header describes the settings the
  // stream is really made with.
  lzma_filter propertyFilter{LZMA_FILTER_LZMA1, &options};
  if (lzma_properties_encode(&propertyFilter, reinterpret_cast<std::uint8_t*>(result.data())) != LZMA_OK) {
    SetError(error, "cannot write the LZMA properties");
    return false;
  }
  std::uint64_t length = data.size();
  // Lowest byte first, after the five property bytes: a length of 300 (0x12C) is stored as 2C 01
  // and six zeros.
  for (int i = 0; i < 8; ++i) result[kPropertiesSize + i] = static_cast<char>((length >> (8 * i)) & 0xFF);

  // The length is in the header, so the stream needs no end marker.
  options.ext_flags = 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_raw_encoder(&strm, filters);
  if (ret != LZMA_OK) {
    SetError(error, "cannot start the LZMA encoder: " + LzmaMessage(ret));
    return false;
  }
  strm.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  strm.avail_in = data.size();
  std::uint8_t buffer[kChunk];
  for (;;) {
    strm.next_out = buffer;
    strm.avail_out = sizeof buffer;
    ret = lzma_code(&strm, LZMA_FINISH);
    // Appended before the result is tested, since the call that returns LZMA_STREAM_END can also
    // deliver the final bytes.
    result.append(reinterpret_cast<const char*>(buffer), sizeof buffer - strm.avail_out);
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) {
      lzma_end(&strm);
      SetError(error, "LZMA encoder failed: " + LzmaMessage(ret));
      return false;
    }
  }
  lzma_end(&strm);
  out = std::move(result);
  return true;
}

bool LzmaAlone::Decode(std::string_view encoded, std::string& out, std::string* error, std::int64_t maxLength) {
  if (encoded.size() < kHeaderSize) {
    SetError(error, "truncated header: " + std::to_string(encoded.size()) + " of " + std::to_string(kHeaderSize) +
                        " bytes");
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(encoded.data());
  StreamDecoder decoder;
  std::string why;
  if (!decoder.Start(bytes, maxLength, why)) {
    SetError(error, std::move(why));
    return false;
  }
  std::string result;
  // The stated length is only a claim, so the reservation is capped at 16 times the input: 113
  // bytes claiming 1 GiB reserve 1808. A longer result still grows by appending.
  result.reserve(static_cast<std::size_t>(
      std::min<std::int64_t>(ReadLength(bytes + kPropertiesSize), static_cast<std::int64_t>(encoded.size()) * 16)));
  auto sink = [&](const std::uint8_t* p, std::size_t n, std::string&) {
    result.append(reinterpret_cast<const char*>(p), n);
    return true;
  };
  // The entire input goes in as one last piece, so success means that the stream reached its end.
  if (!decoder.Feed(bytes + kHeaderSize, encoded.size() - kHeaderSize, true, sink, why)) {
    SetError(error, std::move(why));
    return false;
  }
  out = std::move(result);
  return true;
}

// Holds both the source and its encoding in memory, unlike DecodeFile, which works in 64 KiB
// pieces.
bool LzmaAlone::EncodeFile(const fs::path& src, const fs::path& dst, std::string* error) {
  auto data = ReadFileText(src);
  if (!data) {
    SetError(error, "cannot read '" + src.string() + "'");
    return false;
  }
  std::string encoded;
  if (!Encode(*data, encoded, error)) return false;
  return WriteFileAtomic(dst, encoded, error);
}

bool LzmaAlone::DecodeFile(const fs::path& src, const fs::path& dst, std::string* error, std::int64_t maxLength) {
  auto fail = [&](std::string why) {
    SetError(error, "cannot decode '" + src.string() + "': " + why);
    return false;
  };
  // Turns away a path such as "out/", which names no file, before the source is opened.
  if (dst.empty() || !dst.has_filename()) return fail("'" + dst.string() + "' is not a file path");
  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(Reason(errno));

  std::uint8_t header[kHeaderSize];
  ssize_t got = ReadSome(in.get(), header, sizeof header);
  if (got < 0) return fail(Reason(errno));
  if (static_cast<std::size_t>(got) < kHeaderSize)
    return fail("truncated header: " + std::to_string(got) + " of " + std::to_string(kHeaderSize) + " bytes");
  StreamDecoder decoder;
  std::string why;
  if (!decoder.Start(header, maxLength, why)) return fail(why);

  // Opened only once Start has accepted the header, so a refused header never gets as far as the
  // writer.
  AtomicFileWriter out;
  if (!out.Open(dst, &why)) return fail(why);

  // A write failure puts its reason into Feed's why, which ends the loop and reaches the caller
  // through fail.
  auto sink = [&](const std::uint8_t* p, std::size_t n, std::string& reason) { return out.Write(p, n, &reason); };
  bool ok = true;
  std::uint8_t chunk[kChunk];
  for (;;) {
    ssize_t n = ReadSome(in.get(), chunk, sizeof chunk);
    if (n < 0) {
      why = "cannot read: " + Reason(errno);
      ok = false;
      break;
    }
    // ReadSome fills the chunk unless the file ends: 65536 bytes mean another round, 100 bytes or
    // 0 mean this is the final piece.
    bool last = static_cast<std::size_t>(n) < sizeof chunk;
    if (!decoder.Feed(chunk, static_cast<std::size_t>(n), last, sink, why)) {
      ok = false;
      break;
    }
    if (last) break;
  }
  // A writer left uncommitted removes its temporary.
  if (!ok || !out.Commit(&why)) return fail(why);
  return true;
}

}  // namespace engine
