/*
 * Stores a download's body in a partial file and decides at the next open how much of it can be
 * resumed. position_ is where the body ends: writes land there without moving it, so a trailer
 * written after the body is overwritten by the next piece. Complete and Keep both cut the file
 * back to position_ before closing it. Complete then renames it over the target, while Keep leaves
 * it with a trailer or deletes it.
 */
#include "content/WebRequestDownloadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/core/Log.h"

namespace fs = std::filesystem;
using engine::Log;
using engine::LogType;

namespace {

constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;  // 0001-01-01 to 1970-01-01
constexpr std::int64_t kTicksPerSecond = 10000000LL;

// pwrite may take fewer bytes than asked, so this loops: if 600 of 1000 bytes at offset 200 are
// taken, the next call writes 400 at 800.
bool WriteAll(int fd, const std::uint8_t* data, size_t n, off_t at, std::string* why, int* error) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, data, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      *why = std::strerror(errno);
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

}  // namespace

std::string PartialDownloadFile::TrailerText(std::int64_t ticks) {
  std::string digits = std::to_string(ticks);
  // A 64-bit number has at most 20 characters, so the padding length never goes below zero. A
  // negative value would leave a minus sign among the zeros, which ParseTrailer rejects.
  return std::string(kTrailerSize - digits.size(), '0') + digits;
}

std::optional<std::int64_t> PartialDownloadFile::ParseTrailer(const char* bytes, std::string* why) {
  std::int64_t value = 0;
  for (int i = 0; i < kTrailerSize; ++i) {
    char c = bytes[i];
    if (c < '0' || c > '9') {
      *why = "the last 32 bytes are not a decimal time";
      return std::nullopt;
    }
    // Tests before multiplying, so value cannot overflow. With a limit of 25 and value 2, digit 5
    // passes (20 / 10 = 2) and digit 6 fails (19 / 10 = 1).
    if (value > (kMaxTicks - (c - '0')) / 10) {
      *why = "the time in the last 32 bytes is out of range";
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

std::int64_t PartialDownloadFile::TicksOfUnix(std::int64_t seconds) { return kUnixEpochTicks + seconds * kTicksPerSecond; }
std::int64_t PartialDownloadFile::UnixOfTicks(std::int64_t ticks) { return (ticks - kUnixEpochTicks) / kTicksPerSecond; }

// Never returns null. If resuming fails, the partial file is deleted and a new one tried once; if
// that fails too, the object comes back not open and its writes report an error.
std::unique_ptr<PartialDownloadFile> PartialDownloadFile::Open(const std::string& target, bool fresh) {
  std::unique_ptr<PartialDownloadFile> file(new PartialDownloadFile(target));
  std::string why;
  if (file->OpenOnce(fresh, &why)) return file;
  Log::Write(LogType::Log, "WebRequestDownload - OpenFile:" + why + "\n" + file->path() + "\n",
             "WebRequestDownload::OpenFile");
  std::error_code ec;
  fs::remove(file->path(), ec);
  if (!fresh) {
    file.reset(new PartialDownloadFile(target));
    if (file->OpenOnce(true, &why)) return file;
    Log::Write(LogType::Log, "WebRequestDownload - OpenFile:" + why + "\n" + file->path() + "\n",
               "WebRequestDownload::OpenFile");
    fs::remove(file->path(), ec);
  }
  return file;  // not open
}

bool PartialDownloadFile::OpenOnce(bool fresh, std::string* why) {
  const std::string partial = path();
  try {
    std::error_code ec;
    fs::create_directories(fs::path(target_).parent_path(), ec);
    if (ec) throw std::runtime_error("cannot create the folder: " + ec.message());
    if (fresh || !fs::exists(partial)) {
      Log::Info("WebRequestDownload - OpenFile - create new file\n" + partial);
      fd_ = ::open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd_ < 0) throw std::runtime_error(std::strerror(errno));
      return true;
    }
    Log::Info("WebRequestDownload - OpenFile - read old file\n" + partial);
    fd_ = ::open(partial.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw std::runtime_error(std::strerror(errno));
    const std::int64_t size = st.st_size;
    // No body byte can precede a trailer in a file this short, so nothing is kept.
    if (size <= kTrailerSize) return true;
    char trailer[kTrailerSize];
    std::string bad;
    std::optional<std::int64_t> ticks;
    if (::pread(fd_, trailer, kTrailerSize, size - kTrailerSize) == kTrailerSize) ticks = ParseTrailer(trailer, &bad);
    else bad = "cannot read the last 32 bytes";
    // Without a readable time the old bytes can't be checked against the server, so the file stays
    // open but nothing counts as kept.
    if (!ticks) {
      Log::Write(LogType::Log, "WebRequestDownload - ReadLastModified: " + bad + "\n", "WebRequestDownload::OpenFile");
      return true;
    }
    // The next bytes overwrite the trailer.
    position_ = kept_ = size - kTrailerSize;
    lastModified_ = ticks;
    return true;
  } catch (const std::exception& e) {
    *why = e.what();
    // Undoes a half-finished open, so the caller sees a closed file with nothing kept.
    Close();
    position_ = kept_ = 0;
    lastModified_.reset();
    return false;
  }
}

PartialDownloadFile::~PartialDownloadFile() { Close(); }

void PartialDownloadFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PartialDownloadFile::Write(std::span<const std::uint8_t> bytes, std::string* why) {
  if (fd_ < 0) {
    *why = "the partial file is not open";
    return false;
  }
  return WriteAll(fd_, bytes.data(), bytes.size(), position_, why, &lastError_);
}

// Body and trailer go out in one call. With position_ at 1000, a 500-byte piece fills 1000 to 1499
// and the trailer 1500 to 1531; reopening that file gives 1532 - 32 = 1500 bytes to resume from.
bool PartialDownloadFile::WriteAhead(std::span<const std::uint8_t> bytes, std::int64_t ticks, std::string* why) {
  if (fd_ < 0) {
    *why = "the partial file is not open";
    return false;
  }
  const std::string trailer = TrailerText(ticks);
  iovec parts[2] = {{const_cast<std::uint8_t*>(bytes.data()), bytes.size()},
                    {const_cast<char*>(trailer.data()), trailer.size()}};
  const size_t total = bytes.size() + trailer.size();
  ssize_t w;
  do {
    w = ::pwritev(fd_, parts, 2, position_);
  } while (w < 0 && errno == EINTR);
  if (w < 0) {
    lastError_ = errno;
    *why = std::strerror(errno);
    return false;
  }
  if (static_cast<size_t>(w) == total) return true;
  // A short write: the rest in order, body first (a trailer never lands
  // before the bytes it counts).
  const size_t done = static_cast<size_t>(w);
  if (done < bytes.size() &&
      !WriteAll(fd_, bytes.data() + done, bytes.size() - done, position_ + static_cast<off_t>(done), why, &lastError_))
    return false;
  // If 510 bytes were written for a 500-byte body, 10 trailer bytes are already down and writing
  // resumes at the eleventh.
  const size_t trailerDone = done > bytes.size() ? done - bytes.size() : 0;
  return WriteAll(fd_, reinterpret_cast<const std::uint8_t*>(trailer.data()) + trailerDone,
                  trailer.size() - trailerDone, position_ + static_cast<off_t>(bytes.size() + trailerDone), why,
                  &lastError_);
}

// Disk full, quota reached or file too large, judged from the error of the last failed write.
bool PartialDownloadFile::OutOfSpace() const {
  return lastError_ == ENOSPC || lastError_ == EDQUOT || lastError_ == EFBIG;
}

void PartialDownloadFile::Restart() {
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0)
    Log::Warningf("WebRequestDownload - cannot empty {}: {}", path(), std::strerror(errno));
  position_ = kept_ = 0;
  lastModified_.reset();
}

// The trailer must end the file to be found again, so Keep cuts first.
bool PartialDownloadFile::WriteTrailer(std::int64_t ticks, std::string* why) {
  if (fd_ < 0) {
    *why = "the partial file is not open";
    return false;
  }
  const std::string trailer = TrailerText(ticks);
  return WriteAll(fd_, reinterpret_cast<const std::uint8_t*>(trailer.data()), trailer.size(), position_, why,
                  &lastError_);
}

// Removes what lies past the counted body, such as the trailer WriteAhead left.
void PartialDownloadFile::Cut() {
  if (fd_ >= 0 && ::ftruncate(fd_, position_) != 0)
    Log::Warningf("WebRequestDownload - cannot cut {}: {}", path(), std::strerror(errno));
}

void PartialDownloadFile::Complete() {
  // Has to come before the rename, or the trailer would end up in the target.
  Cut();
  Close();
  std::error_code ec;
  if (!fs::exists(path(), ec)) return;
  fs::rename(path(), target_, ec);
  if (ec) Log::Errorf("WebRequestDownload - cannot move {} to its place: {}", path(), ec.message());
}

void PartialDownloadFile::Keep(std::optional<std::int64_t> ticks) {
  // Blocks written but not yet counted go too. With 1100 bytes counted in a 1532-byte file, the
  // cut and new trailer leave 1132; without the cut, the old trailer would still end the file and
  // claim 1500.
  Cut();
  std::string why;
  if (fd_ >= 0 && ticks && !WriteTrailer(*ticks, &why))
    Log::Warningf("WebRequestDownload - cannot write the trailer of {}: {}", path(), why);
  Close();
  std::error_code ec;
  // With no time to send back, the bytes could not be resumed, so the partial file is deleted and
  // its space freed.
  if (!ticks && fs::exists(path(), ec)) fs::remove(path(), ec);
}
