#pragma once
// Whole-file I/O. Writes go to a temporary file in the target's folder and are
// renamed over the target, so a crash or a full disk leaves either the old file
// or the new one, never a torn mix.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A whole file written in pieces. The bytes go to a temporary file in the
// target's folder and replace the target only on Commit, so a writer dropped
// part way (an error, an early return) removes its temporary and leaves the
// target as it was. Every failure closes the writer and removes the temporary.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates path's parent folders and the temporary file. A replaced file
  // keeps its permissions. Refused while this writer is open.
  bool Open(const std::filesystem::path& path, std::string* error = nullptr);
  // Appends size bytes.
  bool Write(const void* data, std::size_t size, std::string* error = nullptr);
  // Flushes the temporary to disk and renames it over the target (and, unless
  // set_syncFolder(false), flushes the target's folder so the rename lasts).
  bool Commit(std::string* error = nullptr);
  // Off for a writer of many files into one folder, which flushes it once
  // after the last (SyncFolder).
  void set_syncFolder(bool on) { syncFolder_ = on; }
  bool is_open() const { return fd_ >= 0; }

 private:
  void Abandon();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool syncFolder_ = true;
};

// Flushes a folder, so that the renames into it survive a power loss.
void SyncFolder(const std::filesystem::path& folder);

// Writes bytes to path, creating parent folders. On failure the target is left
// as it was, the temporary is removed, and error (when given) says why.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     std::string* error = nullptr);
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     std::string* error = nullptr);

// The whole file; nullopt when it is missing, not a regular file or unreadable.
std::optional<std::string> ReadFileText(const std::filesystem::path& path);
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path);

// Renames a damaged file to path + suffix (replacing an older file of that name)
// so that the next save cannot overwrite it. Logs a warning naming both paths;
// false (and an error logged) when the file could not be moved.
bool MoveAside(const std::filesystem::path& path, std::string_view suffix = ".corrupt");

}  // namespace engine
