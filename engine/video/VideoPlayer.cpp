/*
 * Simulates playback by counting time against a length read from the file. Play resolves the path,
 * has ReadMp4DurationMs walk the file's nested boxes, and raises either one error or Prepared
 * followed by Started. Update then advances the clock and raises LoopPointReached at the end. The
 * playing_ flag gates both Play and Update, and it is changed before the events go out, so
 * listeners see the new state.
 */
#include "engine/video/VideoPlayer.h"

#include <fstream>
#include <vector>

#include "engine/core/Paths.h"
#include "engine/core/Time.h"

namespace engine {

namespace fs = std::filesystem;

const char* VideoErrorName(VideoError error) {
  switch (error) {
    case VideoError::None: return "None";
    case VideoError::FileNotFound: return "FileNotFound";
    case VideoError::UnsupportedFormat: return "UnsupportedFormat";
  }
  return "None";
}

namespace {

// Shifts bytes in, most significant first: 00 00 03 E8 gives 1000. Callers check beforehand that
// the bytes lie inside the buffer.
std::uint64_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Looks for the box `type` among the boxes of [from, to); sets its body range.
bool FindBox(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to, const char* type,
             std::size_t& bodyFrom, std::size_t& bodyTo) {
  std::size_t at = from;
  while (at + 8 <= to) {
    std::uint64_t size = BigEndian(b, at, 4);
    std::size_t header = 8;
    // A size of 1 means the real size follows the type as 64 bits, which makes the header 16 bytes
    // long.
    if (size == 1) {
      if (at + 16 > to) return false;
      size = BigEndian(b, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = to - at;  // to the end
    }
    // A size smaller than its header could keep the walk from advancing, and one past the range
    // would read outside it. Comparing with to - at avoids the overflow that at + size could hit.
    if (size < header || size > to - at) return false;
    if (std::equal(type, type + 4, b.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
      bodyFrom = at + header;
      bodyTo = at + static_cast<std::size_t>(size);
      return true;
    }
    at += static_cast<std::size_t>(size);
  }
  return false;
}

}  // namespace

std::optional<double> VideoPlayer::ReadMp4DurationMs(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The movie header sits near the start or the end; small promotion videos are read whole.
  constexpr std::uintmax_t kMaxBytes = 256u << 20;
  std::error_code ec;
  const std::uintmax_t length = fs::file_size(file, ec);
  // A file over 256 MiB yields no duration, which Play reports as UnsupportedFormat.
  if (ec || length > kMaxBytes) return std::nullopt;
  std::vector<std::uint8_t> b(static_cast<std::size_t>(length));
  if (!in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()))) return std::nullopt;
  std::size_t moovFrom = 0, moovTo = 0, from = 0, to = 0;
  if (!FindBox(b, 0, b.size(), "moov", moovFrom, moovTo)) return std::nullopt;
  if (!FindBox(b, moovFrom, moovTo, "mvhd", from, to) || to - from < 4) return std::nullopt;
  const int version = b[from];
  // Version 1 has 8-byte times, so the timescale is at 4 + 8 + 8 = 20, the duration at 24, and 32
  // bytes are needed. Otherwise times take 4 bytes, giving offsets 12 and 16 and 20 bytes in all.
  const std::size_t need = version == 1 ? 4 + 8 + 8 + 4 + 8 : 4 + 4 + 4 + 4 + 4;
  if (to - from < need) return std::nullopt;
  std::uint64_t timescale = 0, duration = 0;
  if (version == 1) {
    timescale = BigEndian(b, from + 20, 4);
    duration = BigEndian(b, from + 24, 8);
  } else {
    timescale = BigEndian(b, from + 12, 4);
    duration = BigEndian(b, from + 16, 4);
  }
  if (timescale == 0) return std::nullopt;
  // The timescale is units per second: a duration of 90000 at 600 gives 150000 ms.
  return static_cast<double>(duration) * 1000.0 / static_cast<double>(timescale);
}

void VideoPlayer::Raise(VideoEventType type, VideoError error) { onEvent.Raise(EventInfo{type, error}); }

void VideoPlayer::Play() {
  if (playing_) return;
  fs::path file = fs::path(url);
  if (file.is_relative()) file = fs::path(Paths::persistentDataPath()) / file;
  std::error_code ec;
  if (url.empty() || !fs::is_regular_file(file, ec)) {
    Raise(VideoEventType::ErrorReceived, VideoError::FileNotFound);
    return;
  }
  std::optional<double> duration = ReadMp4DurationMs(file);
  if (!duration) {
    Raise(VideoEventType::ErrorReceived, VideoError::UnsupportedFormat);
    return;
  }
  durationMs_ = *duration;
  time_ = 0;
  playing_ = true;
  Raise(VideoEventType::Prepared);
  Raise(VideoEventType::Started);
}

void VideoPlayer::Stop() {
  playing_ = false;
  time_ = 0;
}

void VideoPlayer::Start() {
  if (playOnAwake) Play();
}

void VideoPlayer::Update() {
  if (!playing_) return;
  time_ += static_cast<double>(Time::unscaledDeltaTime());
  if (time_ * 1000.0 >= durationMs_) {
    // Cleared before the event, so a listener can call Play() from it to loop; otherwise Play
    // would return early.
    playing_ = false;
    Raise(VideoEventType::LoopPointReached);
  }
}

}  // namespace engine

#include "engine/assets/ComponentFactory.h"

namespace engine {

void RegisterVideoTypes() {
  // The static's initialiser runs the registration on the first call only.
  static const bool done = [] {
    ComponentFactory::Register<VideoPlayer>("VideoPlayer");
    return true;
  }();
  (void)done;
}

}  // namespace engine
