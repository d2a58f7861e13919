/*
 * Reads and writes whole files through POSIX descriptors. A write goes through AtomicFileWriter:
 * Open creates a temporary beside the target, Write appends to it, and Commit flushes it and
 * renames it into place. A descriptor of 0 or more means a write is in progress; failures in Write
 * and Commit reset it, so the writer can be opened again. Reads share one template that fills
 * either a string or a byte vector.
 */
#include "engine/core/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_tempCounter{0};

void SetError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

std::string Reason(int err) { return std::error_code(err, std::generic_category()).message(); }

// A name no other writer (thread or process) picks: pid plus a process-wide counter.
fs::path TempPathFor(const fs::path& path) {
  std::string name = path.filename().string();
  // Keep the temporary's name within the usual 255-byte limit.
  constexpr std::size_t kMaxBase = 200;
  // Cutting the base can make two long names equal, but the counter still keeps their temporaries
  // apart. At most 200 + 5 + 10 + 1 + 20 = 236 bytes result, with a 10-digit pid and a 20-digit
  // counter.
  if (name.size() > kMaxBase) name.resize(kMaxBase);
  name += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++g_tempCounter);
  return path.parent_path() / name;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the caller's message; looping on
      // could go on forever.
      errno = EIO;
      return false;
    }
    // One call may take only part of the data: if 60 of 100 bytes were written, the next round
    // starts at byte 60 with 40 left.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteRaw(const fs::path& path, const char* data, std::size_t size, std::string* error) {
  AtomicFileWriter writer;
  return writer.Open(path, error) && writer.Write(data, size, error) && writer.Commit(error);
}

// Reads through a descriptor so that folders are refused and files whose size
// is not known up front (pipes, /proc) are still read whole.
template <typename Buffer>
std::optional<Buffer> ReadRaw(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  Buffer out;
  // The size is only a hint for the allocation. The loop below reads until the end, so a file that
  // reports 0 or grows meanwhile is still handled.
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  return out;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  // After a finished Commit the descriptor is -1, so the destructor removes nothing.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
}

bool AtomicFileWriter::Open(const fs::path& path, std::string* error) {
  if (is_open()) {
    SetError(error, "cannot write '" + path.string() + "': '" + target_.string() + "' is still being written");
    return false;
  }
  // A path ending in a slash, such as "saves/", has no filename and is refused here.
  if (path.empty() || !path.has_filename()) {
    SetError(error, "cannot write '" + path.string() + "': not a file path");
    return false;
  }
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      SetError(error, "cannot create folder '" + folder.string() + "' for '" + path.string() + "': " + ec.message());
      return false;
    }
  }

  const fs::path temp = TempPathFor(path);
  // O_EXCL makes the call fail if the name exists, so another file is never written into. Being in
  // the target's folder keeps the temporary on the same file system, which rename requires.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetError(error, "cannot create temporary file '" + temp.string() + "': " + Reason(errno));
    return false;
  }
  // A replaced file keeps its permissions.
  struct stat old{};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
  // The members change only once the temporary exists, so a failed Open leaves the writer closed
  // with nothing to clean up.
  target_ = path;
  temp_ = temp;
  fd_ = fd;
  return true;
}

bool AtomicFileWriter::Write(const void* data, std::size_t size, std::string* error) {
  if (!is_open()) {
    SetError(error, "cannot write: no file is open");
    return false;
  }
  if (!WriteAll(fd_, static_cast<const char*>(data), size)) {
    // The message is built before Abandon, whose close and unlink could overwrite errno.
    SetError(error, "cannot write '" + temp_.string() + "': " + Reason(errno));
    Abandon();
    return false;
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string* error) {
  if (!is_open()) {
    SetError(error, "cannot commit: no file is open");
    return false;
  }
  std::string failure;
  // The data must reach the disk before the rename, or a power loss could leave the new name on
  // incomplete contents.
  if (::fsync(fd_) != 0) failure = "cannot flush '" + temp_.string() + "': " + Reason(errno);
  // The descriptor is marked closed whatever close returns, so the destructor can't close a number
  // that may since have been reused. An earlier flush error is kept as the reason.
  if (::close(std::exchange(fd_, -1)) != 0 && failure.empty())
    failure = "cannot close '" + temp_.string() + "': " + Reason(errno);
  // Skipped after any earlier failure, so the old target stays. The cleanup below unlinks directly
  // because Abandon would return early with the descriptor at -1.
  if (failure.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0)
    failure = "cannot replace '" + target_.string() + "': " + Reason(errno);
  if (!failure.empty()) {
    ::unlink(temp_.c_str());
    SetError(error, std::move(failure));
    return false;
  }
  if (syncFolder_) SyncFolder(target_.parent_path());
  return true;
}

// Makes the renames into the folder durable; a failure here loses nothing already written.
void SyncFolder(const fs::path& folder) {
  // A bare name such as "save.dat" has an empty parent path, which stands for the current folder.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool WriteFileAtomic(const fs::path& path, std::string_view bytes, std::string* error) {
  return WriteRaw(path, bytes.data(), bytes.size(), error);
}

bool WriteFileAtomic(const fs::path& path, std::span<const std::uint8_t> bytes, std::string* error) {
  return WriteRaw(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), error);
}

std::optional<std::string> ReadFileText(const fs::path& path) { return ReadRaw<std::string>(path); }

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const fs::path& path) {
  return ReadRaw<std::vector<std::uint8_t>>(path);
}

bool MoveAside(const fs::path& path, std::string_view suffix) {
  // With an empty suffix the file would be renamed onto itself, which succeeds and leaves it where
  // the next save overwrites it.
  if (suffix.empty()) {
    Log::Errorf("cannot move '{}' aside: empty suffix", path.string());
    return false;
  }
  fs::path aside = path;
  // Appends to the whole name without replacing the extension: "save.json" becomes
  // "save.json.corrupt".
  aside += std::string(suffix);
  // rename replaces an older file of that name in one step.
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    Log::Errorf("cannot move damaged file '{}' aside to '{}': {}", path.string(), aside.string(), Reason(errno));
    return false;
  }
  Log::Warningf("moved damaged file '{}' aside to '{}'", path.string(), aside.string());
  return true;
}

}  // namespace engine
