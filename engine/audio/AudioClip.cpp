/*
 * Builds sound clips from a length, from WAVE bytes or from samples handed in by code. FromWav
 * first walks all chunks, noting only the format fields and where the data lies, so the two may
 * come in either order; it then checks them together and decodes. Samples end up as floats in [-1,
 * 1], interleaved by channel, in a buffer that is replaced rather than edited. A clip whose sample
 * size cannot be decoded still gets its length and format.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace engine {
namespace {

// Assembles the little-endian value byte by byte, so neither alignment nor the host's byte order
// matters. The caller must have checked that four bytes are there.
std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

// One sample of the data chunk as a value in [-1, 1].
float DecodeSample(const unsigned char* p, int bytes, bool isFloat) {
  switch (bytes) {
    // Byte 0 gives -1, 128 gives 0 and 255 gives about 0.992.
    case 1: return (static_cast<float>(p[0]) - 128.f) / 128.f;  // 8-bit PCM is unsigned
    case 2: return static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8)) / 32768.f;
    case 3: {
      // The three bytes go into the upper 24 bits so that the sample's sign bit becomes the sign
      // bit of v. Bytes FF FF FF give v = -256, and the division by 256 below brings that back to
      // -1.
      std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                 static_cast<std::uint32_t>(p[1]) << 16 |
                                                 static_cast<std::uint32_t>(p[2]) << 24);
      return static_cast<float>(v / 256) / 8388608.f;
    }
    case 4: {
      std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
      if (isFloat) {
        float f;
        std::memcpy(&f, &u, sizeof f);
        // Float files may hold values outside the range, infinities or NaN; the first are clamped
        // and the others become silence.
        return std::isfinite(f) ? std::clamp(f, -1.f, 1.f) : 0.f;
      }
      return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u)) / 2147483648.0);
    }
  }
  return 0.f;
}

}  // namespace

AudioClip::AudioClip(std::string name, int samples, int channels, int frequency)
    : samples_(samples < 0 ? 0 : samples), channels_(channels), frequency_(frequency) {
  set_name(std::move(name));
  // Divided as double, since a float cannot hold every large sample count exactly.
  length_ = frequency > 0 ? static_cast<float>(static_cast<double>(samples_) / frequency) : 0.f;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, float lengthSeconds, int channels, int frequency) {
  // Written as a negated comparison so that NaN also ends up as an empty clip.
  if (!(lengthSeconds > 0.f) || frequency <= 0) return std::make_shared<AudioClip>(std::move(name), 0, channels, frequency);
  double samples = std::round(static_cast<double>(lengthSeconds) * frequency);
  // Casting a double beyond the int range is undefined, so a huge or infinite length is capped
  // first.
  if (samples > std::numeric_limits<int>::max()) samples = std::numeric_limits<int>::max();
  return std::make_shared<AudioClip>(std::move(name), static_cast<int>(samples), channels, frequency);
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::string_view bytes, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::shared_ptr<AudioClip>();
  };
  if (bytes.size() < 12) return fail("shorter than a RIFF header");
  if (bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return fail("not a RIFF/WAVE file");

  bool haveFormat = false, haveData = false;
  std::uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0, subFormat = 0;
  std::uint32_t rate = 0, dataSize = 0;
  std::size_t dataAt = 0;
  std::size_t at = 12;
  while (at < bytes.size()) {
    // At least eight bytes must remain, which also keeps the subtraction bytes.size() - body below
    // from wrapping.
    if (bytes.size() - at < 8) return fail("truncated chunk header at byte " + std::to_string(at));
    std::string_view id = bytes.substr(at, 4);
    std::uint32_t size = U32(bytes, at + 4);
    std::size_t body = at + 8;
    // Compared with what remains rather than by adding size to body, so a huge claimed size cannot
    // overflow. Past this check the whole chunk is readable.
    if (size > bytes.size() - body)
      return fail("chunk \"" + std::string(id) + "\" claims " + std::to_string(size) + " bytes but only " +
                  std::to_string(bytes.size() - body) + " remain");
    if (id == "fmt ") {
      // The fields read below end at byte 16 of the chunk; the sub-format ends at byte 26 and has
      // its own check.
      if (size < 16) return fail("format chunk too short (" + std::to_string(size) + " bytes)");
      format = U16(bytes, body);
      channels = U16(bytes, body + 2);
      rate = U32(bytes, body + 4);
      blockAlign = U16(bytes, body + 12);
      bits = U16(bytes, body + 14);
      // The extensible header names the real encoding in its sub-format's first two bytes.
      if (format == kExtensible && size >= 26) subFormat = U16(bytes, body + 24);
      haveFormat = true;
    } else if (id == "data") {
      // With several data chunks the last one counts.
      dataSize = size;
      dataAt = body;
      haveData = true;
    }
    // Chunks are padded to an even size; the pad byte may be missing at the very end.
    std::size_t next = body + size + (size & 1u);
    // A five-byte chunk moves on by six. If the file ends without the pad byte, the position is
    // held at the end and the loop stops.
    at = next > bytes.size() ? bytes.size() : next;
  }
  if (!haveFormat) return fail("no format chunk");
  if (!haveData) return fail("no data chunk");
  if (format != kPcm && format != kFloat && format != kExtensible)
    return fail("unsupported encoding " + std::to_string(format) + " (only PCM and float are read)");
  if (channels == 0) return fail("zero channels");
  if (rate == 0 || rate > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
    return fail("bad sample rate " + std::to_string(rate));
  // Bits are rounded up to whole bytes: 16-bit stereo needs 2 * 2 = 4 bytes a frame, and 12-bit
  // mono needs 2. The check also rules out a division by zero below.
  if (bits == 0 || blockAlign == 0 || blockAlign != channels * ((bits + 7u) / 8u))
    return fail("inconsistent block size " + std::to_string(blockAlign) + " for " + std::to_string(channels) +
                " channel(s) of " + std::to_string(bits) + " bits");
  // A partial last frame is not counted.
  std::uint32_t frames = dataSize / blockAlign;
  if (frames > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return fail("too many sample frames");
  auto clip = std::make_shared<AudioClip>(std::string(), static_cast<int>(frames), channels, static_cast<int>(rate));
  int sampleBytes = (bits + 7) / 8;
  bool isFloat = format == kFloat || (format == kExtensible && subFormat == kFloat);
  // Samples are decoded only in the sizes they come in; another size keeps the clip silent.
  if (sampleBytes >= 1 && sampleBytes <= 4 && (!isFloat || sampleBytes == 4)) {
    auto data = std::make_shared<std::vector<float>>(static_cast<std::size_t>(frames) * channels);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + dataAt);
    // The reads stay inside the data chunk, because frames * channels * sampleBytes equals frames
    // * blockAlign, which is at most dataSize.
    for (std::size_t i = 0; i < data->size(); ++i) (*data)[i] = DecodeSample(p + i * sampleBytes, sampleBytes, isFloat);
    clip->data_ = std::move(data);
  }
  return clip;
}

bool AudioClip::SetData(std::span<const float> samples, int offsetSamples) {
  // An offset equal to samples_ is accepted: nothing is copied, yet the call succeeds.
  if (channels_ <= 0 || offsetSamples < 0 || offsetSamples > samples_) return false;
  std::size_t total = static_cast<std::size_t>(samples_) * static_cast<std::size_t>(channels_);
  // Works on a copy, so whoever holds the old buffer keeps it unchanged. A clip without samples
  // starts from silence at its full size.
  auto data = data_ ? std::make_shared<std::vector<float>>(*data_) : std::make_shared<std::vector<float>>(total, 0.f);
  std::size_t at = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
  // The offset check keeps at within total, so this cannot wrap. For 10 stereo frames and offset
  // 8, at is 16 and at most 4 values are taken.
  std::size_t n = std::min(samples.size(), total - at);
  for (std::size_t i = 0; i < n; ++i) {
    float v = samples[i];
    (*data)[at + i] = std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f;
  }
  data_ = std::move(data);
  return true;
}

}  // namespace engine
