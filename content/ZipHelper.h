#pragma once
// Zip files of the hot-fix packages (libzip).
//
// UnzipFile is all or nothing: the entries are unpacked into a sibling
// folder "<destination>.partial" and moved into the destination only when
// every entry came out whole, so a refused or broken package leaves the
// destination as it was. Entry names must be safe relative paths (no "..",
// no leading "/", no back-slash, no empty segment, no NUL) and may not start
// with "background/", the hot-fix updater's own folder; an entry larger than
// maxEntrySize is refused, and so is a zip of more than maxEntryCount entries
// or whose entries add up to more than maxTotalSize. Every entry is written as a plain file (a link
// stored in the zip becomes a file holding its target text).
//
//   std::string error;
//   if (!ZipHelper::UnzipFile(package, holding, &error)) Log::Error(error);
#include <cstdint>
#include <string>

struct zip;

class ZipHelper {
 public:
  ZipHelper() = delete;

  // The folder CreateZip is zipping, with its trailing separator.
  static inline std::string rootPath;
  // Largest uncompressed entry UnzipFile accepts.
  static constexpr std::uint64_t kDefaultMaxEntrySize = 256ull << 20;
  static inline std::uint64_t maxEntrySize = kDefaultMaxEntrySize;
  // Most entries, and most bytes all entries together, UnzipFile accepts.
  static constexpr std::uint64_t kDefaultMaxEntryCount = 20000;
  static inline std::uint64_t maxEntryCount = kDefaultMaxEntryCount;
  static constexpr std::uint64_t kDefaultMaxTotalSize = 1ull << 30;
  static inline std::uint64_t maxTotalSize = kDefaultMaxTotalSize;

  // Unpacks every entry into destination (created when missing; files of the
  // same name are replaced). False, with the reason in error, when the zip
  // cannot be read or an entry is refused; the destination is then unchanged.
  static bool UnzipFile(const std::string& zipPath, const std::string& destination, std::string* error = nullptr);

  // Zips every file below sourceFolder (recursively) into zipPath, entries
  // named by their path below the folder with "/" separators, deflated at
  // level 9, dated now. The zip file is replaced whole.
  static bool CreateZip(const std::string& sourceFolder, const std::string& zipPath, std::string* error = nullptr);
  // The recursive part: adds the files below folder to the open archive.
  static bool CreateZipFiles(const std::string& folder, zip* archive, std::string* error = nullptr);
};
