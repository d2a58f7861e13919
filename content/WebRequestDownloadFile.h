#pragma once
// The partial file of one transfer, "<target>.download": the body received
// so far, from the file's first byte on, and after a transfer that failed
// once the server had answered, a trailer of exactly 32 bytes: the answer's
// Last-Modified time as 100 ns ticks since 0001-01-01 00:00:00, in decimal
// digits left-padded with zeros. Files on devices use this format; it must
// not change. A file of 32 bytes or fewer, or whose last 32 bytes are not
// such a number, has no trailer and is fetched again from its first byte.
//
//   auto file = PartialDownloadFile::Open(root + "/a.bin");   // resumes a.bin.download
//   ... file->Write(piece); file->Advance(n) for each block counted ...
//   file->Complete();                 // moved into place as a.bin
//   file->Keep(lastModifiedTicks);    // or kept, with its trailer, for the next attempt
//
// Bytes are written at the position and count only once Advance moves past
// them: whatever lies beyond the position when the file is closed (an old
// trailer, a block written but not counted) is cut off. WriteTrailer may be
// called at any time while the file is open; a later Write overwrites it.
// WriteAhead writes a piece and a trailer after it in one step, so a process
// killed mid-transfer leaves a file that resumes after the last whole piece.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

class PartialDownloadFile {
 public:
  static constexpr int kTrailerSize = 32;
  static inline const std::string kExtension = ".download";

  // Opens target + ".download" (its folder created): a valid trailer gives
  // the kept bytes and their time, and the next bytes go where the trailer
  // starts; otherwise the file starts empty. With `fresh`, or when no
  // partial file exists, an empty one is made. A file that cannot be opened
  // is deleted and made anew once; when even that fails the result is not
  // open (every write then fails). Logs each case.
  static std::unique_ptr<PartialDownloadFile> Open(const std::string& target, bool fresh = false);
  ~PartialDownloadFile();
  PartialDownloadFile(const PartialDownloadFile&) = delete;
  PartialDownloadFile& operator=(const PartialDownloadFile&) = delete;

  const std::string& target() const { return target_; }
  std::string path() const { return target_ + kExtension; }
  bool isOpen() const { return fd_ >= 0; }
  // Bytes earlier attempts left (the trailer excluded), and their time.
  std::int64_t kept() const { return kept_; }
  const std::optional<std::int64_t>& lastModified() const { return lastModified_; }
  // Where the next body byte goes: the bytes the file holds.
  std::int64_t position() const { return position_; }

  // The bytes at the position; they count once Advance moves past them.
  bool Write(std::span<const std::uint8_t> bytes, std::string* why);
  void Advance(std::int64_t n) { position_ += n; }
  // The bytes at the position followed by the trailer with `ticks`, in one
  // write (the position stays): the file on disk is always resumable.
  bool WriteAhead(std::span<const std::uint8_t> bytes, std::int64_t ticks, std::string* why);
  // The errno of the last write that failed (ENOSPC: the disk is full).
  int lastError() const { return lastError_; }
  // A failed write that ran out of room (a full disk, a quota, a file-size limit).
  bool OutOfSpace() const;
  // Empties the file: nothing kept, no time.
  void Restart();
  // The trailer with `ticks` after the body; the position stays.
  bool WriteTrailer(std::int64_t ticks, std::string* why);

  // The body is whole: cut at the position, closed and renamed over the
  // target in one step (there is never a moment without a file there).
  void Complete();
  // The transfer failed: with a time, cut at the position, the trailer
  // written and the file kept for the next attempt; without one, deleted.
  void Keep(std::optional<std::int64_t> ticks);

  // The 32-digit trailer of a time, and the time of 32 trailer bytes
  // (nullopt, and why, when they are not one).
  static std::string TrailerText(std::int64_t ticks);
  static std::optional<std::int64_t> ParseTrailer(const char* bytes, std::string* why);
  // Ticks of a Unix time, and back (whole seconds).
  static std::int64_t TicksOfUnix(std::int64_t seconds);
  static std::int64_t UnixOfTicks(std::int64_t ticks);
  // The largest time a trailer can hold (9999-12-31 23:59:59.9999999).
  static constexpr std::int64_t kMaxTicks = 3155378975999999999LL;

 private:
  explicit PartialDownloadFile(std::string target) : target_(std::move(target)) {}
  bool OpenOnce(bool fresh, std::string* why);
  void Cut();
  void Close();

  std::string target_;
  int fd_ = -1;
  std::int64_t kept_ = 0;
  std::optional<std::int64_t> lastModified_;
  std::int64_t position_ = 0;
  int lastError_ = 0;
};
